#pragma once

// What an import driver reports about one item, and the two functions that turn the report into
// the attempt record that is stored: the URL redacted, the result remapped for diagnostics, a
// never-empty reason and a failure class for every result that is not a success.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/importing/import_attempt.h"
#include "core/importing/import_route.h"
#include "core/importing/import_sanitization.h"
#include "core/importing/import_vocabulary.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls {

// A try that ran: captured, extracted, assessed or failed.
struct ImportDiagnosticInput {
  // The URL as the caller had it, not yet redacted.
  std::string sourceUrl;
  ImportRoute route;
  CapturePath capturePath = CapturePath::unknown;
  ImportAttemptResult result = ImportAttemptResult::ok;
  ImportEntryPoint entryPoint = ImportEntryPoint::unknown;
  ImportSanitizationMode sanitizationMode = ImportSanitizationMode::notApplicable;
  ImportImageCounts imageCounts;
  std::int64_t contentByteCount = 0;
  double durationMilliseconds = 0;
  std::vector<ImportWarning> warnings;
  bool usedFallback = false;
  // Length of the captured article text as the caller measures it.
  std::int64_t contentLength = 0;
  std::string failureReason;
  bool isFunctionalSurface = false;
  Timestamp occurredAt{};

  ImportDiagnosticInput() = default;
  // Raises the byte count and the duration to 0; later assignments are stored unchanged.
  ImportDiagnosticInput(std::string sourceUrl, ImportRoute route, CapturePath capturePath, ImportAttemptResult result,
                        ImportEntryPoint entryPoint, ImportSanitizationMode sanitizationMode,
                        ImportImageCounts imageCounts, std::int64_t contentByteCount, double durationMilliseconds,
                        std::vector<ImportWarning> warnings, bool usedFallback, std::int64_t contentLength,
                        std::string failureReason, bool isFunctionalSurface, Timestamp occurredAt);
};

// An item left out before or instead of a capture: a duplicate, an unsupported link, a
// functional page.
struct ImportSkipDiagnosticInput {
  std::string sourceUrl;
  ImportRoute route;
  CapturePath capturePath = CapturePath::unknown;
  ImportEntryPoint entryPoint = ImportEntryPoint::unknown;
  ImportSanitizationMode sanitizationMode = ImportSanitizationMode::notApplicable;
  ImportImageCounts imageCounts;
  std::int64_t contentByteCount = 0;
  double durationMilliseconds = 0;
  // A skip-reason code such as "duplicate_in_queue", or free text; may be empty.
  std::string reason;
  std::vector<ImportWarning> warnings;
  bool usedFallback = false;
  std::int64_t contentLength = 0;
  // The stored article the item duplicates, when there is one.
  std::optional<std::int64_t> matchedArticleId;
  bool isFunctionalSurface = false;
  Timestamp occurredAt{};

  ImportSkipDiagnosticInput() = default;
  // Raises the byte count and the duration to 0; later assignments are stored unchanged.
  ImportSkipDiagnosticInput(std::string sourceUrl, ImportRoute route, CapturePath capturePath,
                            ImportEntryPoint entryPoint, ImportSanitizationMode sanitizationMode,
                            ImportImageCounts imageCounts, std::int64_t contentByteCount, double durationMilliseconds,
                            std::string reason, std::vector<ImportWarning> warnings, bool usedFallback,
                            std::int64_t contentLength, std::optional<std::int64_t> matchedArticleId,
                            bool isFunctionalSurface, Timestamp occurredAt);
  // Without a matched article.
  ImportSkipDiagnosticInput(std::string sourceUrl, ImportRoute route, CapturePath capturePath,
                            ImportEntryPoint entryPoint, ImportSanitizationMode sanitizationMode,
                            ImportImageCounts imageCounts, std::int64_t contentByteCount, double durationMilliseconds,
                            std::string reason, std::vector<ImportWarning> warnings, bool usedFallback,
                            std::int64_t contentLength, bool isFunctionalSurface, Timestamp occurredAt);
};

// The attempt record of a try (id 0 until stored). "failed", any result of a functional page and
// a review caused by a blocking warning are recorded as "system_diagnostic". Never fails.
ImportAttempt makeImportDiagnosticEvent(const ImportDiagnosticInput& input);
// The attempt record of a skipped item: result "skipped", no failure code, the skip reason
// (with " matched_article_id=<id>" when there is one). Never fails.
ImportAttempt makeImportSkipDiagnosticEvent(const ImportSkipDiagnosticInput& input);

}  // namespace ls
