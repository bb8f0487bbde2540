/*
 * Appends import attempts to their table and reads them back as full records, as reduced
 * diagnostic events or as statistics. record binds the values in the column order of the insert
 * text; the read methods fetch rows through the shared writer and turn them into objects by column
 * alias after the database access has ended. The row readers are lenient about content: NULL,
 * unknown raw texts, negative counts and unreadable times become defaults instead of errors.
 * domainStats and failurePatternSummary load the whole table on each call and compute in memory.
 */
#include "core/importing/import_attempt_store.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/db/row.h"
#include "core/importing/import_domain.h"

namespace ls {
namespace {

// The 21 columns, the 21 placeholders and the arguments built in record must stay in the same
// order, since values are bound by position. The id is not listed, so the database assigns it.
constexpr std::string_view kInsert =
    "INSERT INTO import_attempts (\n"
    "    domain, source_url, source_kind, capture_path, result,\n"
    "    entry_point, sanitization_mode,\n"
    "    image_discovered_count, image_materialized_count, image_retained_count,\n"
    "    content_byte_count, duration_ms, failure_code,\n"
    "    warnings, used_fallback, content_length, content_length_bucket,\n"
    "    extractor, failure_reason, is_functional_surface, occurred_at\n"
    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The id settles the order of attempts with the same time: the higher id comes first.
constexpr std::string_view kNewestFirst = " ORDER BY occurred_at DESC, id DESC";

// The aliases are the names eventFrom reads; renaming one here alone makes that read fail, as a
// missing column is an error.
constexpr std::string_view kRecentEvents =
    "SELECT domain, source_kind AS sourceKind, result,\n"
    "       entry_point AS entryPoint, sanitization_mode AS sanitizationMode,\n"
    "       image_discovered_count AS imageDiscoveredCount,\n"
    "       image_materialized_count AS imageMaterializedCount,\n"
    "       image_retained_count AS imageRetainedCount,\n"
    "       content_byte_count AS contentByteCount,\n"
    "       duration_ms AS durationMilliseconds,\n"
    "       failure_code AS failureCode, occurred_at AS occurredAt\n"
    "FROM import_attempts\n"
    "ORDER BY occurred_at DESC, id DESC\n"
    "LIMIT ?";

// The text is joined on first use and then kept; initialising a local static is thread-safe, so
// calls from several threads may share it.
const std::string& allQuery() {
  static const std::string query = std::string(ImportAttemptStore::selectColumns) + std::string(kNewestFirst);
  return query;
}

const std::string& byDomainQuery() {
  static const std::string query =
      std::string(ImportAttemptStore::selectColumns) + "\nWHERE domain = ?\nORDER BY occurred_at DESC, id DESC";
  return query;
}

// Every column is NOT NULL with a default, so a NULL can only come from a foreign writer; it
// reads as that default. A missing column or a value of another kind stays an error.
std::string textOf(const Row& row, std::string_view column, std::string_view fallback = {}) {
  auto value = row.get<std::optional<std::string>>(column);
  return value ? std::move(*value) : std::string(fallback);
}

std::int64_t integerOf(const Row& row, std::string_view column) {
  return row.get<std::optional<std::int64_t>>(column).value_or(0);
}

std::int64_t countOf(const Row& row, std::string_view column) { return std::max<std::int64_t>(integerOf(row, column), 0); }

double durationOf(const Row& row, std::string_view column) {
  const double value = row.get<std::optional<double>>(column).value_or(0);
  // NaN needs its own test because NaN < 0 is false.
  return std::isnan(value) || value < 0 ? 0 : value;
}

// A raw text that names no case gives the fallback instead of an error, so a row with an
// unfamiliar value can still be listed.
template <class E>
E enumOf(const Row& row, std::string_view column, E fallback) {
  return fromRaw<E>(textOf(row, column)).value_or(fallback);
}

ImportImageCounts imageCountsOf(const Row& row) {
  return ImportImageCounts(countOf(row, "imageDiscoveredCount"), countOf(row, "imageMaterializedCount"),
                           countOf(row, "imageRetainedCount"));
}

// An empty failure_code means none; an unknown one too.
std::optional<ImportFailureCode> failureCodeOf(const Row& row) {
  return fromRaw<ImportFailureCode>(textOf(row, "failureCode"));
}

Timestamp occurredAtOf(const Row& row) {
  return parseTimestamp(textOf(row, "occurredAt")).value_or(Timestamp{});
}

ImportAttempt attemptFrom(const Row& row) {
  ImportAttempt attempt;
  attempt.id = integerOf(row, "id");
  attempt.domain = textOf(row, "domain");
  attempt.sourceUrl = textOf(row, "sourceUrl");
  attempt.sourceKind = enumOf(row, "sourceKind", ImportSourceKind::normalWeb);
  attempt.capturePath = enumOf(row, "capturePath", CapturePath::unknown);
  // An unreadable result counts as failed here, although a default ImportAttempt starts as
  // skipped.
  attempt.result = enumOf(row, "result", ImportAttemptResult::failed);
  attempt.entryPoint = enumOf(row, "entryPoint", ImportEntryPoint::unknown);
  attempt.sanitizationMode = enumOf(row, "sanitizationMode", ImportSanitizationMode::notApplicable);
  attempt.imageCounts = imageCountsOf(row);
  attempt.contentByteCount = countOf(row, "contentByteCount");
  attempt.durationMilliseconds = durationOf(row, "durationMilliseconds");
  attempt.failureCode = failureCodeOf(row);
  attempt.warnings = decodeImportWarnings(textOf(row, "warnings", "[]"));
  attempt.usedFallback = integerOf(row, "usedFallback") != 0;
  // Not clamped, unlike the byte count: a stored -5 comes back as -5. It must be read before the
  // bucket, whose replacement is computed from it.
  attempt.contentLength = integerOf(row, "contentLength");
  attempt.contentLengthBucket = fromRaw<ImportContentLengthBucket>(textOf(row, "contentLengthBucket"))
                                    .value_or(importContentLengthBucket(attempt.contentLength));
  attempt.extractor = textOf(row, "extractor");
  attempt.failureReason = textOf(row, "failureReason");
  attempt.isFunctionalSurface = integerOf(row, "isFunctionalSurface") != 0;
  attempt.occurredAt = occurredAtOf(row);
  return attempt;
}

// The domain is sanitized on the way out, whatever form was stored.
ImportDiagnosticEvent eventFrom(const Row& row) {
  return ImportDiagnosticEvent(occurredAtOf(row), ImportDomain::sanitizeForDiagnostics(textOf(row, "domain")),
                               enumOf(row, "entryPoint", ImportEntryPoint::unknown),
                               enumOf(row, "sourceKind", ImportSourceKind::normalWeb),
                               enumOf(row, "result", ImportAttemptResult::failed), failureCodeOf(row),
                               enumOf(row, "sanitizationMode", ImportSanitizationMode::notApplicable),
                               imageCountsOf(row), countOf(row, "contentByteCount"),
                               durationOf(row, "durationMilliseconds"));
}

std::vector<ImportAttempt> attemptsFrom(const std::vector<Row>& rows) {
  std::vector<ImportAttempt> attempts;
  attempts.reserve(rows.size());
  for (const Row& row : rows) attempts.push_back(attemptFrom(row));
  return attempts;
}

}  // namespace

ImportAttemptStore::ImportAttemptStore(std::shared_ptr<DatabaseWriter> dbWriter) : dbWriter_(std::move(dbWriter)) {}

ImportAttempt ImportAttemptStore::record(const ImportAttempt& attempt) const {
  // The values are prepared before the write transaction opens, so encoding the warnings takes no
  // time inside it. A missing failure code is bound as an empty text, because the column is NOT
  // NULL and failureCodeOf reads the empty text as none. Flags are bound as 1 or 0.
  StatementArguments arguments(std::vector<DatabaseValue>{
      attempt.domain,
      attempt.sourceUrl,
      toRaw(attempt.sourceKind),
      toRaw(attempt.capturePath),
      toRaw(attempt.result),
      toRaw(attempt.entryPoint),
      toRaw(attempt.sanitizationMode),
      attempt.imageCounts.discovered(),
      attempt.imageCounts.materialized(),
      attempt.imageCounts.retained(),
      attempt.contentByteCount,
      attempt.durationMilliseconds,
      attempt.failureCode ? toRaw(*attempt.failureCode) : std::string_view(),
      encodeImportWarnings(attempt.warnings),
      attempt.usedFallback ? 1 : 0,
      attempt.contentLength,
      toRaw(attempt.contentLengthBucket),
      attempt.extractor,
      attempt.failureReason,
      attempt.isFunctionalSurface ? 1 : 0,
      lsIso(attempt.occurredAt),
  });
  ImportAttempt stored = attempt;
  // The row id is fetched inside the same write as the insert; after it, another insert could have
  // changed the last id.
  stored.id = dbWriter_->write([&](Connection& db) {
    db.execute(kInsert, arguments);
    return db.lastInsertedRowID();
  });
  return stored;
}

std::vector<ImportAttempt> ImportAttemptStore::all() const {
  return attemptsFrom(dbWriter_->read([](Connection& db) { return db.fetchAll(allQuery()); }));
}

std::vector<ImportAttempt> ImportAttemptStore::attempts(std::string_view domain) const {
  return attemptsFrom(dbWriter_->read([&](Connection& db) { return db.fetchAll(byDomainQuery(), {domain}); }));
}

std::vector<ImportDiagnosticEvent> ImportAttemptStore::recentDiagnosticEvents(std::int64_t limit) const {
  if (limit < 1) return {};
  // A limit of 500 becomes 50, and 10 stays 10. As smaller values returned above, the query is
  // never given zero or a negative limit.
  const std::int64_t capped = std::min(limit, maximumRecentDiagnosticEvents);
  const auto rows = dbWriter_->read([&](Connection& db) { return db.fetchAll(kRecentEvents, {capped}); });
  std::vector<ImportDiagnosticEvent> events;
  events.reserve(rows.size());
  for (const Row& row : rows) events.push_back(eventFrom(row));
  return events;
}

std::vector<DomainCaptureStat> ImportAttemptStore::domainStats() const { return domainCaptureStats(all()); }

ImportDiagnosticsSummary ImportAttemptStore::failurePatternSummary(std::int64_t withinLastDays, Timestamp now,
                                                                   std::string_view timeZoneId) const {
  const auto attempts = all();
  // The time window is passed on, not put into the query: attempts of any age are loaded, and the
  // choice by days is left to failurePatterns.
  return ImportDiagnosticsSummaryQuery::failurePatterns(attempts, withinLastDays, now, timeZoneId);
}

}  // namespace ls
