#pragma once

// The one owner of the table import_attempts: it appends one row per import try, reads the rows
// back, gives the privacy-reduced recent events of the diagnostic report and computes the
// per-domain statistics and failure patterns of the diagnostics panel. Rows are never updated or
// deleted.
//
// Holds only the database's writer (DezavIdazirod::dbWriter()); it has no state of its own and
// may be used from any thread. Every operation is one database access (record one write
// transaction, the others one read) and throws the database's errors unchanged.

#include <concepts>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/importing/domain_capture_stat.h"
#include "core/importing/import_attempt.h"
#include "core/importing/import_diagnostic_event.h"
#include "core/importing/import_diagnostics_summary.h"
#include "core/time/timestamp.h"

namespace ls {

class DatabaseWriter;

class ImportAttemptStore {
 public:
  // The shared head of every attempt query; columns read by the field names.
  static constexpr std::string_view selectColumns =
      "SELECT id, domain, source_url AS sourceUrl, source_kind AS sourceKind,\n"
      "       capture_path AS capturePath, result, warnings, used_fallback AS usedFallback,\n"
      "       entry_point AS entryPoint, sanitization_mode AS sanitizationMode,\n"
      "       image_discovered_count AS imageDiscoveredCount,\n"
      "       image_materialized_count AS imageMaterializedCount,\n"
      "       image_retained_count AS imageRetainedCount,\n"
      "       content_byte_count AS contentByteCount,\n"
      "       duration_ms AS durationMilliseconds, failure_code AS failureCode,\n"
      "       content_length AS contentLength, content_length_bucket AS contentLengthBucket,\n"
      "       extractor, failure_reason AS failureReason,\n"
      "       is_functional_surface AS isFunctionalSurface, occurred_at AS occurredAt\n"
      "FROM import_attempts";

  // The diagnostic report never shows more events than this.
  static constexpr std::int64_t maximumRecentDiagnosticEvents = 50;

  explicit ImportAttemptStore(std::shared_ptr<DatabaseWriter> dbWriter);
  // Over the application's database (a DezavIdazirod), keeping only its writer.
  template <class Database>
    requires requires(const Database& database) {
      { database.dbWriter() } -> std::convertible_to<std::shared_ptr<DatabaseWriter>>;
    }
  explicit ImportAttemptStore(const Database& database) : ImportAttemptStore(database.dbWriter()) {}

  // Inserts the attempt as it is (the builder has already clamped) and returns it with the new row
  // id; the id it carries is ignored.
  ImportAttempt record(const ImportAttempt& attempt) const;
  // Newest first (occurred_at, then row id, descending).
  std::vector<ImportAttempt> all() const;
  std::vector<ImportAttempt> attempts(std::string_view domain) const;
  // At most min(limit, 50) of the newest attempts, without URL, reason, warnings or extractor,
  // the domain passed through ImportDomain::sanitizeForDiagnostics. A limit below 1 reads nothing.
  std::vector<ImportDiagnosticEvent> recentDiagnosticEvents(std::int64_t limit) const;
  // One entry per stored domain: most attempts first, equal totals by domain.
  std::vector<DomainCaptureStat> domainStats() const;
  // ImportDiagnosticsSummaryQuery::failurePatterns over every stored attempt.
  ImportDiagnosticsSummary failurePatternSummary(std::int64_t withinLastDays, Timestamp now,
                                                 std::string_view timeZoneId = {}) const;

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
};

}  // namespace ls
