#pragma once

// The capture phase of a browser batch: reads each pending tab's rendered page, then runs each
// pending WeChat candidate through the WeChat pipeline, one item at a time, each bounded by the
// item watchdog. Unreadable tabs become outcomes at once (a skip for a source known to be
// unresponsive, a source failure, or a failed item); every finished item reports progress in
// the capturing phase.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/importing/import_domain.h"
#include "import/runs/batch_source_failures.h"
#include "import/runs/chrome_batch_candidates.h"
#include "import/runs/chrome_import_batch_state.h"
#include "import/runs/chrome_processing_pool.h"
#include "import/watchdog/import_item_watchdog.h"

namespace ls {

struct ChromeTabCaptureEnvironment {
  // The owner of the watchdogs' threads, the processing pool's too: stopping it stops the batch.
  std::shared_ptr<WorkerThreads> threads = std::make_shared<WorkerThreads>();
  // The in-tab script, loaded again for each tab; a throw fails that tab.
  std::function<std::string()> loadScript;
  // Reads one tab's rendered HTML (readTabHtml); throws, a BrowserSourceOperationFailure for a
  // whole-source failure. Runs on a worker thread and may be given up on.
  std::function<std::string(const ChromeCaptureTabSnapshot& tab, const std::string& script, std::stop_token stop)>
      readTabHtml;
  // The item watchdog's limit, read again for each item.
  std::function<double()> itemTimeout = [] { return ImportItemWatchdog::defaultItemTimeout; };
  ImportItemWatchdog::Sleep sleep = ImportItemWatchdog::defaultSleep;
  // Whether the capture source hands over percent-encoded page text. The extension bridge
  // decodes the in-tab script's answer itself, so its text is never decoded a second time.
  bool percentEncodedCapture = false;
};

// What the capture phase leaves for the processing pool and the in-order flush.
struct ChromeCaptureProgress {
  std::int64_t completed = 0;      // items finished in this phase
  std::int64_t progressTotal = 0;  // pending tabs plus pending WeChat candidates
  double captureMilliseconds = 0;  // tabs read or failed, and WeChat candidates
  std::map<std::int64_t, double> captureTimes;  // per tab sequence
  std::vector<CapturedChromeTabCandidate> capturedTabs;
};

// The text of a capture: percent-decoded when the capture source encodes and the text decodes
// cleanly, otherwise exactly as read.
std::string capturedHtmlText(std::string html, bool percentEncoded);

// Captures every pending tab in order, filing skips and failures in `outcomes` under their
// position. Returns false when the batch stopped being current (or `stop` was requested) before
// an item: the batch then ends as cancelled.
bool captureChromeTabs(ChromeImportBatchState& state, BatchSourceFailures& sourceFailures,
                       const ChromeTabCaptureEnvironment& environment,
                       InOrderOutcomeBuffer<ChromeTabBatchOutcome>& outcomes, ChromeCaptureProgress& progress,
                       std::stop_token stop = {});

template <class Outcome>
struct CapturedWeChatArticleCandidate {
  PendingWeChatArticleCandidate pending;
  std::optional<Outcome> outcome;  // absent when the watchdog fired
  double captureMilliseconds = 0;
};

// Runs each pending WeChat candidate through `importDraft` under the watchdog. Returns nothing
// when the batch stopped being current before a candidate, or the owner of the threads stopped.
template <class Outcome>
std::optional<std::vector<CapturedWeChatArticleCandidate<Outcome>>> captureWeChatCandidates(
    ChromeImportBatchState& state, const std::function<Outcome(const WeChatArticleCandidate&, std::stop_token)>& importDraft,
    const ChromeTabCaptureEnvironment& environment, ChromeCaptureProgress& progress, std::stop_token stop = {}) {
  std::vector<CapturedWeChatArticleCandidate<Outcome>> captured;
  for (const auto& pending : state.pendingWeChatCandidates) {
    if (stop.stop_requested() || environment.threads->stopRequested() || !state.isCurrent()) return std::nullopt;
    const auto start = state.monotonicNow();
    std::optional<Outcome> outcome;
    try {
      outcome = ImportItemWatchdog::race(
          *environment.threads, environment.itemTimeout(), environment.sleep, [] { return std::optional<Outcome>(); },
          {},
          [importDraft, candidate = pending.candidate](std::stop_token token) {
            return std::optional<Outcome>(importDraft(candidate, token));
          },
          stop);
    } catch (const CancellationError&) {
      if (environment.threads->stopRequested()) return std::nullopt;
      throw;
    }
    const double milliseconds = state.millisecondsSince(start);
    progress.captureMilliseconds += milliseconds;
    const std::string url = pending.candidate.redactedURL.string();
    const std::string title = pending.repairExisting ? pending.repairExisting->title : std::string("微信文章");
    const bool timedOut = !outcome.has_value();
    captured.push_back({pending, std::move(outcome), milliseconds});
    state.reportEstimatedProgress(ImportProgressPhase::capturing, ++progress.completed, progress.progressTotal,
                                  ImportWorkItem{"wechat", ImportDomain::normalize(url)},
                                  timedOut ? std::nullopt : std::optional<double>(milliseconds), title, url);
  }
  state.timings.captureMilliseconds = progress.captureMilliseconds;
  return captured;
}

}  // namespace ls
