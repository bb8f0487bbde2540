// The import roads through the service object, end to end without the internet: a loopback
// server serves the pages and a feed, the browser is a scripted tab source or the real bridge
// host with a stand-in extension, and the articles, attempts, timings and diagnostics land in a
// library in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "app/services/app_services.h"
#include "app/services/html_fetching.h"
#include "app/services/service_graph_builder.h"
#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/import_attempt_store.h"
#include "core/importtiming/import_timing_store.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/linkimport/link_import_queue.h"
#include "core/net/curl_http_client.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
#include "import/settings/rss_config.h"
#include "tests/app/services/import_test_fakes.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"
#include "tests/core/ai/loopback_ai_server.h"
#include "tests/import/capture/bridge_host_harness.h"
#include "tests/import/support/manual_timer.h"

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
  std::string fetchHtml(const std::string& url, std::stop_token stop, std::optional<NetworkReach> reach) override {
    if (url.rfind(kHost, 0) != 0) return network_.fetchHtml(url, stop, reach);
    // The server stands for the public host, wherever it listens.
    return network_.fetchHtml(base_ + url.substr(kHost.size()), stop, NetworkReach::localNetwork);
  }

 private:
  std::string base_;
  UrlSessionHtmlFetcher network_{std::make_shared<CurlHttpClient>()};
};

// The loops' sleep here: the first returns at once, so that one pass runs; later ones last until
// the loop is stopped. Shared with the loop, whose thread may outlive the test.
struct OnePassSleep {
  std::mutex mutex;
  std::condition_variable slept;
  std::vector<double> seen;

  static AppServices::AutoImportSleep sleeper(std::shared_ptr<OnePassSleep> state) {
    return [state](double seconds, std::stop_token stop) {
      std::unique_lock lock(state->mutex);
      state->seen.push_back(seconds);
      state->slept.notify_all();
      if (state->seen.size() == 1) return;
      std::condition_variable_any wake;
      wake.wait(lock, stop, [] { return false; });
    };
  }
  // False when they did not come within a bound that only keeps a broken test from hanging.
  bool waitForSleeps(std::size_t count) {
    std::unique_lock lock(mutex);
    return slept.wait_for(lock, std::chrono::seconds(30), [&] { return seen.size() >= count; });
  }
  std::vector<double> seconds() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

// Extracts on the interface thread, as the off-screen extractor does; the page keeps that thread
// busy until its loop has been asked to stop. The import's worker waits for it, or for its own
// stop, as every hand-off to that thread does (at most 30 s, a bound that only keeps a broken test
// from hanging).
class InterfaceThreadExtractor final : public ArticleExtracting {
 public:
  std::optional<ExtractedArticle> extract(const std::string&, const std::optional<std::string>&,
                                          std::stop_token stop) override {
    auto served = std::make_shared<test::Signal>();
    auto serve = std::make_shared<std::function<void()>>();
    *serve = [served, stop, again = std::weak_ptr(serve)] {
      if (stop.stop_requested()) return served->raise();
      if (auto next = again.lock()) QTimer::singleShot(1, QCoreApplication::instance(), *next);
    };
    QMetaObject::invokeMethod(QCoreApplication::instance(), *serve, Qt::QueuedConnection);
    {
      std::lock_guard lock(mutex_);
      waiting_ = true;
    }
    changed_.notify_all();
    const bool wasServed = served->waitOrStop(stop) || stop.stop_requested();
    {
      std::lock_guard lock(mutex_);
      gaveUp_ = !wasServed;
      returned_ = true;
    }
    changed_.notify_all();
    return std::nullopt;
  }
  // Blocks the calling thread (without serving it) until an extraction waits for the interface.
  bool waitUntilWaiting() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return waiting_; });
  }
  bool gaveUp() { return read(gaveUp_); }
  bool returned() { return read(returned_); }

 private:
  bool read(const bool& flag) {
    std::lock_guard lock(mutex_);
    return flag;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool gaveUp_ = false;
  bool returned_ = false;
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

    rebuildWith(tabs);
  }

  // A service object over this library reading the browser through `capture` (and extracting
  // articles with `extractor` when given).
  void rebuildWith(std::shared_ptr<ChromeCapturing> capture, std::shared_ptr<ArticleExtracting> extractor = nullptr) {
    services.reset();
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.chromeCapture = std::move(capture);
    if (extractor) dependencies.extractor = std::move(extractor);
    dependencies.htmlFetcher = std::make_shared<PagesHostFetcher>(server.base());
    dependencies.renderedContentScript = "/* in-tab */";
    services = std::make_unique<AppServices>(std::move(dependencies));
  }

  const ServiceGraph& graph() const { return services->graph(); }
  std::size_t articleCount() const { return graph().articles->list().size(); }
  std::int64_t count(const std::string& sql) const {
    return graph().database->dbWriter()->read(
        [&](Connection& db) { return db.fetchScalar<std::int64_t>(sql).value_or(-1); });
  }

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

  // The thin pair: the page as fetched, and the stored article for a link already there.
  EXPECT_EQ(test::runTask(services->fetchUrlContent(QString::fromStdString(url))), page("第一篇"));
  EXPECT_THROW(test::runTask(services->fetchUrlContent("file:///etc/passwd")), std::exception);
  EXPECT_EQ(test::runTask(services->importUrl(QString::fromStdString(url))).id, first.article.id);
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
  auto sleep = std::make_shared<OnePassSleep>();
  services->setAutoImportSleep(OnePassSleep::sleeper(sleep));
  RssConfig config;
  config.enabled = true;
  config.autoImportEnabled = true;
  config.autoImportIntervalMinutes = 2;
  config.feeds = {{server.base() + "/feed.xml", "F", true}};
  services->saveRssConfig(config);
  EXPECT_EQ(services->rssConfig(), config);
  ASSERT_TRUE(services->scheduleRssAutoImportIfNeeded());
  ASSERT_TRUE(sleep->waitForSleeps(2));
  EXPECT_EQ(sleep->seconds(), (std::vector<double>{15 * 60, 15 * 60}));
  const auto stored = graph().articles->list();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].title, "第二篇");
  // The web entry went through the link import and left its row; the file entry was never read.
  const auto attempts = graph().importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, ImportAttemptResult::ok);
  EXPECT_EQ(attempts[0].entryPoint, ImportEntryPoint::articleLink);
  EXPECT_EQ(attempts[0].sourceUrl.find("file:"), std::string::npos);

  config.autoImportEnabled = false;
  ASSERT_TRUE(RssConfig::save(*graph().settings, config));
  EXPECT_FALSE(services->scheduleRssAutoImportIfNeeded());
  EXPECT_FALSE(services->isRssAutoImportRunning());
}

struct LoopStop {
  const char* name;
  // Stops the feed loop from the interface thread in the way under test.
  std::function<void(std::unique_ptr<AppServices>&)> stop;
  friend void PrintTo(const LoopStop& row, std::ostream* out) { *out << row.name; }
};

class FeedLoopStop : public ImportRoadsTest, public ::testing::WithParamInterface<LoopStop> {};

// A pass waits for the interface thread's extractor: stopping its loop from that thread ends the
// pass instead of waiting for a thread that waits for it.
TEST_P(FeedLoopStop, EndsAPassThatWaitsForTheInterfaceThread) {
  auto extractor = std::make_shared<InterfaceThreadExtractor>();
  rebuildWith(tabs, extractor);
  services->setAutoImportSleep(OnePassSleep::sleeper(std::make_shared<OnePassSleep>()));
  RssConfig config;
  config.enabled = true;
  config.autoImportEnabled = true;
  config.feeds = {{server.base() + "/feed.xml", "F", true}};
  services->saveRssConfig(config);
  ASSERT_TRUE(services->scheduleRssAutoImportIfNeeded());
  ASSERT_TRUE(extractor->waitUntilWaiting());
  const std::weak_ptr<const ArticleStore> articles = graph().articles;

  GetParam().stop(services);
  EXPECT_FALSE(extractor->gaveUp());
  ASSERT_TRUE(test::waitUntil([&] { return extractor->returned(); }));
  EXPECT_FALSE(extractor->gaveUp());
  // The loop's thread has ended, and with it its hold on the library.
  services.reset();
  EXPECT_TRUE(test::waitUntil([&] { return articles.expired(); }));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FeedLoopStop,
    ::testing::Values(LoopStop{"FeedSettingsSavedOff",
                               [](std::unique_ptr<AppServices>& services) {
                                 RssConfig config = services->rssConfig();
                                 config.autoImportEnabled = false;
                                 services->saveRssConfig(config);
                                 EXPECT_FALSE(services->scheduleRssAutoImportIfNeeded());
                               }},
                      LoopStop{"ServiceObjectDestroyed",
                               [](std::unique_ptr<AppServices>& services) { services.reset(); }},
                      LoopStop{"CompleteDataRemovalPrepared",
                               [](std::unique_ptr<AppServices>& services) {
                                 test::runTask(services->prepareForCompleteDataRemoval());
                               }}),
    [](const ::testing::TestParamInfo<LoopStop>& info) { return std::string(info.param.name); });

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

// Three tabs of 200 000 nested elements each (2.2 MB) are refused before anything parses them:
// parsing them would keep the processor busy for minutes after the batch had given up on them.
TEST_F(ImportRoadsTest, TheBrowserBatchRefusesPagesTooDeepToParseAndStoresTheRest) {
  std::string deep = "<html><body>";
  for (int i = 0; i < 200000; ++i) deep += "<div>";
  deep += "正文";
  for (int i = 0; i < 200000; ++i) deep += "</div>";
  tabs->windows = {{{"深一", "https://news.example/deep-1", deep},
                    {"第一篇", "https://news.example/a", page("第一篇")},
                    {"深二", "https://news.example/deep-2", deep},
                    {"深三", "https://news.example/deep-3", deep}}};
  const ImportResult result = test::runTask(services->importAllChromeWindows({}));
  EXPECT_EQ(result.newArticleCount, 1);
  const std::string refusal = "页面结构嵌套过深（超过 1000 层），无法解析，已跳过";
  EXPECT_EQ(result.failed,
            (std::vector<std::string>{"深一: " + refusal, "深二: " + refusal, "深三: " + refusal}));
  int refused = 0;
  for (const auto& attempt : graph().importAttempts->all()) {
    if (attempt.failureReason != refusal) continue;
    ++refused;
    EXPECT_EQ(attempt.failureCode, ImportFailureCode::parseFailed) << attempt.sourceUrl;
  }
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(articleCount(), 1u);
}

TEST_F(ImportRoadsTest, TheBrowserPlanSaysWhatTheBatchWouldDoAndRecordsNothing) {
  tabs->windows = {{{"第一篇", "https://news.example/a", page("第一篇")},
                    {"新标签页", "chrome://newtab/", ""},
                    {"第一篇 again", "https://news.example/a?utm_source=x", page("第一篇")}},
                   {{"第二篇", "https://news.example/b", page("第二篇")}}};
  // The second article is in the library already, in good order.
  ArticleStore::CreateInput stored;
  stored.title = "第二篇";
  stored.sourceUrl = "https://news.example/b";
  stored.content = "正文";
  stored.sourceUrlDedup = normalizeImportUrlForDedup(stored.sourceUrl);
  graph().articles->create(stored);

  const ChromeImportPlan plan = test::runTask(services->scanChrome());
  EXPECT_EQ(plan.browserAppName, "Chromium");
  EXPECT_EQ(plan.scannedWindowCount, 2);
  EXPECT_EQ(plan.scannedTabCount, 4);
  EXPECT_EQ(plan.importableCandidateCount, 1);
  std::vector<ChromeSkipReason> reasons;
  for (const auto& item : plan.skipped) reasons.push_back(item.reason);
  EXPECT_EQ(reasons, (std::vector<ChromeSkipReason>{ChromeSkipReason::unsupportedUrl, ChromeSkipReason::duplicateInBatch,
                                                    ChromeSkipReason::existingInLibrary}));
  EXPECT_EQ(plan.routeDecisions.size(), 4u);
  EXPECT_TRUE(tabs->reads.empty());
  EXPECT_EQ(articleCount(), 1u);
  EXPECT_TRUE(graph().importAttempts->all().empty());
}

// The real native-messaging host of this build, with a stand-in extension on its standard streams
// that lists two windows and loads each captured tab's page from the loopback server, as the
// browser would; the extension capture talks to the host over its socket.
TEST_F(ImportRoadsTest, TheBrowserBatchRunsOverTheRealBridgeHost) {
  const std::string base = server.base();
  auto host = std::make_unique<test::BridgeHost>(
      folder / "share",
      test::tabsExtension({ChromeBridgeWindow{7, 0,
                                              {ChromeBridgeTab{1, 0, "第一篇", "https://pages.example/a"},
                                               ChromeBridgeTab{2, 1, "新标签页", "chrome://newtab/"}}},
                           ChromeBridgeWindow{8, 1,
                                              {ChromeBridgeTab{3, 0, "第二篇", "https://pages.example/b"},
                                               ChromeBridgeTab{4, 1, "Gone", "https://pages.example/gone"}}}},
                          [base](std::int64_t tabId) -> std::variant<std::string, ChromeBridgeErrorPayload> {
                            if (tabId == 4) return ChromeBridgeErrorPayload{"tab_discarded", "the tab was discarded"};
                            // The browser loads the tab's page.
                            HttpRequest request;
                            request.url = base + (tabId == 1 ? "/a" : "/b");
                            return CurlHttpClient().send(request).body;
                          }));
  rebuildWith(std::make_shared<ChromeExtensionCapture>(
      std::make_shared<UnixSocketChromeBridgeRequester>(host->socketPath()), [] { return true; }));

  std::set<std::string> names;
  const ImportResult result = test::runTask(
      services->importAllChromeWindows([&](const ChromeImportProgress& p) { names.insert(p.browserAppName); }));
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(names, std::set<std::string>{"Google Chrome"});
  EXPECT_EQ(result.newArticleCount, 2);
  ASSERT_EQ(result.failed.size(), 1u);
  EXPECT_EQ(result.failed[0], "Gone: chrome_extension_bridge_failed: tab_discarded");
  std::vector<std::int64_t> captured;
  for (const auto& request : host->received())
    if (request.command == ChromeBridgeRequest::Command::captureTab) captured.push_back(*request.tabId);
  EXPECT_EQ(captured, (std::vector<std::int64_t>{1, 3, 4}));

  std::map<std::string, std::string> articles;
  for (const auto& article : graph().articles->list()) articles[article.sourceUrl] = article.title;
  EXPECT_EQ(articles, (std::map<std::string, std::string>{{"https://pages.example/a", "第一篇"},
                                                          {"https://pages.example/b", "第二篇"}}));
  for (const auto& article : graph().articles->list())
    EXPECT_NE(article.content.find("足够长的正文"), std::string::npos) << article.sourceUrl;

  // One attempt per tab: two stored through the extension, the browser page skipped, the
  // discarded tab failed with the extension's code.
  std::map<ImportAttemptResult, int> results;
  for (const auto& attempt : graph().importAttempts->all()) {
    ++results[attempt.result];
    if (attempt.result == ImportAttemptResult::ok) EXPECT_EQ(attempt.entryPoint, ImportEntryPoint::chromeExtension);
    if (attempt.result == ImportAttemptResult::failed || attempt.result == ImportAttemptResult::systemDiagnostic)
      EXPECT_NE(attempt.failureReason.find("tab_discarded"), std::string::npos) << attempt.failureReason;
  }
  EXPECT_EQ(results[ImportAttemptResult::ok], 2);
  EXPECT_EQ(results[ImportAttemptResult::skipped], 1);
  EXPECT_EQ(results[ImportAttemptResult::failed] + results[ImportAttemptResult::systemDiagnostic], 1);
  // The run's timing and one sample per stored tab.
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_timing_runs WHERE total_ms >= capturing_ms"), 1);
  EXPECT_GE(count("SELECT COUNT(*) FROM import_timing_items WHERE domain = 'pages.example'"), 2);

  // With the host gone the bridge cannot be reached: a source failure, written once as a
  // diagnostic, that fails a batch which has nothing else to show.
  host.reset();
  try {
    test::runTask(services->importAllChromeWindows({}));
    ADD_FAILURE() << "the batch ran without the bridge";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()).rfind("chromium_sources_failed: Google Chrome: chrome_extension_bridge_unavailable", 0), 0u)
        << error.what();
  }
  int sourceFailures = 0;
  for (const auto& attempt : graph().importAttempts->all()) {
    if (attempt.result != ImportAttemptResult::sourceFailed) continue;
    ++sourceFailures;
    EXPECT_NE(attempt.sourceUrl.find("com.google.chrome"), std::string::npos) << attempt.sourceUrl;
    EXPECT_EQ(attempt.failureReason.rfind("chrome_extension_bridge_unavailable: ", 0), 0u) << attempt.failureReason;
  }
  EXPECT_EQ(sourceFailures, 1);
  EXPECT_EQ(articleCount(), 2u);
}

}  // namespace
}  // namespace ls
