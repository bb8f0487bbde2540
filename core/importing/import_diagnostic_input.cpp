/*
 * Turns a driver's report on one item into an attempt record through dependent steps: the result
 * is remapped, a reason is chosen with that result as the last resort, and both go into the
 * failure classification. A skip takes the same path, after its report is rewritten as an ordinary
 * one with the result fixed to skipped and its reason completed. The helpers and both builders
 * keep no state and only read the report they are given.
 */
#include "core/importing/import_diagnostic_input.h"

#include <algorithm>
#include <utility>

#include "core/importing/diagnostic_url_redaction.h"
#include "core/importing/import_domain.h"
#include "core/importing/import_failure_taxonomy.h"
#include "core/text/text.h"

namespace ls {
namespace {

bool hasBlockingWarning(const std::vector<ImportWarning>& warnings) {
  return std::any_of(warnings.begin(), warnings.end(), [](ImportWarning warning) { return isBlocking(warning); });
}

// The order of the checks decides the outcome. Skipped is settled first, so a skipped functional
// page stays skipped, whereas an ok result on such a page becomes a system diagnostic. Failed is
// remapped whatever the page or the warnings are.
ImportAttemptResult diagnosticResult(const ImportDiagnosticInput& input) {
  switch (input.result) {
    case ImportAttemptResult::skipped:
      return ImportAttemptResult::skipped;
    case ImportAttemptResult::failed:
      return ImportAttemptResult::systemDiagnostic;
    default:
      break;
  }
  if (input.isFunctionalSurface) return ImportAttemptResult::systemDiagnostic;
  // Blocking warnings matter only for a review: an ok result that carries one is returned
  // unchanged, as is a review with only non-blocking warnings.
  if (input.result == ImportAttemptResult::needsReview && hasBlockingWarning(input.warnings))
    return ImportAttemptResult::systemDiagnostic;
  return input.result;
}

// Picks the first text available: the trimmed reason, the first blocking warning, the first
// warning of any kind, then the result's own name. With a blank reason and a non-blocking warning
// listed before a blocking one, the blocking one is named. The result passed in must be the
// remapped one, or the last resort would name a result the record does not hold.
std::string normalizedDiagnosticReason(std::string_view reason, const std::vector<ImportWarning>& warnings,
                                       ImportAttemptResult result) {
  std::string trimmed = text::trimWhitespace(reason);
  if (!trimmed.empty()) return trimmed;
  auto blocking = std::find_if(warnings.begin(), warnings.end(), [](ImportWarning warning) { return isBlocking(warning); });
  if (blocking != warnings.end()) return std::string(toRaw(*blocking));
  if (!warnings.empty()) return std::string(toRaw(warnings.front()));
  return std::string(toRaw(result));
}

// Fills in a blank reason before adding the article id, so a blank reason with article 42 gives
// "skipped matched_article_id=42". Because the text is never empty, the later reason step cannot
// replace it with a warning.
std::string skipDiagnosticReason(std::string_view reason, std::optional<std::int64_t> matchedArticleId) {
  std::string text = text::trimWhitespace(reason);
  if (text.empty()) text = "skipped";
  if (matchedArticleId) text += " matched_article_id=" + std::to_string(*matchedArticleId);
  return text;
}

}  // namespace

// The parameters share the members' names; inside the initializers' parentheses the name means the
// parameter, so the moves empty the arguments and not the members. The content length is stored as
// passed, even when negative, unlike the byte count.
ImportDiagnosticInput::ImportDiagnosticInput(std::string sourceUrl, ImportRoute route, CapturePath capturePath,
                                             ImportAttemptResult result, ImportEntryPoint entryPoint,
                                             ImportSanitizationMode sanitizationMode, ImportImageCounts imageCounts,
                                             std::int64_t contentByteCount, double durationMilliseconds,
                                             std::vector<ImportWarning> warnings, bool usedFallback,
                                             std::int64_t contentLength, std::string failureReason,
                                             bool isFunctionalSurface, Timestamp occurredAt)
    : sourceUrl(std::move(sourceUrl)),
      route(route),
      capturePath(capturePath),
      result(result),
      entryPoint(entryPoint),
      sanitizationMode(sanitizationMode),
      imageCounts(imageCounts),
      contentByteCount(nonNegativeByteCount(contentByteCount)),
      durationMilliseconds(nonNegativeDuration(durationMilliseconds)),
      warnings(std::move(warnings)),
      usedFallback(usedFallback),
      contentLength(contentLength),
      failureReason(std::move(failureReason)),
      isFunctionalSurface(isFunctionalSurface),
      occurredAt(occurredAt) {}

ImportSkipDiagnosticInput::ImportSkipDiagnosticInput(std::string sourceUrl, ImportRoute route, CapturePath capturePath,
                                                     ImportEntryPoint entryPoint,
                                                     ImportSanitizationMode sanitizationMode,
                                                     ImportImageCounts imageCounts, std::int64_t contentByteCount,
                                                     double durationMilliseconds, std::string reason,
                                                     std::vector<ImportWarning> warnings, bool usedFallback,
                                                     std::int64_t contentLength,
                                                     std::optional<std::int64_t> matchedArticleId,
                                                     bool isFunctionalSurface, Timestamp occurredAt)
    : sourceUrl(std::move(sourceUrl)),
      route(route),
      capturePath(capturePath),
      entryPoint(entryPoint),
      sanitizationMode(sanitizationMode),
      imageCounts(imageCounts),
      contentByteCount(nonNegativeByteCount(contentByteCount)),
      durationMilliseconds(nonNegativeDuration(durationMilliseconds)),
      reason(std::move(reason)),
      warnings(std::move(warnings)),
      usedFallback(usedFallback),
      contentLength(contentLength),
      matchedArticleId(matchedArticleId),
      isFunctionalSurface(isFunctionalSurface),
      occurredAt(occurredAt) {}

// Delegates with an empty article id, so the clamping stays in one constructor. The two overloads
// differ by that single argument, which sits just before the functional page flag.
ImportSkipDiagnosticInput::ImportSkipDiagnosticInput(std::string sourceUrl, ImportRoute route, CapturePath capturePath,
                                                     ImportEntryPoint entryPoint,
                                                     ImportSanitizationMode sanitizationMode,
                                                     ImportImageCounts imageCounts, std::int64_t contentByteCount,
                                                     double durationMilliseconds, std::string reason,
                                                     std::vector<ImportWarning> warnings, bool usedFallback,
                                                     std::int64_t contentLength, bool isFunctionalSurface,
                                                     Timestamp occurredAt)
    : ImportSkipDiagnosticInput(std::move(sourceUrl), route, capturePath, entryPoint, sanitizationMode, imageCounts,
                                contentByteCount, durationMilliseconds, std::move(reason), std::move(warnings),
                                usedFallback, contentLength, std::nullopt, isFunctionalSurface, occurredAt) {}

// Reads the report's fields as they are now, so a byte count assigned after construction is passed
// on without the clamping done by the input's constructor.
ImportAttempt makeImportDiagnosticEvent(const ImportDiagnosticInput& input) {
  const ImportAttemptResult result = diagnosticResult(input);
  std::string reason = normalizedDiagnosticReason(input.failureReason, input.warnings, result);
  // Classification has to come before the record is built, because the reason is moved into the
  // record there. It sees the remapped result and the completed reason, not the raw ones from the
  // report.
  const auto failureCode = ImportFailureTaxonomy::classify(result, reason, input.warnings);
  return ImportAttempt(0, ImportDomain::normalize(input.sourceUrl),
                       redactedDiagnosticUrl(input.sourceUrl, input.isFunctionalSurface), input.route.sourceKind,
                       input.capturePath, result, input.entryPoint, input.sanitizationMode, input.imageCounts,
                       input.contentByteCount, input.durationMilliseconds, failureCode, input.warnings,
                       input.usedFallback, input.contentLength, importContentLengthBucket(input.contentLength),
                       std::string(toRaw(input.route.domStrategy)), std::move(reason), input.isFunctionalSurface,
                       input.occurredAt);
}

ImportAttempt makeImportSkipDiagnosticEvent(const ImportSkipDiagnosticInput& input) {
  // Going through the input's constructor clamps the byte count and duration again, which also
  // covers negative values assigned to the skip report after it was built. The warnings are still
  // handed on to the classification and the record.
  return makeImportDiagnosticEvent(ImportDiagnosticInput(
      input.sourceUrl, input.route, input.capturePath, ImportAttemptResult::skipped, input.entryPoint,
      input.sanitizationMode, input.imageCounts, input.contentByteCount, input.durationMilliseconds, input.warnings,
      input.usedFallback, input.contentLength, skipDiagnosticReason(input.reason, input.matchedArticleId),
      input.isFunctionalSurface, input.occurredAt));
}

}  // namespace ls
