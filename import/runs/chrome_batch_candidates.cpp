/*
 * Builds the tagged values that carry a tab's result towards the code that applies it, and reads
 * them back by case. Each factory sets the kind together with the member that belongs to it. The
 * two accessors switch on the kind and dereference that member unchecked, so a value put together
 * without a factory must fill the member its kind names.
 */
#include "import/runs/chrome_batch_candidates.h"

#include "import/runs/batch_import_rules.h"

namespace ls {

ChromeTabProcessingOutcome ChromeTabProcessingOutcome::prepared(CapturedChromeTabCandidate candidate,
                                                                ArticleImportPreview preview) {
  return {Kind::prepared, std::move(candidate), std::move(preview), {}};
}

ChromeTabProcessingOutcome ChromeTabProcessingOutcome::failed(CapturedChromeTabCandidate candidate,
                                                              std::string reason) {
  return {Kind::failed, std::move(candidate), std::nullopt, std::move(reason)};
}

ChromeTabBatchOutcome ChromeTabBatchOutcome::skip(ChromeTabSkipOutcome outcome) {
  ChromeTabBatchOutcome result;
  result.kind = Kind::skip;
  result.skipOutcome = std::move(outcome);
  return result;
}

ChromeTabBatchOutcome ChromeTabBatchOutcome::processedOutcome(ChromeTabProcessingOutcome outcome) {
  ChromeTabBatchOutcome result;
  result.kind = Kind::processed;
  result.processed = std::move(outcome);
  return result;
}

ChromeTabBatchOutcome ChromeTabBatchOutcome::failure(ChromeCaptureTabSnapshot tab, BrowserSourceFailure failure) {
  ChromeTabBatchOutcome result;
  result.kind = Kind::sourceFailure;
  result.sourceFailureTab = std::move(tab);
  result.sourceFailure = std::move(failure);
  return result;
}

// The reference points into this outcome, so it must not be used after the outcome is moved from
// or destroyed.
const ChromeCaptureTabSnapshot& ChromeTabBatchOutcome::tab() const {
  switch (kind) {
    case Kind::skip: return skipOutcome->tab;
    case Kind::processed: return processed->candidate.tab;
    case Kind::sourceFailure: return sourceFailureTab;
  }
  return sourceFailureTab;
}

CapturePath ChromeTabBatchOutcome::timingCapturePath() const {
  switch (kind) {
    case Kind::skip: return skipOutcome->capturePath;
    // A processed tab carries no capture path of its own here, so the path is derived from the
    // route chosen during filtering.
    case Kind::processed: return processedTimingCapturePath(processed->candidate.route);
    case Kind::sourceFailure: return CapturePath::unknown;
  }
  return CapturePath::unknown;
}

}  // namespace ls
