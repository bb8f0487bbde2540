#pragma once

// The part of an import attempt that may appear in the diagnostic report: no URL, title,
// warning, failure reason, extractor name or content length. Only the attempt store makes them,
// from stored rows, with the domain passed through ImportDomain::sanitizeForDiagnostics.

#include <cstdint>
#include <optional>
#include <string>

#include "core/importing/import_route.h"
#include "core/importing/import_sanitization.h"
#include "core/importing/import_vocabulary.h"
#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

class ImportDiagnosticEvent {
 public:
  ImportDiagnosticEvent() = default;
  // The byte count and the duration are raised to 0 (a NaN duration becomes 0).
  ImportDiagnosticEvent(Timestamp occurredAt, std::string domain, ImportEntryPoint entryPoint,
                        ImportSourceKind sourceKind, ImportAttemptResult result,
                        std::optional<ImportFailureCode> failureCode, ImportSanitizationMode sanitizationMode,
                        ImportImageCounts imageCounts, std::int64_t contentByteCount, double durationMilliseconds);

  Timestamp occurredAt() const { return occurredAt_; }
  const std::string& domain() const { return domain_; }
  ImportEntryPoint entryPoint() const { return entryPoint_; }
  ImportSourceKind sourceKind() const { return sourceKind_; }
  ImportAttemptResult result() const { return result_; }
  std::optional<ImportFailureCode> failureCode() const { return failureCode_; }
  ImportSanitizationMode sanitizationMode() const { return sanitizationMode_; }
  const ImportImageCounts& imageCounts() const { return imageCounts_; }
  std::int64_t contentByteCount() const { return contentByteCount_; }
  double durationMilliseconds() const { return durationMilliseconds_; }

  bool operator==(const ImportDiagnosticEvent&) const = default;

  // Keys are the field names; an absent failure code is left out. Decoding keeps values as they
  // are (no clamping) and throws JsonError on any flaw.
  friend void to_json(Json& out, const ImportDiagnosticEvent& event);
  friend void from_json(const Json& in, ImportDiagnosticEvent& event);

 private:
  Timestamp occurredAt_{};
  std::string domain_;
  ImportEntryPoint entryPoint_ = ImportEntryPoint::unknown;
  ImportSourceKind sourceKind_ = ImportSourceKind::normalWeb;
  ImportAttemptResult result_ = ImportAttemptResult::skipped;
  std::optional<ImportFailureCode> failureCode_;
  ImportSanitizationMode sanitizationMode_ = ImportSanitizationMode::notApplicable;
  ImportImageCounts imageCounts_;
  std::int64_t contentByteCount_ = 0;
  double durationMilliseconds_ = 0;
};

}  // namespace ls
