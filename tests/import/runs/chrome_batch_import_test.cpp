/*
 * Runs runChromeBatchImport from enumeration to the final result against a fake Chrome whose
 * windows are set by hand. A Harness owns the fake and the vectors that receive attempts, runs,
 * items and progress reports, and its environment() builds hooks that write back into that same
 * Harness. A test therefore sets up the fake or the currency check first, runs the batch, and then
 * reads both the returned result and the vectors. The cases cover a normal import, the two ways
 * enumeration can fail, an empty browser and a batch that is superseded midway.
 */
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture_error.h"
#include "import/runs/chrome_batch_import.h"
#include "tests/import/support/manual_timer.h"

namespace ls {
namespace {

using test::neverFires;

class FakeCapture final : public ChromeCapturing {
 public:
  std::vector<ChromeCaptureWindowSnapshot> windows;
  std::exception_ptr enumerationError;

  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token) override {
    // A stored error takes precedence over windows, so a test picks the failure path by setting
    // this one field.
    if (enumerationError) std::rethrow_exception(enumerationError);
    return windows;
  }
  std::string readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string&, std::stop_token) override {
    for (const auto& w : windows) {
      for (const auto& t : w.tabs) {
        // Both the window id and the tab index have to match, because tab indexes restart at 1 in
        // each window. The URL is put in the HTML so that the content can be traced back to its
        // tab.
        if (t.windowId == windowId && t.index == tabIndex) return "<article>" + t.url + "</article>";
      }
    }
    throw ChromeCaptureError::noMatchingTab("x");
  }
};

ChromeCaptureWindowSnapshot window(std::int64_t id, std::vector<std::string> urls) {
  ChromeCaptureWindowSnapshot w;
  w.index = id;
  w.windowId = id;
  std::int64_t index = 0;
  for (const auto& url : urls) {
    ChromeCaptureTabSnapshot t;
    t.windowId = id;
    t.windowIndex = id;
    // The increment comes first, so the first tab of a window has index 1, not 0.
    t.index = ++index;
    t.url = url;
    t.title = "T " + url;
    w.tabs.push_back(t);
  }
  return w;
}

struct Harness {
  std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
  std::mutex mutex;
  std::vector<ImportAttempt> attempts;
  std::vector<ImportTimingRunSample> runs;
  std::vector<ImportTimingItemSample> items;
  std::vector<ChromeImportProgress> reports;
  std::int64_t nextId = 0;
  std::function<bool()> isCurrent = [] { return true; };

  // The hooks capture this, so the Harness must outlive the environment and the batch that uses
  // it.
  ChromeBatchImportEnvironment environment() {
    ChromeBatchImportEnvironment e;
    e.capture = capture;
    e.batch.findArticle = [](const std::string&) -> std::optional<Article> { return std::nullopt; };
    e.batch.recordAttempt = [this](const ImportAttempt& a) { attempts.push_back(a); };
    e.batch.recordRun = [this](const ImportTimingRunSample& r) { runs.push_back(r); };
    e.batch.progress = [this](const ChromeImportProgress& p) { reports.push_back(p); };
    // Calls through the member instead of copying it, so whichever function isCurrent holds at the
    // time of the check decides.
    e.batch.isCurrent = [this] { return isCurrent(); };
    e.outcomes.createArticle = [this](const ArticleImportPreview& p) {
      Article a;
      a.id = ++nextId;
      a.title = p.title;
      a.sourceUrl = p.sourceUrl;
      return a;
    };
    e.outcomes.recordItem = [this](const ImportTimingItemSample& s) { items.push_back(s); };
    e.tabCapture.loadScript = [] { return std::string("script"); };
    // The timer behind the capture watchdog never fires here, so no tab read can time out.
    e.tabCapture.sleep = neverFires;
    // Later tabs finish first: the writing order must still be the tab order.
    e.process = [](const CapturedChromeTabCandidate& c, std::stop_token) {
      // The importable tabs of the ordering test have sequences 0, 2 and 3, which sleep 6, 2 and 0
      // ms. The min keeps the factor from going below zero for sequences above 3.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 * (3 - std::min<std::int64_t>(c.sequence, 3))));
      ArticleImportPreview preview;
      preview.title = c.tab.title;
      preview.sourceUrl = c.tab.url;
      preview.content = c.html;
      return ChromeTabProcessingOutcome::prepared(c, preview);
    };
    return e;
  }
};

TEST(ChromeBatchImport, ImportsEveryOpenTabInTabOrder) {
  Harness h;
  h.capture->windows = {window(1, {"https://a.example/1", "about:blank", "https://a.example/2"}),
                        window(2, {"https://a.example/3", "https://a.example/1"})};
  const auto result = runChromeBatchImport(h.environment(), "RUN-1");
  ASSERT_EQ(result.imported.size(), 3u);
  EXPECT_EQ(result.imported[0].sourceUrl, "https://a.example/1");
  EXPECT_EQ(result.imported[1].sourceUrl, "https://a.example/2");
  EXPECT_EQ(result.imported[2].sourceUrl, "https://a.example/3");
  EXPECT_EQ(result.newArticleCount, 3);
  EXPECT_EQ(result.skipped, 2);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(h.items.size(), 3u);
  ASSERT_EQ(h.runs.size(), 1u);
  EXPECT_EQ(h.runs[0].outcome, ImportTimingOutcome::succeeded);
  EXPECT_EQ(h.reports.front().currentTitle, "已扫描来源");
  EXPECT_EQ(h.reports.back().currentTitle, "导入完成");
  EXPECT_EQ(h.reports.back().importedCount, 3);
  EXPECT_EQ(h.reports.back().browserAppName, "Google Chrome");
  // The attempts vector holds attempts of whatever result, so the ok ones are counted instead of
  // comparing its size.
  std::int64_t created = 0;
  for (const auto& a : h.attempts) created += a.result == ImportAttemptResult::ok ? 1 : 0;
  EXPECT_EQ(created, 3);
}

TEST(ChromeBatchImport, AnUnreachableBridgeAloneFailsTheBatch) {
  Harness h;
  h.capture->enumerationError =
      std::make_exception_ptr(ChromeCaptureError::automationFailed("chrome_extension_bridge_unavailable"));
  try {
    runChromeBatchImport(h.environment(), "RUN-2");
    FAIL() << "expected a failure of the sources";
  } catch (const ChromeCaptureError& error) {
    // The text is a prefix, then source name, failure code and failure message. Code and message
    // are the same string for this error, hence the repetition.
    EXPECT_EQ(error.message(),
              "chromium_sources_failed: Google Chrome: chrome_extension_bridge_unavailable: "
              "chrome_extension_bridge_unavailable");
  }
  ASSERT_EQ(h.attempts.size(), 1u);
  EXPECT_EQ(h.attempts[0].result, ImportAttemptResult::sourceFailed);
  // The batch throws before a timing run is recorded, yet the failed source still leaves one
  // attempt behind.
  EXPECT_TRUE(h.runs.empty());
}

TEST(ChromeBatchImport, OtherEnumerationErrorsEndTheBatch) {
  Harness h;
  h.capture->enumerationError = std::make_exception_ptr(ChromeCaptureError::browserNotRunning("Google Chrome"));
  // Unlike the bridge failure above, this error is not turned into a source failure.
  EXPECT_THROW(runChromeBatchImport(h.environment(), "RUN-3"), ChromeCaptureError);
}

TEST(ChromeBatchImport, NothingOpenIsAnEmptyResult) {
  Harness h;
  const auto result = runChromeBatchImport(h.environment(), "RUN-4");
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.newArticleCount, 0);
  EXPECT_EQ(result.skipped, 0);
}

TEST(ChromeBatchImport, ASupersededBatchReturnsWhatItReachedAsCancelled) {
  Harness h;
  h.capture->windows = {window(1, {"about:blank", "https://a.example/1", "https://a.example/2"})};
  int checks = 2;
  // The post-decrement lets exactly two checks pass and fails from the third on. That is enough to
  // skip about:blank, which stays counted in the result, but not to import an article.
  h.isCurrent = [&checks] { return checks-- > 0; };
  const auto result = runChromeBatchImport(h.environment(), "RUN-5");
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.skipped, 1);
  EXPECT_TRUE(result.imported.empty());
  ASSERT_EQ(h.runs.size(), 1u);
  EXPECT_EQ(h.runs[0].outcome, ImportTimingOutcome::cancelled);
}

}  // namespace
}  // namespace ls
