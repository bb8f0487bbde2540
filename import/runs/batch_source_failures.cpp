/*
 * Collects the source failures of one batch and decides which browser sources to stop reading.
 * Listing and marking are separate: record() lists a failure and writes its diagnostic, while only
 * markUnresponsive() makes a source's tabs skippable. resetUnresponsiveFromFailures() links the
 * two by rebuilding the marks from the list, so a failure recorded after it must be marked by its
 * own call.
 */
#include "import/runs/batch_source_failures.h"

#include <algorithm>

#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/runs/wechat_import_rules.h"

namespace ls {

BatchSourceFailures::BatchSourceFailures(Environment environment) : environment_(std::move(environment)) {}

void BatchSourceFailures::record(const BrowserSourceFailure& failure) {
  if (std::find(failures_.begin(), failures_.end(), failure) == failures_.end()) failures_.push_back(failure);
  // The failure is already listed by now; without persistence only the diagnostic is left out.
  if (!environment_.persistsArtifacts) return;
  const std::string key =
      failure.sourceAppName + "|" + failure.sourceBundleId + "|" + failure.diagnosticCode + "|" + failure.message;
  // The key is taken before the write, so a write that throws is not tried again when the same
  // failure comes back.
  if (!recordedKeys_.insert(key).second || !environment_.recordAttempt) return;
  // A failed source has no article address, so its bundle identifier takes that place and the
  // counts are zero.
  const ImportDiagnosticInput input(failure.sourceBundleId, resolveImportRoute(failure.sourceBundleId),
                                    CapturePath::unknown, ImportAttemptResult::sourceFailed,
                                    ImportEntryPoint::chromeExtension, ImportSanitizationMode::notApplicable,
                                    ImportImageCounts(0, 0, 0), 0, 0, {}, false, 0,
                                    failure.diagnosticCode + ": " + failure.message, false,
                                    environment_.now ? environment_.now() : Timestamp{});
  try {
    environment_.recordAttempt(makeImportDiagnosticEvent(input));
  } catch (...) {
    // The failure stays listed; only its diagnostic row is lost.
  }
}

void BatchSourceFailures::record(const std::vector<BrowserSourceFailure>& failures) {
  for (const auto& failure : failures) record(failure);
}

std::vector<BrowserSourceFailure> BatchSourceFailures::refreshed() {
  // Failures reported again by the capture source are absorbed by record(), so this can be called
  // repeatedly.
  if (environment_.currentBrowserSourceFailures) record(environment_.currentBrowserSourceFailures());
  return mergedSourceFailures(failures_);
}

void BatchSourceFailures::markUnresponsive(const BrowserSourceFailure& failure) {
  // Failures with other codes leave the source readable.
  if (failure.diagnosticCode == ChromeCaptureError::watchdogTimeoutDiagnosticCode ||
      failure.diagnosticCode == ChromeCaptureError::sourceWallClockExceededDiagnosticCode ||
      failure.diagnosticCode == ChromeExtensionCapture::unavailableDiagnosticCode) {
    // By identifier: the extension's source is named after whichever browser it runs in.
    unresponsive_.insert(failure.sourceBundleId);
  }
}

void BatchSourceFailures::resetUnresponsiveFromFailures() {
  unresponsive_.clear();
  for (const auto& failure : failures_) markUnresponsive(failure);
}

bool BatchSourceFailures::isTabFromUnresponsiveSource(const ChromeCaptureTabSnapshot& tab) const {
  if (unresponsive_.empty() || !environment_.browserSource) return false;
  const auto source = environment_.browserSource(tab.windowId);
  // A window whose source cannot be determined counts as responsive, so its tab is still read.
  return source && unresponsive_.contains(source->bundleId);
}

}  // namespace ls
