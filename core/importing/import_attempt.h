#pragma once

// One import try of the program, as one row of the table import_attempts: a browser tab, a link,
// a pasted page, a WeChat article, a failed browser source, or an item left out.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/importing/import_route.h"
#include "core/importing/import_sanitization.h"
#include "core/importing/import_vocabulary.h"
#include "core/records/article.h"
#include "core/records/json_coding.h"
#include "core/time/timestamp.h"

namespace ls {

// The initialisers' rules for sizes and durations: never below 0, and a NaN duration is 0.
inline std::int64_t nonNegativeByteCount(std::int64_t value) { return value < 0 ? 0 : value; }
inline double nonNegativeDuration(double milliseconds) {
  return std::isnan(milliseconds) || milliseconds < 0 ? 0 : milliseconds;
}

struct ImportAttempt {
  // Row id; 0 until the record is stored.
  std::int64_t id = 0;
  // Domain key of the try, normally ImportDomain::normalize of the source URL; may be empty.
  std::string domain;
  // The item's URL in its redacted diagnostic form.
  std::string sourceUrl;
  ImportSourceKind sourceKind = ImportSourceKind::normalWeb;
  CapturePath capturePath = CapturePath::unknown;
  ImportAttemptResult result = ImportAttemptResult::skipped;
  ImportEntryPoint entryPoint = ImportEntryPoint::unknown;
  ImportSanitizationMode sanitizationMode = ImportSanitizationMode::notApplicable;
  ImportImageCounts imageCounts;
  // Size of the captured content in UTF-8 bytes.
  std::int64_t contentByteCount = 0;
  double durationMilliseconds = 0;
  std::optional<ImportFailureCode> failureCode;
  // In the order given, repetitions kept.
  std::vector<ImportWarning> warnings;
  bool usedFallback = false;
  // Readable text length in characters; not clamped.
  std::int64_t contentLength = 0;
  ImportContentLengthBucket contentLengthBucket = ImportContentLengthBucket::zero;
  // Name of the extraction that produced the content; may be empty.
  std::string extractor;
  // Failure or skip reason; may be empty.
  std::string failureReason;
  // The URL is a functional page of a site (login, search, settings), not an article.
  bool isFunctionalSurface = false;
  Timestamp occurredAt{};

  ImportAttempt() = default;
  // Stores every value as given, except that the byte count and the duration are raised to 0
  // and a missing bucket is computed from contentLength. A given bucket is kept as it is.
  // Fields assigned later are stored unchanged.
  ImportAttempt(std::int64_t id, std::string domain, std::string sourceUrl, ImportSourceKind sourceKind,
                CapturePath capturePath, ImportAttemptResult result, ImportEntryPoint entryPoint,
                ImportSanitizationMode sanitizationMode, ImportImageCounts imageCounts, std::int64_t contentByteCount,
                double durationMilliseconds, std::optional<ImportFailureCode> failureCode,
                std::vector<ImportWarning> warnings, bool usedFallback, std::int64_t contentLength,
                std::optional<ImportContentLengthBucket> contentLengthBucket, std::string extractor,
                std::string failureReason, bool isFunctionalSurface, Timestamp occurredAt);

  bool operator==(const ImportAttempt&) const = default;
};

// Keys are the field names; imageCounts nested; an absent failure code is left out (and may be
// missing or null when decoding). Decoding keeps values as they are and throws JsonError on a
// missing key, a wrong type or a raw text that names no case.
void to_json(Json& out, const ImportAttempt& attempt);
void from_json(const Json& in, ImportAttempt& attempt);

}  // namespace ls
