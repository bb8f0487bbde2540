/*
 * Checks how a batch state ends: which progress reports finish() sends, what it puts in the result
 * and the timing run, and when it throws instead. A Recorder collects reports and runs through
 * callbacks that point back to it, so it has to outlive the state it makes. The first test walks a
 * batch through estimate, filtering and finish in that order, and the second calls finish() on
 * fresh states that differ just in their arguments.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture_error.h"
#include "import/runs/chrome_import_batch_state.h"
#include "import/runs/wechat_import_rules.h"

namespace ls {
namespace {

struct Recorder {
  std::vector<ChromeImportProgress> reports;
  std::vector<ImportTimingRunSample> runs;

  ChromeImportBatchState state() {
    ChromeImportBatchEnvironment environment;
    environment.progress = [this](const ChromeImportProgress& p) { reports.push_back(p); };
    environment.recordRun = [this](const ImportTimingRunSample& run) { runs.push_back(run); };
    return ChromeImportBatchState(std::move(environment), "RUN-9");
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& r : reports) out.push_back(r.currentTitle);
    return out;
  }
};

// Code and message are equal, so the thrown text below contains the string twice.
const BrowserSourceFailure kBridgeDown{"Google Chrome", "com.google.Chrome", "chrome_extension_bridge_unavailable",
                                       "chrome_extension_bridge_unavailable"};

TEST(ChromeImportBatchFinish, ReportsEachStageAndRecordsTheRun) {
  Recorder recorder;
  auto state = recorder.state();
  state.scannedCount = 1;
  // The 12 ms are the time spent on enumeration, which comes back in the result's timings. This
  // call also sends the first report.
  state.beginEstimate(ImportTimingHierarchy::empty(), {ImportWorkItem{"chrome_extension", "a.example"}}, 12);
  PendingChromeTabCandidate pending;
  pending.tab.url = "https://a.example/1";
  state.pendingTabs.push_back(pending);
  state.reportFiltered("A", pending.tab.url);
  state.finishFilteringEstimate(3);
  state.skippedCount = 1;
  state.itemOutcomes = {ImportTimingOutcome::skipped};

  // The failure that makes an empty batch throw is merely listed in the result here, because this
  // batch also has a scanned and skipped tab to account for.
  const ImportResult result = state.finish({kBridgeDown}, false, 5);
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.sourceFailures, std::vector<BrowserSourceFailure>{kBridgeDown});
  EXPECT_DOUBLE_EQ(result.timings.enumerationMilliseconds, 12);
  EXPECT_DOUBLE_EQ(result.timings.filteringMilliseconds, 3);
  EXPECT_DOUBLE_EQ(result.timings.processingMilliseconds, 5);
  EXPECT_EQ(result.queuedLinkImportCount, 0);

  EXPECT_EQ(recorder.titles(), (std::vector<std::string>{"已扫描来源", "A", "已筛选候选", "正在完成导入", "正在完成导入",
                                                         "导入完成"}));
  EXPECT_EQ(recorder.reports.front().phase, ChromeImportPhase::enumerating);
  EXPECT_EQ(recorder.reports.back().phase, ChromeImportPhase::done);
  EXPECT_DOUBLE_EQ(recorder.reports.back().snapshot.overallFraction, 1);
  // Each stage may leave the overall fraction unchanged but must not lower it, or the progress bar
  // would jump back.
  for (std::size_t i = 1; i < recorder.reports.size(); ++i) {
    EXPECT_GE(recorder.reports[i].snapshot.overallFraction, recorder.reports[i - 1].snapshot.overallFraction);
  }
  ASSERT_EQ(recorder.runs.size(), 1u);
  // The run takes its outcome from the item outcomes, and the one item was skipped.
  EXPECT_EQ(recorder.runs[0].outcome, ImportTimingOutcome::skipped);
  EXPECT_EQ(recorder.runs[0].candidateCount, 1);
  // The 5 ms passed to finish() appear both as processing time in the result and as the organizing
  // phase of the run.
  EXPECT_DOUBLE_EQ(recorder.runs[0].milliseconds(ImportProgressPhase::organizing), 5);
}

TEST(ChromeImportBatchFinish, OnlyBlockingSourceFailuresWithNothingElseFailTheBatch) {
  {
    Recorder recorder;
    auto state = recorder.state();
    try {
      state.finish({kBridgeDown}, false, 0);
      FAIL() << "expected the sources' failure";
    } catch (const ChromeCaptureError& error) {
      // FAIL returns from the test when finish() does not throw, so this check can't be passed
      // over silently.
      EXPECT_EQ(error.message(),
                "chromium_sources_failed: Google Chrome: chrome_extension_bridge_unavailable: "
                "chrome_extension_bridge_unavailable");
    }
    // Throwing comes before any reporting, so neither a run nor a final progress report is left
    // behind.
    EXPECT_TRUE(recorder.runs.empty());
    EXPECT_TRUE(recorder.reports.empty());
  }
  {
    Recorder recorder;  // a WeChat candidate was left to import: no error
    EXPECT_NO_THROW(recorder.state().finish({kBridgeDown}, true, 0));
  }
  {
    Recorder recorder;  // only the database refresh timed out: no error, every count 0
    // The failure is still listed in the result, so a caller can show it even though nothing was
    // thrown.
    const auto result = recorder.state().finish({weChatDecryptedDbRefreshFailure(true)}, false, 0);
    EXPECT_EQ(result.newArticleCount, 0);
    EXPECT_EQ(result.sourceFailures.size(), 1u);
  }
  {
    Recorder recorder;  // nothing at all happened and nothing failed
    EXPECT_NO_THROW(recorder.state().finish({}, false, 0));
  }
}

}  // namespace
}  // namespace ls
