/*
 * Turns the images that stayed remote into what the import records about them: a warning on the
 * article's quality assessment, and one import attempt for a group of failures. The functions
 * store nothing themselves; they return new values and leave their inputs unchanged.
 */
#include "import/images/article_image_localization.h"

#include <algorithm>

#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/storage/import_quality_gate.h"
#include "core/storage/stored_quality_assessment.h"
#include "core/time/clock.h"

namespace ls {

ImportQualityAssessment ArticleImageLocalizationReport::applyingFailures(
    const ImportQualityAssessment& assessment) const {
  if (failures.empty()) return assessment;
  std::vector<ImportWarning> warnings = assessment.importWarnings;
  warnings.push_back(ImportWarning::missingImages);
  ImportQualityAssessment result;
  // The warning was added without looking for an earlier one; the canonical form leaves it in the
  // list once.
  result.importWarnings = canonicalImportWarnings(warnings);
  // missingImages blocks, so this is always needsReview.
  result.qualityStatus = qualityStatusForWarnings(result.importWarnings);
  return result;
}

ImportAttempt makeArticleImageLocalizationDiagnosticEvent(const ArticleImageLocalizationFailure& failure,
                                                          ImportSourceKind sourceKind, CapturePath capturePath,
                                                          ImportEntryPoint entryPoint, Timestamp occurredAt) {
  const std::string link = failure.domain.empty() ? std::string() : "https://" + failure.domain;
  ImportDiagnosticInput input(link, resolveImportRoute(link), capturePath, ImportAttemptResult::failed, entryPoint,
                              ImportSanitizationMode::notApplicable,
                              ImportImageCounts(std::max<std::int64_t>(failure.occurrenceCount, 0), 0, 0), 0, 0,
                              {ImportWarning::missingImages}, false, 0, failure.diagnosticReason, false, occurredAt);
  ImportAttempt attempt = makeImportDiagnosticEvent(input);
  // The input above carries neither the given source kind nor the group's failure code, so both
  // are set on the finished event, replacing what it held.
  attempt.sourceKind = sourceKind;
  attempt.failureCode = failure.failureCode;
  return attempt;
}

ImportAttempt makeArticleImageLocalizationDiagnosticEvent(const ArticleImageLocalizationFailure& failure,
                                                          ImportSourceKind sourceKind, CapturePath capturePath,
                                                          ImportEntryPoint entryPoint) {
  return makeArticleImageLocalizationDiagnosticEvent(failure, sourceKind, capturePath, entryPoint,
                                                     SystemClock::shared()->now());
}

}  // namespace ls
