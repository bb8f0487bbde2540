/*
 * Drives the link import queue without network, threads or real time. Requests enter through the
 * driver, which takes them from a real queue, calls a fake importer and leaves its traces in the
 * harness: imported URLs, attempt rows and background tasks. Time moves only when a case sets the
 * manual clock, which queue and driver share, so expiry is exact. Background work is merely
 * collected, and a case has to run it itself to see its effect.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/linkimport/import_url_dedup.h"
#include "import/runs/link_import_queue_driver.h"

namespace ls {
namespace {

const Timestamp kStart = timestampFromSeconds(1'735'776'000);

ArticleLinkImportRequest request(const std::string& url, Timestamp at = kStart) {
  ArticleLinkImportRequest r;
  r.id = BridgeUuid::random();
  r.requestedAt = at;
  r.rawUrl = url;
  r.targetUrl = url;
  r.normalizedTargetUrl = normalizeImportUrlForDedup(url);
  return r;
}

// The callbacks made by driver() capture this, so the harness must stay in place and outlive the
// calls made through its driver. Queue and clock are shared pointers, which lets a case inspect
// the same queue the driver works on.
struct Harness {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
  std::shared_ptr<LinkImportQueue> queue = std::make_shared<LinkImportQueue>(3600, std::nullopt, nullptr, clock);
  std::vector<std::string> imported;
  std::vector<ImportAttempt> rows;
  std::vector<std::function<void()>> background;
  std::string failing;

  std::shared_ptr<LinkImportQueueDriver> driver(LinkPrefetchOptions options = {}) {
    LinkImportQueueDriverEnvironment e;
    e.queue = queue;
    e.planner = std::make_shared<LinkPrefetchPlanner>(options);
    e.importUrl = [this](const std::string& url) {
      // A match with failing throws before the URL is noted, so imported holds successes only.
      // With failing empty, ordinary URLs go through.
      if (url == failing) throw std::runtime_error("URL 抓取失败：HTTP 404");
      imported.push_back(url);
      Article a;
      a.id = static_cast<std::int64_t>(imported.size());
      a.sourceUrl = url;
      return SingleImportResult{a, false, false};
    };
    e.recordAttempt = [this](const ImportAttempt& a) { rows.push_back(a); };
    e.now = [this] { return clock->now(); };
    e.runInBackground = [this](std::function<void()> task) { background.push_back(std::move(task)); };
    return std::make_shared<LinkImportQueueDriver>(e);
  }
};

// Throws when the id is gone, so that a dropped entry can't pass for one with some default status.
LinkImportQueueStatus statusOf(LinkImportQueue& queue, const BridgeUuid& id, Timestamp now) {
  for (const auto& entry : queue.snapshot(now)) {
    if (entry.request.id == id) return entry.status;
  }
  throw std::runtime_error("no entry");
}

TEST(LinkImportQueueDriver, DrainsInQueueOrderUpToTheLimit) {
  Harness h;
  auto driver = h.driver();
  for (int i = 1; i <= 5; ++i) driver->enqueueArticleLinkImport(request("https://a.example/" + std::to_string(i)));
  // A limit of 0 must leave the queue untouched; otherwise the next call would not start at link
  // 1.
  EXPECT_TRUE(driver->processQueuedArticleLinkImports(0).empty());
  const auto results = driver->processQueuedArticleLinkImports(3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(h.imported, (std::vector<std::string>{"https://a.example/1", "https://a.example/2", "https://a.example/3"}));
  std::int64_t queued = 0;
  // Each comparison adds 0 or 1. Of five requests three were imported, so 2 stay queued.
  for (const auto& entry : h.queue->snapshot(h.clock->now())) queued += entry.status == LinkImportQueueStatus::queued;
  EXPECT_EQ(queued, 2);
}

TEST(LinkImportQueueDriver, FailuresRetriesFetchesAndRemovals) {
  Harness h;
  h.failing = "https://a.example/bad";
  auto driver = h.driver();
  const auto bad = request("https://a.example/bad");
  driver->enqueueArticleLinkImport(bad);
  const auto result = driver->processNextQueuedArticleLinkImport();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->failureReason, "URL 抓取失败：HTTP 404");
  EXPECT_FALSE(result->article);
  EXPECT_EQ(statusOf(*h.queue, bad.id, h.clock->now()), LinkImportQueueStatus::failed);
  EXPECT_FALSE(driver->fetchQueuedArticleLinkImport(bad.id));  // only queued entries are fetched
  EXPECT_FALSE(driver->removeQueuedArticleLinkImport(BridgeUuid::random()));

  // The importer now accepts the URL, so the retry takes the failed entry to imported. From there
  // a second retry and a removal are both turned down.
  h.failing.clear();
  const auto retried = driver->retryQueuedArticleLinkImport(bad.id);
  ASSERT_TRUE(retried);
  EXPECT_TRUE(retried->failureReason.empty());
  EXPECT_EQ(statusOf(*h.queue, bad.id, h.clock->now()), LinkImportQueueStatus::imported);
  EXPECT_FALSE(driver->retryQueuedArticleLinkImport(bad.id));
  EXPECT_FALSE(driver->removeQueuedArticleLinkImport(bad.id));  // imported entries stay

  const auto now = request("https://a.example/now");
  driver->enqueueArticleLinkImport(now);
  ASSERT_TRUE(driver->fetchQueuedArticleLinkImport(now.id));
  EXPECT_EQ(h.imported.back(), "https://a.example/now");
}

TEST(LinkImportQueueDriver, ExpiredEntriesAreDroppedWithAFunctionalSkipRow) {
  Harness h;
  auto driver = h.driver();
  driver->enqueueArticleLinkImport(request("https://a.example/old"));
  // The clock jumps after the request was queued, which makes the entry too old when it is taken.
  // It yields no result and no import, only the row.
  h.clock->set(kStart + std::chrono::hours(2));
  EXPECT_FALSE(driver->processNextQueuedArticleLinkImport());
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_TRUE(h.rows[0].isFunctionalSurface);
  EXPECT_NE(h.rows[0].failureReason.find("expired"), std::string::npos);
  EXPECT_TRUE(h.imported.empty());
}

TEST(LinkImportQueueDriver, PrefetchEnqueuesAtMostFiveLinksAndDrainsInTheBackground) {
  std::string html = "<main><p>";
  // Seven links are offered so that the cap of five shows. The last argument, 2, limits how many
  // of the queued links the background task imports: 5 queued, 2 imported, by one task.
  for (int i = 1; i <= 7; ++i) html += "<a href=\"https://b.example/post-" + std::to_string(i) + "\">第" + std::to_string(i) + "篇</a> ";
  html += "</p></main>";
  Harness h;
  auto driver = h.driver();
  const auto decisions = driver->schedulePrefetchForImportedArticle(html, "https://a.example/", 1, 2);
  EXPECT_EQ(decisions.size(), 5u);
  ASSERT_EQ(h.background.size(), 1u);
  h.background.front()();
  EXPECT_EQ(h.imported.size(), 2u);

  // With a drain limit of 0 the five links are still queued, but no background task is started for
  // them.
  Harness none;
  auto quiet = none.driver();
  EXPECT_EQ(quiet->schedulePrefetchForImportedArticle(html, "https://a.example/", 1, 0).size(), 5u);
  EXPECT_TRUE(none.background.empty());
  EXPECT_TRUE(quiet->schedulePrefetchForImportedArticle("<p>no links</p>", "https://a.example/", 1, 2).empty());
}

}  // namespace
}  // namespace ls
