/*
 * Drives the capture phase on its own: captureChromeTabs for browser tabs and
 * captureWeChatCandidates for WeChat articles. Tests fill the pending lists of a batch state by
 * hand, and a capture environment supplies the script, the page reader and the watchdog's timer.
 * Tabs that were read go to progress.capturedTabs for later processing, while tabs already settled
 * by a skip or a failure go straight to an in-order outcome buffer under their sequence. Swapping
 * the timer between one that never fires and one that fires at once decides whether an operation
 * times out, so no test waits for real time to pass.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/importing/import_source_definition.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/runs/chrome_capture_phase.h"
#include "tests/import/support/manual_timer.h"

namespace ls {
namespace {

using test::neverFires;

// Fires at once.
void firesAtOnce(double, std::stop_token) {}

// Blocks until asked to stop: an operation only the watchdog ends.
std::string hang(std::stop_token stop) {
  // Returns once stop is requested, so the call ends cooperatively and the empty string after it
  // is just something to return.
  neverFires(0, stop);
  return {};
}

// The sequence is left unset on purpose of these tests: the captured tabs are numbered by their
// position in pendingTabs. The route is resolved from the URL, as it must agree with it.
PendingChromeTabCandidate pending(std::int64_t windowId, std::string url, std::string title = "T") {
  PendingChromeTabCandidate p;
  p.tab.windowId = windowId;
  p.tab.url = std::move(url);
  p.tab.title = std::move(title);
  p.route = resolveImportRoute(p.tab.url);
  return p;
}

struct CaptureHarness {
  std::vector<ChromeImportProgress> reports;
  std::vector<BrowserSourceFailure> initialFailures;

  ChromeImportBatchState state() {
    ChromeImportBatchEnvironment environment;
    environment.progress = [this](const ChromeImportProgress& p) { reports.push_back(p); };
    ChromeImportBatchState s(std::move(environment), "RUN");
    // Put in by hand because these tests enter at the capture phase and never call beginEstimate.
    s.estimator = ImportProgressEstimator();
    return s;
  }
  // Records initialFailures while building, so a test has to fill that vector before calling this.
  BatchSourceFailures failures() {
    BatchSourceFailures::Environment environment;
    environment.persistsArtifacts = false;
    environment.browserSource = [](std::int64_t windowId) -> std::optional<ChromiumBrowserSource> {
      // Window 2 belongs to Chrome and every other window to Arc, which lets one list of pending
      // tabs mix a failing source with a working one.
      if (windowId == 2) return ChromiumBrowserSource::chrome();
      return ChromiumBrowserSource{"Arc", "company.thebrowser.Browser"};
    };
    BatchSourceFailures f(environment);
    f.record(initialFailures);
    return f;
  }
  std::vector<std::int64_t> completedCounts() const {
    std::vector<std::int64_t> out;
    for (const auto& r : reports) out.push_back(r.snapshot.phaseCompleted);
    return out;
  }
};

ChromeTabCaptureEnvironment readsUrlAsHtml() {
  ChromeTabCaptureEnvironment environment;
  environment.loadScript = [] { return std::string("/* in-tab */"); };
  environment.readTabHtml = [](const ChromeCaptureTabSnapshot& tab, const std::string&, std::stop_token) {
    return "<p>" + tab.url + "</p>";
  };
  // With a timer that never fires, the watchdog stays out of the way unless a test replaces it.
  environment.sleep = neverFires;
  return environment;
}

TEST(ChromeCapturePhase, TabsOfAnUnresponsiveSourceAreSkippedWithoutBeingRead) {
  CaptureHarness harness;
  // The bundle id is that of window 2's browser, so the middle tab is the one affected.
  harness.initialFailures = {{"Google Chrome", "com.google.Chrome", "chrome_extension_bridge_unavailable", "x"}};
  auto state = harness.state();
  state.pendingTabs = {pending(1, "https://a.example/1"), pending(2, "https://a.example/2"),
                       pending(1, "https://a.example/3", "")};
  auto failures = harness.failures();
  InOrderOutcomeBuffer<ChromeTabBatchOutcome> outcomes;
  ChromeCaptureProgress progress;
  ASSERT_TRUE(captureChromeTabs(state, failures, readsUrlAsHtml(), outcomes, progress));

  ASSERT_EQ(progress.capturedTabs.size(), 2u);
  // Captured sequences are 0 and 2: the skipped tab keeps number 1 instead of the later tab moving
  // up.
  EXPECT_EQ(progress.capturedTabs[0].sequence, 0);
  EXPECT_EQ(progress.capturedTabs[1].sequence, 2);
  EXPECT_EQ(progress.capturedTabs[1].html, "<p>https://a.example/3</p>");
  EXPECT_FALSE(outcomes.takeNext());  // 0 goes to the pool; its outcome comes later
  // The buffer gives nothing out until the next sequence is filed. A placeholder for 0 is filed
  // and taken so that the skip waiting at 1 can be reached.
  outcomes.file(0, ChromeTabBatchOutcome::skip({}));
  outcomes.takeNext();
  const auto skipped = outcomes.takeNext();
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->skipOutcome->reason, ChromeSkipReason::sourceUnresponsive);
  // The skipped tab advances the count like the two that were read, so progress reaches the full
  // total.
  EXPECT_EQ(harness.completedCounts(), (std::vector<std::int64_t>{1, 2, 3}));
  // The third tab has an empty title, so its URL is shown instead.
  EXPECT_EQ(harness.reports[2].currentTitle, "https://a.example/3");
  // Three times for two captured tabs: the skipped one gets an entry as well.
  EXPECT_EQ(progress.captureTimes.size(), 3u);
}

TEST(ChromeCapturePhase, AWholeSourceFailureSkipsTheRestOfThatSource) {
  CaptureHarness harness;
  auto state = harness.state();
  state.pendingTabs = {pending(2, "https://a.example/1"), pending(2, "https://a.example/2"),
                       pending(1, "https://a.example/3")};
  auto failures = harness.failures();
  auto environment = readsUrlAsHtml();
  int reads = 0;
  environment.readTabHtml = [&reads](const ChromeCaptureTabSnapshot& tab, const std::string&,
                                     std::stop_token) -> std::string {
    ++reads;
    if (tab.windowId == 2) {
      // This exception type marks a failure of the browser as a whole rather than of one tab, so
      // later tabs of window 2 are not tried.
      throw BrowserSourceOperationFailure(
          {"Google Chrome", "com.google.Chrome", "chrome_automation_watchdog_timeout", "无响应"});
    }
    return "<p>ok</p>";
  };
  InOrderOutcomeBuffer<ChromeTabBatchOutcome> outcomes;
  ChromeCaptureProgress progress;
  ASSERT_TRUE(captureChromeTabs(state, failures, environment, outcomes, progress));
  // One read fails for the first window 2 tab and one succeeds for window 1. The second window 2
  // tab is skipped without a read, otherwise the count would be 3.
  EXPECT_EQ(reads, 2);
  const auto first = outcomes.takeNext();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, ChromeTabBatchOutcome::Kind::sourceFailure);
  const auto second = outcomes.takeNext();
  ASSERT_TRUE(second);
  // The tab that hit the failure is filed as a source failure, and the one after it as a skip.
  EXPECT_EQ(second->skipOutcome->reason, ChromeSkipReason::sourceUnresponsive);
  EXPECT_EQ(progress.capturedTabs.size(), 1u);
}

TEST(ChromeCapturePhase, ReadFailuresAndTimeOutsBecomeFailedItems) {
  CaptureHarness harness;
  auto state = harness.state();
  state.pendingTabs = {pending(1, "https://a.example/1")};
  auto failures = harness.failures();
  auto environment = readsUrlAsHtml();
  // The timer expires immediately while the read hangs until stopped, so the watchdog is what ends
  // the operation.
  environment.sleep = firesAtOnce;
  environment.readTabHtml = [](const ChromeCaptureTabSnapshot&, const std::string&, std::stop_token stop) {
    return hang(stop);
  };
  InOrderOutcomeBuffer<ChromeTabBatchOutcome> outcomes;
  ChromeCaptureProgress progress;
  // The phase still returns true: a failed item is an outcome of its own and does not stop the
  // batch.
  ASSERT_TRUE(captureChromeTabs(state, failures, environment, outcomes, progress));
  auto outcome = outcomes.takeNext();
  ASSERT_TRUE(outcome);
  ASSERT_EQ(outcome->kind, ChromeTabBatchOutcome::Kind::processed);
  EXPECT_EQ(outcome->processed->failureReason,
            "item_watchdog_timeout: 单项处理超过 30 秒未返回，已跳过该项继续导入其余内容");
  EXPECT_EQ(outcome->processed->candidate.html, "");

  auto missingScript = readsUrlAsHtml();
  // A script that can't be loaded also ends up as a failed item, with the exception's own text as
  // the reason. The same state can be captured again because its pending tabs stay in place, but
  // the buffer must be new since sequences start over at 0.
  missingScript.loadScript = []() -> std::string { throw std::runtime_error("renderedContent.js 缺失"); };
  InOrderOutcomeBuffer<ChromeTabBatchOutcome> more;
  ChromeCaptureProgress progress2;
  ASSERT_TRUE(captureChromeTabs(state, failures, missingScript, more, progress2));
  EXPECT_EQ(more.takeNext()->processed->failureReason, "renderedContent.js 缺失");
}

TEST(ChromeCapturePhase, AStoppedBatchCapturesNothingMore) {
  CaptureHarness harness;
  ChromeImportBatchEnvironment environment;
  int checks = 1;
  // One check passes and the next fails, so the first tab is captured and the loop ends before the
  // second.
  environment.isCurrent = [&] { return checks-- > 0; };
  ChromeImportBatchState state(environment, "RUN");
  state.pendingTabs = {pending(1, "https://a.example/1"), pending(1, "https://a.example/2")};
  auto failures = harness.failures();
  InOrderOutcomeBuffer<ChromeTabBatchOutcome> outcomes;
  ChromeCaptureProgress progress;
  EXPECT_FALSE(captureChromeTabs(state, failures, readsUrlAsHtml(), outcomes, progress));
  EXPECT_EQ(progress.capturedTabs.size(), 1u);
}

TEST(ChromeCapturePhase, PercentDecodingOnlyForEncodedCaptures) {
  EXPECT_EQ(capturedHtmlText("<p>a%20b</p>", true), "<p>a b</p>");
  // With the flag set, a percent sign that starts no valid escape leaves the text as it is. Here
  // "% s" is not followed by two hex digits.
  EXPECT_EQ(capturedHtmlText("<p>100% sure</p>", true), "<p>100% sure</p>");
  // Without the flag even valid escapes such as %22 stay, since decoding them would put quotes
  // inside the attribute and break the link.
  EXPECT_EQ(capturedHtmlText("<a href=\"?q=%22x%22\">", false), "<a href=\"?q=%22x%22\">");
}

TEST(ChromeCapturePhase, WeChatCandidatesRunThroughThePipelineUnderTheWatchdog) {
  CaptureHarness harness;
  auto state = harness.state();
  const auto a = *WeChatArticleCacheScanner::clipboardArticleCandidate(
      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=aaa");
  const auto b = *WeChatArticleCacheScanner::clipboardArticleCandidate(
      "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2&idx=1&sn=bbb");
  Article repaired;
  repaired.title = "旧文章";
  // The second candidate carries a stored article to refresh, and that article's title is what
  // progress shows for it.
  state.pendingWeChatCandidates = {{a, std::nullopt}, {b, repaired}};
  ChromeCaptureProgress progress;
  progress.progressTotal = 2;
  auto environment = readsUrlAsHtml();
  auto captured = captureWeChatCandidates<std::string>(
      state, [](const WeChatArticleCandidate& c, std::stop_token) { return "draft " + c.identityKey; }, environment,
      progress);
  // The optional itself tells whether the phase ran to its end, while each entry's outcome tells
  // whether that one candidate succeeded.
  ASSERT_TRUE(captured);
  ASSERT_EQ(captured->size(), 2u);
  EXPECT_EQ((*captured)[0].outcome, "draft " + a.identityKey);
  EXPECT_EQ(harness.reports.back().currentTitle, "旧文章");

  environment.sleep = firesAtOnce;
  progress = {};
  auto timedOut = captureWeChatCandidates<std::string>(
      state, [](const WeChatArticleCandidate&, std::stop_token stop) { return hang(stop); }, environment, progress);
  ASSERT_TRUE(timedOut);
  // A candidate that times out keeps its entry but has no outcome, and the phase goes on to the
  // second one, as the last reported title shows.
  EXPECT_FALSE((*timedOut)[0].outcome.has_value());
  EXPECT_EQ(harness.reports.back().currentTitle, "旧文章");
}

}  // namespace
}  // namespace ls
