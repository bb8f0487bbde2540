// A queued WeChat link: rendered in a tab when that gives an article, else fetched by the WeChat
// pipeline; stored, logged, and the queue entry's status kept in step.
#include <gtest/gtest.h>

#include "app/services/queued_wechat_link_import.h"
#include "app/services/service_graph_builder.h"
#include "core/importing/import_attempt_store.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/linkimport/link_import_queue.h"
#include "core/storage/article_store.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/rendered_tab_capturing.h"
#include "import/wechat/wechat_article_import_pipeline.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

// Stands in for the browser tab. Tests set the answer to return a page or to throw, and it must be
// set before a render because calling an empty std::function throws.
class ScriptedTabRender final : public ChromeTabRenderCapturing {
 public:
  std::function<std::string(const std::string& url)> answer;
  std::vector<std::string> opened;
  std::string captureRenderedContent(const std::string& url, const std::string&, std::stop_token) override {
    // Recorded before the answer runs, so a URL is listed even when the answer throws.
    opened.push_back(url);
    return answer(url);
  }
};

// Stands in for the WeChat fetch and counts its calls. Without a draft it reports a failure whose
// diagnostic carries the redacted URL and an unknown entry point, so a known entry point in the
// log must have been set by the code that calls it.
class ScriptedPipeline final : public WeChatArticleImportDrafting {
 public:
  int calls = 0;
  std::optional<WeChatArticleImportDraft> draft;
  WeChatArticleImportOutcome importDraft(const WeChatArticleCandidate& candidate, std::stop_token) override {
    ++calls;
    if (draft) return WeChatArticleImportOutcome::imported(*draft);
    ImportAttempt diagnostic;
    diagnostic.sourceUrl = candidate.redactedURL.string();
    diagnostic.entryPoint = ImportEntryPoint::unknown;
    diagnostic.result = ImportAttemptResult::failed;
    return WeChatArticleImportOutcome::failed(WeChatArticleImportFailure{candidate, diagnostic, "微信文章抓取失败"});
  }
};

// Puts the given number of letters into the js_content element, so tests can choose a body length
// on either side of what is accepted as an article: 79 is too short and 120 is enough.
std::string articlePage(int characters) {
  return "<html><body><div id=\"js_content\"><p>" + std::string(static_cast<std::size_t>(characters), 'a') +
         "</p></div></body></html>";
}

class QueuedWeChatLinkImportTest : public ::testing::Test {
 protected:
  // The body runs after the members are initialized, so the tab and pipeline exist here although
  // they are declared below the graph. They are put in after the build to replace whatever the
  // graph was built with.
  QueuedWeChatLinkImportTest() {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.renderedContentScript = "/* in-tab */";
    graph = buildInjectedServiceGraph(std::move(dependencies));
    graph.tabRenderCapture = tab;
    graph.weChatArticleImporter = pipeline;
    // The candidate carries two forms of this address: the signed one is opened in the tab, and
    // the redacted one is stored and logged.
    candidate = WeChatArticleCacheScanner::clipboardArticleCandidate(
        "https://mp.weixin.qq.com/s?__biz=MzA1&mid=22&idx=1&sn=abcdef&chksm=99");
  }

  // Queues the link and moves it on to importing, so the tests hand over an entry in the state
  // that comes just before processing.
  QueuedArticleLinkImport queued() {
    ArticleLinkImportRequest request;
    request.id = BridgeUuid::random();
    request.requestedAt = graph.clock->now();
    request.rawUrl = request.targetUrl = candidate->redactedURL.string();
    graph.linkImportQueue->enqueue(request);
    if (auto entry = graph.linkImportQueue->markImporting(request.id, graph.clock->now())) return *entry;
    // ASSERT macros return without a value and cannot be used in a function that returns one, so
    // the failure is recorded and a plain entry is handed back.
    ADD_FAILURE() << "the link was not queued";
    return QueuedArticleLinkImport{request};
  }

  LinkImportQueueStatus statusOf(const QueuedArticleLinkImport& entry) {
    for (const auto& e : graph.linkImportQueue->snapshot(graph.clock->now())) {
      if (e.request.id == entry.request.id) return e.status;
    }
    // An entry that is no longer in the snapshot reads as queued, which differs from the imported
    // and failed states the tests expect.
    return LinkImportQueueStatus::queued;
  }

  test::TempDir folder;
  ServiceGraph graph;
  std::shared_ptr<ScriptedTabRender> tab = std::make_shared<ScriptedTabRender>();
  std::shared_ptr<ScriptedPipeline> pipeline = std::make_shared<ScriptedPipeline>();
  std::optional<WeChatArticleCandidate> candidate;
};

// When the browser cannot be driven, the link ends as failed with a request for an open tab, and
// the pipeline is not tried. This differs from a page that renders but is too short, which does go
// on to the pipeline.
TEST_F(QueuedWeChatLinkImportTest, ABrowserThatCannotBeDrivenNeedsAnOpenTabWithoutAFetch) {
  ASSERT_TRUE(candidate);
  tab->answer = [](const std::string&) -> std::string { throw ChromeCaptureError::browserNotRunning("Chromium"); };
  const auto entry = queued();
  const auto result = processQueuedWeChatArticleLinkImportItem(graph, {}, entry, *candidate);
  EXPECT_EQ(result.failureReason, "needs_open_tab");
  EXPECT_FALSE(result.article.has_value());
  EXPECT_EQ(pipeline->calls, 0);
  EXPECT_EQ(statusOf(entry), LinkImportQueueStatus::failed);
  const auto rows = graph.importAttempts->all();
  ASSERT_EQ(rows.size(), 1u);
  // A result of 0 from rfind with start position 0 means the text begins with this prefix. The
  // rest of the message is left open.
  EXPECT_EQ(rows[0].failureReason.rfind("needs_open_tab: chrome_not_running: ", 0), 0u) << rows[0].failureReason;
  EXPECT_EQ(rows[0].entryPoint, ImportEntryPoint::appleScript);
  // The tab receives the signed address, not the redacted one that goes into the queue request.
  EXPECT_EQ(tab->opened, std::vector<std::string>{candidate->signedURL.string()});
}

TEST_F(QueuedWeChatLinkImportTest, AShortRenderFallsBackToThePipelineWhoseFailureEndsTheEntry) {
  tab->answer = [](const std::string&) { return articlePage(79); };
  const auto entry = queued();
  const auto result = processQueuedWeChatArticleLinkImportItem(graph, {}, entry, *candidate);
  EXPECT_EQ(pipeline->calls, 1);
  EXPECT_EQ(result.failureReason, "微信文章抓取失败");
  EXPECT_EQ(statusOf(entry), LinkImportQueueStatus::failed);
  const auto rows = graph.importAttempts->all();
  ASSERT_EQ(rows.size(), 1u);
  // The row names the article link as entry point because the pipeline made the final try, where
  // the rendered path logs appleScript. One row covers both steps, so the short render adds none
  // of its own.
  EXPECT_EQ(rows[0].entryPoint, ImportEntryPoint::articleLink);
}

TEST_F(QueuedWeChatLinkImportTest, ARenderedArticleIsStoredOnceAndFoundAgain) {
  tab->answer = [](const std::string&) { return articlePage(120); };
  const auto entry = queued();
  const auto result = processQueuedWeChatArticleLinkImportItem(graph, {}, entry, *candidate);
  // Stops the test here when no article came back, as the lines below dereference it.
  ASSERT_TRUE(result.article.has_value()) << result.failureReason;
  EXPECT_FALSE(result.deduplicated);
  EXPECT_EQ(result.article->sourceUrl, candidate->redactedURL.string());
  // The render sufficed, so the pipeline must not have been called.
  EXPECT_EQ(pipeline->calls, 0);
  EXPECT_EQ(statusOf(entry), LinkImportQueueStatus::imported);
  const auto rows = graph.importAttempts->all();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].capturePath, CapturePath::perHostRule);
  EXPECT_EQ(rows[0].entryPoint, ImportEntryPoint::appleScript);

  // A stored copy in good condition is returned without opening anything.
  graph.articles->markImportReadable(result.article->id);
  // This entry was not put in the queue and has just an id, so the stored copy has to be found
  // through the candidate's address. It also shows that processing copes with an entry the queue
  // does not know.
  QueuedArticleLinkImport unqueued;
  unqueued.request.id = BridgeUuid::random();
  const auto again = processQueuedWeChatArticleLinkImportItem(graph, {}, unqueued, *candidate);
  EXPECT_TRUE(again.deduplicated);
  EXPECT_EQ(again.article->id, result.article->id);
  // Still the single open from the first run.
  EXPECT_EQ(tab->opened.size(), 1u);
  EXPECT_EQ(graph.articles->list().size(), 1u);
}

}  // namespace
}  // namespace ls
