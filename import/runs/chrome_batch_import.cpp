/*
 * Drives one batch by passing a shared state object and a shared failure collector from step to
 * step. Enumeration fills the windows, filtering turns them into the state's pending lists, and
 * capture gives each pending tab a position. That position then keys the filed outcomes, the
 * capture times and the processing times, which is how pool results arriving in another order are
 * put back in line. A step that reports a stop ends the batch through the same cancelled result.
 */
#include "import/runs/chrome_batch_import.h"

#include "import/capture/browser_source_failure_reporting.h"
#include "import/capture/browser_source_resolving.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/batch_source_failures.h"
#include "import/runs/tab_html_reading.h"

namespace ls {

ImportResult runChromeBatchImport(const ChromeBatchImportEnvironment& environment, const std::string& runID,
                                  std::stop_token stop) {
  ChromeImportBatchEnvironment batchEnvironment = environment.batch;
  const auto isCurrent = environment.batch.isCurrent;
  // Folds the stop token into the batch check, so code that asks only the state also sees a stop
  // request. A missing check counts as current, which means the state can call this function
  // without testing it.
  batchEnvironment.isCurrent = [isCurrent, stop] { return !stop.stop_requested() && (!isCurrent || isCurrent()); };
  ChromeImportBatchState state(batchEnvironment, runID);
  ChromeCapturing& capture = *environment.capture;

  BatchSourceFailures::Environment failureEnvironment;
  failureEnvironment.persistsArtifacts = batchEnvironment.persistsArtifacts;
  failureEnvironment.recordAttempt = batchEnvironment.recordAttempt;
  failureEnvironment.now = batchEnvironment.now;
  // The two casts ask whether this capture source has an optional ability. Without it the function
  // stays empty, and currentFailures below answers with an empty list. The lambdas hold a raw
  // pointer, which works because the environment's shared pointer keeps the source alive during
  // this call.
  if (const auto* reporting = dynamic_cast<const BrowserSourceFailureReporting*>(&capture)) {
    failureEnvironment.currentBrowserSourceFailures = [reporting] { return reporting->lastSourceFailures(); };
  }
  if (const auto* resolving = dynamic_cast<const BrowserSourceResolving*>(&capture)) {
    failureEnvironment.browserSource = [resolving](std::int64_t windowId) { return resolving->browserSource(windowId); };
  }
  BatchSourceFailures sourceFailures(failureEnvironment);
  const auto currentFailures = [&] {
    return failureEnvironment.currentBrowserSourceFailures ? failureEnvironment.currentBrowserSourceFailures()
                                                           : std::vector<BrowserSourceFailure>{};
  };
  // A cancelled batch still reports its source failures: they are refreshed into the state first,
  // because makeResult reads them from there.
  const auto cancelledResult = [&] {
    state.sourceFailures = sourceFailures.refreshed();
    return state.makeResult(true);
  };

  // Enumeration and the sources' failures.
  const auto scanStart = state.monotonicNow();
  std::vector<ChromeCaptureWindowSnapshot> windows;
  try {
    windows = capture.enumerateAllWindowTabs(stop);
    // Recorded after a successful enumeration too, so that failures the source reports alongside
    // usable windows are not lost.
    sourceFailures.record(currentFailures());
  } catch (...) {
    const auto error = std::current_exception();
    sourceFailures.record(currentFailures());
    const auto failure = chromeExtensionEnumerationSourceFailure(error, capture.resolvedBrowserAppName());
    // An error that maps to no source failure ends the batch here. Otherwise the batch goes on,
    // and when the enumeration itself threw, windows is empty and just the WeChat candidates
    // remain.
    if (!failure) throw;
    sourceFailures.record(*failure);
  }

  const auto browserWeChat = browserWeChatCandidates(windows);
  // The wait comes before the selection below, so that a running refresh has ended by the time the
  // WeChat sources are consulted.
  if (environment.waitForWeChatDbRefreshFailure) {
    if (const auto failure = environment.waitForWeChatDbRefreshFailure()) sourceFailures.record(*failure);
  }
  std::vector<WeChatArticleCandidate> browserCandidates;
  std::set<std::string> browserOpenKeys;
  for (const auto& item : browserWeChat) {
    browserCandidates.push_back(item.candidate);
    // These keys are kept for the later re-verification, which needs to know which articles are
    // open in a browser tab.
    browserOpenKeys.insert(item.candidate.identityKey);
  }
  const auto selection = currentWeChatArticleCandidateSelection(environment.weChatSources, browserCandidates, 10);
  if (selection.sourceFailure) sourceFailures.record(*selection.sourceFailure);

  const double scanningMilliseconds = state.millisecondsSince(scanStart);
  std::vector<ImportWorkItem> scannedItems;
  for (const auto& window : windows) {
    for (const auto& tab : window.tabs) scannedItems.push_back(chromeTabWorkItem(tab.url));
  }
  // The additional candidates are added by count here because their list entries are appended
  // further down. With 12 tabs and 3 additional candidates this gives 12 + 3 = 15, and
  // scannedItems later reaches 15 entries as well.
  state.scannedCount = static_cast<std::int64_t>(scannedItems.size()) + selection.additionalCandidateCount;
  state.importableCandidateCount = ChromeImportBatchState::countImportableCandidates(
      windows, selection.importCandidates, batchEnvironment.findArticle);
  state.browserAppName = combinedBrowserImportName(
      capture.resolvedBrowserAppName(),
      static_cast<std::int64_t>(browserWeChat.size()) + selection.additionalCandidateCount);
  const auto filterStart = state.monotonicNow();
  for (std::int64_t i = 0; i < selection.additionalCandidateCount; ++i) scannedItems.push_back({"wechat", ""});
  ImportTimingHierarchy history = ImportTimingHierarchy::empty();
  if (environment.timingProfiles) {
    try {
      history = environment.timingProfiles(scannedItems);
    } catch (...) {
      // Without a history the estimate starts from the routes' own figures.
    }
  }
  // Must precede the filters: they report progress through the estimator, and reports are dropped
  // until it exists.
  state.beginEstimate(std::move(history), std::move(scannedItems), scanningMilliseconds);

  // Filtering: tabs, then the re-verified WeChat candidates.
  if (state.filterTabs(windows) == ChromeImportBatchState::Pass::cancelled) return cancelledResult();
  const auto reverified = reverifyWeChatImportCandidatesAgainstOpenWindows(
      environment.weChatSources, selection.importCandidates, selection.closedWindowCandidates, browserOpenKeys);
  if (reverified.sourceFailure) sourceFailures.record(*reverified.sourceFailure);
  if (state.filterWeChatCandidates(selection.duplicateCandidates, reverified.closedWindowCandidates,
                                   reverified.importCandidates) == ChromeImportBatchState::Pass::cancelled) {
    return cancelledResult();
  }
  state.finishFilteringEstimate(state.millisecondsSince(filterStart));

  // Capture, one item at a time.
  ChromeOutcomeEnvironment outcomeEnvironment = environment.outcomes;
  outcomeEnvironment.recordSourceFailure = [&](const BrowserSourceFailure& f) { sourceFailures.record(f); };
  // The batch's artifact switch and clock replace those of the outcome environment, whereas an
  // attempt recorder it already has is kept.
  outcomeEnvironment.persistsArtifacts = batchEnvironment.persistsArtifacts;
  if (!outcomeEnvironment.recordAttempt) outcomeEnvironment.recordAttempt = batchEnvironment.recordAttempt;
  outcomeEnvironment.now = batchEnvironment.now;
  ChromeOutcomeApplier applier(state, outcomeEnvironment);
  ChromeTabCaptureEnvironment tabCapture = environment.tabCapture;
  if (!tabCapture.readTabHtml) {
    // The lambda takes its own shared pointer, so a read that the watchdog gave up on still has a
    // live capture source while it runs on.
    const auto source = environment.capture;
    tabCapture.readTabHtml = [source](const ChromeCaptureTabSnapshot& tab, const std::string& script,
                                      std::stop_token token) {
      return ls::readTabHtml(*source, tab, script, token);
    };
  }
  ChromeCaptureProgress progress;
  if (!captureChromeTabs(state, sourceFailures, tabCapture, applier.outcomes(), progress, stop)) {
    return cancelledResult();
  }
  for (const auto& [sequence, milliseconds] : progress.captureTimes) applier.captureTimes()[sequence] = milliseconds;
  if (environment.captureWeChat && !environment.captureWeChat(state, progress, stop)) return cancelledResult();
  // Outcomes filed during capture need not wait for the pool if no earlier position is open. With
  // tabs 0 and 1 skipped and tab 2 captured, 0 and 1 can be applied now.
  applier.flushAvailableOutcomes();

  // The processing pool, writing in tab order as results come in.
  if (!progress.capturedTabs.empty()) {
    const auto poolStart = state.monotonicNow();
    ChromeProcessingPool::Options options;
    options.threads = tabCapture.threads;
    options.maxConcurrentTasks = environment.maxConcurrentTasks;
    options.itemTimeout = tabCapture.itemTimeout();
    options.sleep = tabCapture.sleep;
    const bool aborted = ChromeProcessingPool::run(
        std::move(progress.capturedTabs), environment.process,
        [&](ChromeTabProcessingOutcome outcome, double milliseconds) {
          // Read before the outcome is moved into the buffer. The time is stored before filing,
          // since the flush that follows may apply this very outcome.
          const std::int64_t sequence = outcome.candidate.sequence;
          applier.processingTimes()[sequence] = milliseconds;
          applier.outcomes().file(sequence, ChromeTabBatchOutcome::processedOutcome(std::move(outcome)));
          applier.flushAvailableOutcomes();
        },
        [&] { return state.isCurrent(); }, options, stop);
    // Set before the cancellation check, so a cancelled result includes the pool's time too.
    state.timings.processingMilliseconds = state.millisecondsSince(poolStart);
    if (aborted || !state.isCurrent()) return cancelledResult();
    applier.flushAvailableOutcomes();
    if (!state.isCurrent()) return cancelledResult();
  }

  const auto weChatStart = state.monotonicNow();
  if (environment.applyWeChat && !environment.applyWeChat(state, stop)) return cancelledResult();
  // The flag tells finish whether there was WeChat work, which decides whether blocking source
  // failures are thrown or returned with the result.
  return state.finish(sourceFailures.refreshed(), !reverified.importCandidates.empty(),
                      state.millisecondsSince(weChatStart));
}

}  // namespace ls
