// The import roads through the service object, end to end without the internet: a loopback
// server serves the pages and a feed, the browser is a scripted tab source, and the articles,
// attempts and timings land in a library in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <QCoreApplication>

#include "app/services/app_services.h"
#include "app/services/html_fetching.h"
#include "app/services/service_graph_builder.h"
#include "core/importing/import_attempt_store.h"
#include "core/importtiming/import_timing_store.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/linkimport/link_import_queue.h"
#include "core/net/curl_http_client.h"
#include "core/storage/article_store.h"
#include "core/storage/settings_store.h"
#include "import/settings/rss_config.h"
#include "tests/app/services/import_test_fakes.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"
#include "tests/core/ai/loopback_ai_server.h"

namespace ls {
namespace {

std::string page(const std::string& title) {
  std::string body;
  for (int i = 0; i < 24; ++i) body += "<p>" + title + "：这是一段足够长的正文，说明导入的文章不是空壳页面。</p>";
  return "<html><head><title>" + title + "</title></head><body><article><h1>" + title + "</h1>" + body +
         "</article></body></html>";
}

// The public host pages.example as served by the loopback server (the link queue refuses
// addresses on this machine, as it should).
class PagesHostFetcher final : public HtmlFetching {
 public:
  static constexpr std::string_view kHost = "https://pages.example";
  explicit PagesHostFetcher(std::string base) : base_(std::move(base)) {}
  std::string fetchHtml(const std::string& url, std::stop_token stop) override {
    if (url.rfind(kHost, 0) != 0) return network_.fetchHtml(url, stop);
    return network_.fetchHtml(base_ + url.substr(kHost.size()), stop);
  }

 private:
  std::string base_;
  UrlSessionHtmlFetcher network_{std::make_shared<CurlHttpClient>()};
};

class ImportRoadsTest : public ::testing::Test {
 protected:
  ImportRoadsTest() {
    server.server().Get("/a", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(page("第一篇"), "text/html; charset=utf-8");
    });
    server.server().Get("/b", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(page("第二篇"), "text/html; charset=utf-8");
    });
    server.server().Get("/feed.xml", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>F</title>"
          "<item><title>B</title><link>" + server.base() + "/b</link></item>"
          "<item><title>Local</title><link>file:///etc/passwd</link></item>"
          "</channel></rss>",
          "application/rss+xml");
    });
    server.start();

    auto dependencies = test::hermeticDependencies(folder);
    dependencies.chromeCapture = tabs;
    dependencies.htmlFetcher = std::make_shared<PagesHostFetcher>(server.base());
    dependencies.renderedContentScript = "/* in-tab */";
    services = std::make_unique<AppServices>(std::move(dependencies));
  }

  const ServiceGraph& graph() const { return services->graph(); }
  std::size_t articleCount() const { return graph().articles->list().size(); }

  test::LoopbackAiServer server;
  test::TempDir folder;
  std::shared_ptr<test::ScriptedTabs> tabs = std::make_shared<test::ScriptedTabs>();
  std::unique_ptr<AppServices> services;
};

TEST_F(ImportRoadsTest, ASingleLinkIsFetchedOnceAndFoundAgain) {
  const std::string url = server.base() + "/a";
  const SingleImportResult first = test::runTask(services->importUrlResult(QString::fromStdString(url), false));
  EXPECT_FALSE(first.deduplicated);
  EXPECT_EQ(first.article.title, "第一篇");
  EXPECT_EQ(first.article.sourceUrl, url);
  const auto attempts = graph().importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].capturePath, CapturePath::fallbackUrlFetch);
  EXPECT_EQ(attempts[0].entryPoint, ImportEntryPoint::articleLink);

  const SingleImportResult again = test::runTask(services->importUrlResult(QString::fromStdString(url + "#top"), false));
  EXPECT_TRUE(again.deduplicated);
  EXPECT_EQ(again.article.id, first.article.id);
  EXPECT_EQ(articleCount(), 1u);

  const auto preview = test::runTask(services->previewImportUrl(QString::fromStdString(server.base() + "/b")));
  EXPECT_EQ(preview.article.title, "第二篇");
  EXPECT_EQ(articleCount(), 1u);
}

TEST_F(ImportRoadsTest, TwoImportsOfOneLinkAtOnceStoreOneArticle) {
  const QString url = QString::fromStdString(server.base() + "/b");
  auto first = services->importUrlResult(url, false);
  auto second = services->importUrlResult(url, false);
  const SingleImportResult a = test::runTask(std::move(first));
  const SingleImportResult b = test::runTask(std::move(second));
  EXPECT_EQ(a.article.id, b.article.id);
  EXPECT_NE(a.deduplicated, b.deduplicated);
  EXPECT_EQ(articleCount(), 1u);
}

ArticleLinkImportRequest queuedLink(const std::string& url, Timestamp at) {
  ArticleLinkImportRequest request;
  request.id = BridgeUuid::random();
  request.requestedAt = at;
  request.rawUrl = url;
  request.targetUrl = url;
  request.normalizedTargetUrl = normalizeImportUrlForDedup(url);
  return request;
}

TEST_F(ImportRoadsTest, TheLinkQueueDrainsOverTheNetworkAndKeepsFailuresForARetry) {
  const Timestamp now = graph().clock->now();
  const std::string host(PagesHostFetcher::kHost);
  const auto a = queuedLink(host + "/a", now);
  const auto missing = queuedLink(host + "/missing", now);
  const auto b = queuedLink(host + "/b", now);
  for (const auto& request : {a, missing, b}) {
    EXPECT_EQ(test::runTask(services->enqueueArticleLinkImport(request)).kind(), LinkImportQueueDecision::Kind::queued);
  }
  // A link already waiting is not queued twice.
  EXPECT_NE(test::runTask(services->enqueueArticleLinkImport(queuedLink(a.targetUrl, now))).kind(),
            LinkImportQueueDecision::Kind::queued);

  const auto drained = test::runTask(services->processQueuedArticleLinkImports(2));
  ASSERT_EQ(drained.size(), 2u);
  ASSERT_TRUE(drained[0].article);
  EXPECT_EQ(drained[0].article->title, "第一篇");
  EXPECT_FALSE(drained[1].article);
  EXPECT_FALSE(drained[1].failureReason.empty());
  EXPECT_EQ(articleCount(), 1u);

  // The one left waiting is fetched on demand; the failed one is tried again, and fails again.
  const auto fetched = test::runTask(services->fetchQueuedArticleLinkImport(b.id));
  ASSERT_TRUE(fetched && fetched->article);
  EXPECT_EQ(fetched->article->title, "第二篇");
  const auto retried = test::runTask(services->retryQueuedArticleLinkImport(missing.id));
  ASSERT_TRUE(retried);
  EXPECT_FALSE(retried->article);
  EXPECT_TRUE(test::runTask(services->removeQueuedArticleLinkImport(missing.id)));
  EXPECT_TRUE(test::runTask(services->processQueuedArticleLinkImports(5)).empty());

  std::map<LinkImportQueueStatus, int> statuses;
  for (const auto& entry : graph().linkImportQueue->snapshot(graph().clock->now())) ++statuses[entry.status];
  EXPECT_EQ(statuses, (std::map<LinkImportQueueStatus, int>{{LinkImportQueueStatus::imported, 2}}));
  EXPECT_EQ(articleCount(), 2u);
  // Each try of the road left its row: two articles, two failures of the missing page.
  std::int64_t ok = 0, failed = 0;
  for (const auto& attempt : graph().importAttempts->all()) {
    ok += attempt.result == ImportAttemptResult::ok;
    failed += attempt.result != ImportAttemptResult::ok;
  }
  EXPECT_EQ(ok, 2);
  EXPECT_GE(failed, 2);
}

TEST_F(ImportRoadsTest, TheFeedLoopImportsWebEntriesOnlyAndStopsWhenSwitchedOff) {
  // The first sleep returns at once; later ones wait for the stop, so exactly one pass runs.
  std::mutex mutex;
  std::condition_variable passed;
  int sleeps = 0;
  services->setAutoImportSleep([&](double seconds, std::stop_token stop) {
    EXPECT_EQ(seconds, 15 * 60);
    {
      std::lock_guard lock(mutex);
      if (sleeps++ == 0) return;
    }
    passed.notify_all();
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait(lock, stop, [] { return false; });
  });
  RssConfig config;
  config.enabled = true;
  config.autoImportEnabled = true;
  config.autoImportIntervalMinutes = 2;
  config.feeds = {{server.base() + "/feed.xml", "F", true}};
  ASSERT_TRUE(RssConfig::save(*graph().settings, config));
  ASSERT_TRUE(services->scheduleRssAutoImportIfNeeded());
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(passed.wait_for(lock, std::chrono::seconds(60), [&] { return sleeps >= 2; }));
  }
  const auto stored = graph().articles->list();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].title, "第二篇");

  config.autoImportEnabled = false;
  ASSERT_TRUE(RssConfig::save(*graph().settings, config));
  EXPECT_FALSE(services->scheduleRssAutoImportIfNeeded());
  EXPECT_FALSE(services->isRssAutoImportRunning());
}

TEST_F(ImportRoadsTest, TheBrowserBatchStoresOpenTabsAndReportsOnTheMainThread) {
  // The browser's pages come from the tabs themselves (the loopback server would count as this
  // app's own local page).
  tabs->windows = {{{"第一篇", "https://news.example/a", page("第一篇")},
                    {"新标签页", "chrome://newtab/", ""},
                    {"第二篇", "https://news.example/b", page("第二篇")}}};
  std::vector<ChromeImportProgress> reports;
  const auto mainThread = std::this_thread::get_id();
  bool offThread = false;
  const ImportResult result = test::runTask(services->importAllChromeWindows([&](const ChromeImportProgress& p) {
    offThread = offThread || std::this_thread::get_id() != mainThread;
    reports.push_back(p);
  }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(result.cancelled);
  ASSERT_EQ(result.imported.size(), 2u);
  EXPECT_EQ(result.imported[0].title, "第一篇");
  EXPECT_EQ(result.newArticleCount, 2);
  EXPECT_EQ(result.skipped, 1);
  EXPECT_FALSE(reports.empty());
  EXPECT_FALSE(offThread);
  EXPECT_FALSE(services->hasActiveChromeImportBatch());
  EXPECT_EQ(articleCount(), 2u);
  EXPECT_EQ(graph().importTimings->calibrationReport(3, 10).rows.size(), 1u);

  // A stopped batch returns as cancelled and stores nothing more.
  tabs->windows.push_back({{"第三篇", "https://news.example/c", page("第三篇")}});
  std::promise<void> stoppedByUser;
  std::shared_future<void> stopSeen = stoppedByUser.get_future().share();
  tabs->beforeListing = [stopSeen] { stopSeen.wait(); };
  auto running = services->importAllChromeWindows({});
  services->invalidateActiveChromeImportBatch();
  stoppedByUser.set_value();
  const ImportResult stopped = test::runTask(std::move(running));
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(articleCount(), 2u);
}

}  // namespace
}  // namespace ls
