/*
 * Turns each pending tab into captured HTML for the pool or into an outcome filed at once.
 * Captured tabs file nothing here, so their positions stay open until the pool answers. A failure
 * of a whole source marks that source unresponsive, and later tabs from it are then skipped
 * without a read.
 */
#include "import/runs/chrome_capture_phase.h"

#include "core/net/url.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/text_measures.h"

namespace ls {

std::string capturedHtmlText(std::string html, bool percentEncoded) {
  if (!percentEncoded) return html;
  if (auto decoded = percentDecode(html)) return std::move(*decoded);
  return html;
}

bool captureChromeTabs(ChromeImportBatchState& state, BatchSourceFailures& sourceFailures,
                       const ChromeTabCaptureEnvironment& environment,
                       InOrderOutcomeBuffer<ChromeTabBatchOutcome>& outcomes, ChromeCaptureProgress& progress,
                       std::stop_token stop) {
  // Starts from the failures recorded so far, so a source that already failed during enumeration
  // can be passed over from the first tab on.
  sourceFailures.resetUnresponsiveFromFailures();
  // Tabs and WeChat candidates share one count. With 5 tabs and 2 candidates the total is 7, and
  // the WeChat steps carry on from 6 of 7.
  progress.progressTotal =
      static_cast<std::int64_t>(state.pendingTabs.size() + state.pendingWeChatCandidates.size());
  for (std::size_t i = 0; i < state.pendingTabs.size(); ++i) {
    if (stop.stop_requested() || environment.threads->stopRequested() || !state.isCurrent()) return false;
    const PendingChromeTabCandidate& pending = state.pendingTabs[i];
    // The index is used instead of pending.sequence, which has gaps where filtering skipped tabs.
    // Pending ordinals 0, 3 and 4 become positions 0, 1 and 2; a gap would hold up the in-order
    // flush.
    const auto sequence = static_cast<std::int64_t>(i);
    const std::string title = pending.tab.title.empty() ? pending.tab.url : pending.tab.title;
    const ImportWorkItem item = chromeTabWorkItem(pending.tab.url);
    const auto start = state.monotonicNow();
    const CapturedChromeTabCandidate base{sequence, pending.tab, pending.route, pending.refreshExisting, {}};

    if (sourceFailures.isTabFromUnresponsiveSource(pending.tab)) {
      const double milliseconds = state.millisecondsSince(start);
      progress.captureTimes[sequence] = milliseconds;
      ChromeTabSkipOutcome skip;
      skip.tab = pending.tab;
      skip.reason = ChromeSkipReason::sourceUnresponsive;
      skip.route = pending.route;
      outcomes.file(sequence, ChromeTabBatchOutcome::skip(std::move(skip)));
      state.reportEstimatedProgress(ImportProgressPhase::capturing, ++progress.completed, progress.progressTotal, item,
                                    milliseconds, title, pending.tab.url);
      continue;
    }

    const double timeout = environment.itemTimeout();
    try {
      // The work captures copies of the functions and the tab, because an abandoned read may still
      // be running after this iteration, when references to them could dangle.
      std::string html = ImportItemWatchdog::raceThrowing(
          *environment.threads, timeout, environment.sleep, [timeout] { return ChromeImportItemWatchdogTimeoutError(timeout); }, {},
          [loadScript = environment.loadScript, readTabHtml = environment.readTabHtml,
           tab = pending.tab](std::stop_token token) {
            const std::string script = loadScript();
            return readTabHtml(tab, script, token);
          },
          stop);
      const double milliseconds = state.millisecondsSince(start);
      progress.captureMilliseconds += milliseconds;
      progress.captureTimes[sequence] = milliseconds;
      CapturedChromeTabCandidate captured = base;
      captured.html = capturedHtmlText(std::move(html), environment.percentEncodedCapture);
      progress.capturedTabs.push_back(std::move(captured));
      state.reportEstimatedProgress(ImportProgressPhase::capturing, ++progress.completed, progress.progressTotal, item,
                                    milliseconds, title, pending.tab.url);
    } catch (...) {
      const auto error = std::current_exception();
      const double milliseconds = state.millisecondsSince(start);
      progress.captureMilliseconds += milliseconds;
      progress.captureTimes[sequence] = milliseconds;
      std::optional<BrowserSourceFailure> sourceFailure;
      try {
        std::rethrow_exception(error);
      } catch (const BrowserSourceOperationFailure& failure) {
        sourceFailure = failure.failure();
      } catch (...) {
      }
      const std::string reason = sourceFailure ? sourceFailure->diagnosticCode + " " + sourceFailure->message
                                               : importFailureReason(error);
      // A timeout passes no duration to the estimator, since the elapsed time reflects the limit
      // and not the work. Other failures pass their measured time.
      state.reportEstimatedProgress(ImportProgressPhase::capturing, ++progress.completed, progress.progressTotal, item,
                                    isTimingTimeout(reason) ? std::nullopt : std::optional<double>(milliseconds),
                                    title, pending.tab.url);
      if (sourceFailure) {
        sourceFailures.markUnresponsive(*sourceFailure);
        outcomes.file(sequence, ChromeTabBatchOutcome::failure(pending.tab, *sourceFailure));
      } else {
        outcomes.file(sequence, ChromeTabBatchOutcome::processedOutcome(ChromeTabProcessingOutcome::failed(base, reason)));
      }
    }
  }
  // Reached only when the loop completes. The WeChat capture later overwrites this with the
  // running total, which includes the tabs' time.
  state.timings.captureMilliseconds = progress.captureMilliseconds;
  return true;
}

}  // namespace ls
