#pragma once

// One browser batch import from start to end: enumerate the sources, choose the WeChat
// candidates, filter, capture one item at a time, process the captured tabs in the pool,
// apply the outcomes in tab order, then finish with the timing run and the result. The service
// object supplies the collaborators and the batch check; everything here runs on the calling
// thread except the pool's children and the watchdogs' workers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/importtiming/import_timing_hierarchy.h"
#include "import/capture/chrome_capturing.h"
#include "import/runs/chrome_capture_phase.h"
#include "import/runs/chrome_import_batch_state.h"
#include "import/runs/chrome_outcome_application.h"
#include "import/runs/chrome_processing_pool.h"
#include "import/runs/wechat_candidate_selection.h"

namespace ls {

struct ChromeBatchImportEnvironment {
  std::shared_ptr<ChromeCapturing> capture;
  // Library look-up, attempt and run stores, progress callback, batch check, clocks.
  ChromeImportBatchEnvironment batch;
  // Article creation and refresh, item timing samples; attempts go to the batch's recorder when
  // this has none.
  ChromeOutcomeEnvironment outcomes;
  // The timing profiles of the scanned items (model version 3); a throw gives the empty history.
  std::function<ImportTimingHierarchy(const std::vector<ImportWorkItem>&)> timingProfiles;
  WeChatCandidateSources weChatSources;
  // Waits for a running refresh of the decrypted WeChat databases; its failure, if any.
  std::function<std::optional<BrowserSourceFailure>()> waitForWeChatDbRefreshFailure;
  // Tab capture: the in-tab script loader, the item limit, the watchdog's timer.
  ChromeTabCaptureEnvironment tabCapture;
  // Turns a captured tab into its preview (processCapturedChromeTabCandidate).
  ChromeProcessingPool::Process process;
  std::int64_t maxConcurrentTasks = 4;
  // The WeChat steps, when the batch imports WeChat candidates: capture them after the tabs
  // (false when the batch stopped), and apply them after the pool (false when it stopped).
  std::function<bool(ChromeImportBatchState&, ChromeCaptureProgress&, std::stop_token)> captureWeChat;
  std::function<bool(ChromeImportBatchState&, std::stop_token)> applyWeChat;
};

// Returns the result (cancelled when the batch stopped being current or `stop` was requested);
// throws an enumeration error that is not a source failure, a library read error, or
// ChromeCaptureError::automationFailed when only blocking source failures happened.
ImportResult runChromeBatchImport(const ChromeBatchImportEnvironment& environment, const std::string& runID,
                                  std::stop_token stop = {});

}  // namespace ls
