/*
 * Decides whether re-imported content may replace a stored article by measuring both sides afresh.
 * Each side's HTML is reduced to a readable character count and its quality is recomputed through
 * the gate; the results go into one metrics record, which a rejection carries along for its
 * diagnostic line.
 */
#include "core/storage/content_upgrade_check.h"

#include "core/importing/readable_body_text.h"
#include "core/storage/stored_quality_assessment.h"

namespace ls {

namespace {

// Ignores the qualityStatus the side carries, so both sides are judged by the same current rules
// and not by an older verdict.
ImportQualityStatus recomputedQuality(const ContentUpgradeCandidate& side,
                                      const ImportQualityGate& gate) {
  if (!gate) return qualityStatusForWarnings(side.importWarnings);
  try {
    return qualityStatusForWarnings(
        assessStoredImportQuality(gate, side.text, side.html, side.sourceUrl, side.importWarnings));
  } catch (...) {
    // The gate never fails; should one ever throw, judge by the warnings rather than fail an import.
    return qualityStatusForWarnings(side.importWarnings);
  }
}

}  // namespace

std::string_view toRaw(ContentUpgradeRejectionReason reason) {
  switch (reason) {
    case ContentUpgradeRejectionReason::readableBodyTooShort: return "readable_body_too_short";
    case ContentUpgradeRejectionReason::qualityDowngrade: return "quality_downgrade";
  }
  // Reached only with a value outside the enum; the switch has no default, so compilers can warn
  // when a new reason is not handled.
  return {};
}

std::string ContentUpgradeRejection::diagnosticReason() const {
  std::string out = "content_upgrade_rejected_";
  out += toRaw(reason);
  out += ": old_readable=" + std::to_string(metrics.oldReadableCharacters);
  out += " new_readable=" + std::to_string(metrics.newReadableCharacters);
  out += " required=" + std::to_string(metrics.minimumNewReadableCharacters);
  out += " old_quality=";
  out += toRaw(metrics.oldQualityStatus);
  out += " new_quality=";
  out += toRaw(metrics.newQualityStatus);
  return out;
}

std::int64_t readableBodyCharacterCount(std::string_view html) {
  return compactCharacterCount(htmlArticleBodyText(html));
}

ContentUpgradeDecision contentUpgradeCheck(const ContentUpgradeCandidate& old,
                                           const ContentUpgradeCandidate& updated,
                                           const ImportQualityGate& gate) {
  ContentUpgradeMetrics metrics;
  metrics.oldReadableCharacters = readableBodyCharacterCount(old.html);
  metrics.newReadableCharacters = readableBodyCharacterCount(updated.html);
  // Adding 99 before the integer division rounds up: 901 old characters give 72179 / 100 = 721,
  // where 80 % is 720.8. An old body of 0 requires 0, so the length test then passes for any new
  // content.
  metrics.minimumNewReadableCharacters = (metrics.oldReadableCharacters * 80 + 99) / 100;
  metrics.oldQualityStatus = recomputedQuality(old, gate);
  metrics.newQualityStatus = recomputedQuality(updated, gate);

  // Quality is tested first, so content that is both worse and too short is reported as a
  // downgrade. An old side that already needs review can never be downgraded.
  if (metrics.oldQualityStatus == ImportQualityStatus::ok &&
      metrics.newQualityStatus == ImportQualityStatus::needsReview)
    return ContentUpgradeDecision::reject({ContentUpgradeRejectionReason::qualityDowngrade, metrics});
  if (metrics.newReadableCharacters < metrics.minimumNewReadableCharacters)
    return ContentUpgradeDecision::reject(
        {ContentUpgradeRejectionReason::readableBodyTooShort, metrics});
  return ContentUpgradeDecision::accept();
}

ContentUpgradeDecision contentUpgradeCheck(const ContentUpgradeCandidate& old,
                                           const ContentUpgradeCandidate& updated) {
  // Built on the first call and reused, which saves wrapping the function again for each check.
  static const ImportQualityGate gate = &assessImportQuality;
  return contentUpgradeCheck(old, updated, gate);
}

}  // namespace ls
