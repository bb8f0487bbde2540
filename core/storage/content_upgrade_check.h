#pragma once

// Whether re-imported content may replace what the library holds: a shorter or lower-quality
// capture must not overwrite a good stored article. Readable characters are the white-space-free
// scalars of the readable body text of each side's HTML (the library's one readable measure); the
// new side must keep at least 80 % of the old side's (rounded up), and its quality, recomputed
// through the gate, must not fall from ok to needs_review.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"
#include "core/storage/import_quality_gate.h"

namespace ls {

// One side of the comparison. The stored side is filled from an Article (content, contentHtml,
// sourceUrl, qualityStatus, importWarnings), the new side from the re-import.
struct ContentUpgradeCandidate {
  std::string text;  // readable plain text
  std::string html;  // cleaned HTML
  std::string sourceUrl;
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  std::vector<ImportWarning> importWarnings;

  friend bool operator==(const ContentUpgradeCandidate&, const ContentUpgradeCandidate&) = default;
};

enum class ContentUpgradeRejectionReason { readableBodyTooShort, qualityDowngrade };

// "readable_body_too_short", "quality_downgrade".
std::string_view toRaw(ContentUpgradeRejectionReason reason);

struct ContentUpgradeMetrics {
  std::int64_t oldReadableCharacters = 0;
  std::int64_t newReadableCharacters = 0;
  std::int64_t minimumNewReadableCharacters = 0;
  ImportQualityStatus oldQualityStatus = ImportQualityStatus::ok;
  ImportQualityStatus newQualityStatus = ImportQualityStatus::ok;

  friend bool operator==(const ContentUpgradeMetrics&, const ContentUpgradeMetrics&) = default;
};

struct ContentUpgradeRejection {
  ContentUpgradeRejectionReason reason = ContentUpgradeRejectionReason::readableBodyTooShort;
  ContentUpgradeMetrics metrics;

  // One line for diagnostics, for example "content_upgrade_rejected_quality_downgrade:
  // old_readable=900 new_readable=950 required=720 old_quality=ok new_quality=needs_review".
  std::string diagnosticReason() const;

  friend bool operator==(const ContentUpgradeRejection&, const ContentUpgradeRejection&) = default;
};

// Accept, or reject with the reason.
class ContentUpgradeDecision {
 public:
  static ContentUpgradeDecision accept() { return ContentUpgradeDecision(std::nullopt); }
  static ContentUpgradeDecision reject(ContentUpgradeRejection rejection) {
    return ContentUpgradeDecision(std::move(rejection));
  }

  bool isAccepted() const noexcept { return !rejection_; }
  // Set exactly when rejected.
  const std::optional<ContentUpgradeRejection>& rejection() const noexcept { return rejection_; }

  friend bool operator==(const ContentUpgradeDecision&, const ContentUpgradeDecision&) = default;

 private:
  explicit ContentUpgradeDecision(std::optional<ContentUpgradeRejection> rejection)
      : rejection_(std::move(rejection)) {}
  std::optional<ContentUpgradeRejection> rejection_;
};

// The readable characters of cleaned HTML, as the check counts them.
std::int64_t readableBodyCharacterCount(std::string_view html);

// Pure; never throws. Each side's quality is recomputed through `gate` from its text, HTML, source
// URL and the fallback flag in its warnings (stored_quality_assessment.h); with an empty gate it
// is taken from the warnings the side carries.
ContentUpgradeDecision contentUpgradeCheck(const ContentUpgradeCandidate& old,
                                           const ContentUpgradeCandidate& updated,
                                           const ImportQualityGate& gate);
// The same through assessImportQuality.
ContentUpgradeDecision contentUpgradeCheck(const ContentUpgradeCandidate& old,
                                           const ContentUpgradeCandidate& updated);

}  // namespace ls
