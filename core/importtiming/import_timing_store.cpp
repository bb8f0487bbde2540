/*
 * Stores timing samples in two SQLite tables and turns them back into profiles and calibration
 * rows. Items and runs are tied together only by the run id: an item sample starts to count in
 * profiles once a run row with its id and the requested model version exists. Rows are read
 * through small helpers that look columns up by the aliases in the SELECT texts, so an alias and
 * its helper call change together. Times are bound as ISO text, and both the newest-first order
 * and the pruning cutoff compare that text.
 */
#include "core/importtiming/import_timing_store.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/db/row.h"
#include "core/importing/import_attempt.h"

namespace ls {
namespace {

// The id column is left out so that the database assigns it. Values are bound by position, in the
// order record lists them.
constexpr std::string_view kInsertItem =
    "INSERT INTO import_timing_items (\n"
    "    run_id, source_key, domain, capture_path, capture_ms, organize_ms, persistence_ms, outcome, occurred_at\n"
    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

constexpr std::string_view kInsertRun =
    "INSERT OR REPLACE INTO import_timing_runs (\n"
    "    run_id, model_version, source_key, scanned_count, candidate_count,\n"
    "    scanning_ms, filtering_ms, capturing_ms, organizing_ms, finalizing_ms,\n"
    "    total_ms, predicted_lower_ms, predicted_upper_ms, outcome, occurred_at\n"
    ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Items of runs recorded under one model version whose durations measured the work.
constexpr std::string_view kMeasuredItems =
    "SELECT i.id, i.run_id AS runID, i.source_key AS sourceKey, i.domain, i.capture_path AS capturePath,\n"
    "       i.capture_ms AS captureMs, i.organize_ms AS organizeMs, i.persistence_ms AS persistenceMs,\n"
    "       i.outcome, i.occurred_at AS occurredAt\n"
    "FROM import_timing_items i\n"
    "JOIN import_timing_runs r ON r.run_id = i.run_id\n"
    "WHERE r.model_version = ? AND i.outcome NOT IN ('timed_out', 'cancelled')";

// The id breaks ties between samples of the same time, so the limit cuts at a definite place.
constexpr std::string_view kItemOrder = "\nORDER BY i.occurred_at DESC, i.id DESC\nLIMIT ?";

// Ends in a newline so that a filter beginning with WHERE can be appended directly.
constexpr std::string_view kRunColumns =
    "SELECT run_id AS runID, model_version AS modelVersion, source_key AS sourceKey,\n"
    "       scanned_count AS scannedCount, candidate_count AS candidateCount,\n"
    "       scanning_ms AS scanningMs, filtering_ms AS filteringMs, capturing_ms AS capturingMs,\n"
    "       organizing_ms AS organizingMs, finalizing_ms AS finalizingMs, total_ms AS totalMs,\n"
    "       predicted_lower_ms AS predictedLowerMs, predicted_upper_ms AS predictedUpperMs,\n"
    "       outcome, occurred_at AS occurredAt\n"
    "FROM import_timing_runs\n";

// Failed and timed-out runs stay in; only cancelled ones are left out. kOrganizeSums repeats this
// condition, order and limit so that its sums belong to the same runs, and a change here has to be
// made there too.
constexpr std::string_view kProfileRunFilter =
    "WHERE model_version = ? AND outcome != 'cancelled'\n"
    "ORDER BY occurred_at DESC, rowid DESC\n"
    "LIMIT ?";

// Adds up items of every outcome, unlike kMeasuredItems. Two items with 200 + 50 and 300 + 50
// milliseconds give their run 600. A run without items yields no row.
constexpr std::string_view kOrganizeSums =
    "SELECT run_id AS runID, SUM(organize_ms + persistence_ms) AS organizeMs\n"
    "FROM import_timing_items\n"
    "WHERE run_id IN (\n"
    "    SELECT run_id FROM import_timing_runs\n"
    "    WHERE model_version = ? AND outcome != 'cancelled'\n"
    "    ORDER BY occurred_at DESC, rowid DESC\n"
    "    LIMIT ?\n"
    ")\n"
    "GROUP BY run_id";

// Cancelled runs are included here, in contrast to the profile filter.
constexpr std::string_view kCalibrationRunFilter =
    "WHERE model_version = ?\n"
    "ORDER BY occurred_at DESC, rowid DESC\n"
    "LIMIT ?";

constexpr std::string_view kStaleRunCount = "SELECT COUNT(*) FROM import_timing_runs WHERE model_version != ?";

// The comparison is strict, so a sample exactly at the cutoff stays.
constexpr std::string_view kPruneRuns = "DELETE FROM import_timing_runs WHERE occurred_at < ?";
constexpr std::string_view kPruneItems = "DELETE FROM import_timing_items WHERE occurred_at < ?";
// Ranks the samples of each domain from the newest, starting at 1, and deletes those ranked past
// the limit. The partition ignores the source, so sources that share a domain share its quota, and
// all samples with an empty domain form one group.
constexpr std::string_view kPruneItemsPerDomain =
    "DELETE FROM import_timing_items WHERE id IN (\n"
    "    SELECT id FROM (\n"
    "        SELECT id, ROW_NUMBER() OVER (PARTITION BY domain ORDER BY occurred_at DESC, id DESC) AS position\n"
    "        FROM import_timing_items\n"
    "    )\n"
    "    WHERE position > ?\n"
    ")";

// Each text is joined once, on first use. Filters are compared by content, and any filter other
// than the profile one selects the calibration query.
const std::string& runQuery(std::string_view filter) {
  static const std::string profile = std::string(kRunColumns) + std::string(kProfileRunFilter);
  static const std::string calibration = std::string(kRunColumns) + std::string(kCalibrationRunFilter);
  return filter == kProfileRunFilter ? profile : calibration;
}

// Placeholders are, in order, the model version, the source key and the limit; the domain query
// below takes the domain between the last two.
const std::string& itemsOfSourceQuery() {
  static const std::string query = std::string(kMeasuredItems) + " AND i.source_key = ?" + std::string(kItemOrder);
  return query;
}

const std::string& itemsOfDomainQuery() {
  // The unary plus keeps the planner on the domain index; the source index would read every
  // sample of the source for each domain.
  static const std::string query =
      std::string(kMeasuredItems) + " AND +i.source_key = ? AND i.domain = ?" + std::string(kItemOrder);
  return query;
}

// Columns are NOT NULL, so NULL comes only from a foreign writer; it reads as the neutral value.
std::string textOf(const Row& row, std::string_view column) {
  return row.get<std::optional<std::string>>(column).value_or(std::string());
}

std::int64_t integerOf(const Row& row, std::string_view column) {
  return row.get<std::optional<std::int64_t>>(column).value_or(0);
}

double millisecondsOf(const Row& row, std::string_view column) {
  return row.get<std::optional<double>>(column).value_or(0);
}

// An unknown text reads as failed, which counts as a measured outcome, so such a row still
// contributes its durations.
ImportTimingOutcome outcomeOf(const Row& row) {
  return fromRaw<ImportTimingOutcome>(textOf(row, "outcome")).value_or(ImportTimingOutcome::failed);
}

Timestamp occurredAtOf(const Row& row) { return parseTimestamp(textOf(row, "occurredAt")).value_or(Timestamp{}); }

// Goes through the clamping constructor, so a negative duration in the table reads as 0.
ImportTimingItemSample itemFrom(const Row& row) {
  return ImportTimingItemSample(integerOf(row, "id"), textOf(row, "runID"), textOf(row, "sourceKey"),
                                textOf(row, "domain"),
                                fromRaw<CapturePath>(textOf(row, "capturePath")).value_or(CapturePath::unknown),
                                millisecondsOf(row, "captureMs"), millisecondsOf(row, "organizeMs"),
                                millisecondsOf(row, "persistenceMs"), outcomeOf(row), occurredAtOf(row));
}

// All five phases are entered even when their column is 0, so a run read back can differ under ==
// from the recorded one that lacked a phase.
ImportTimingRunSample runFrom(const Row& row) {
  std::map<ImportProgressPhase, double> phases = {
      {ImportProgressPhase::scanning, millisecondsOf(row, "scanningMs")},
      {ImportProgressPhase::filtering, millisecondsOf(row, "filteringMs")},
      {ImportProgressPhase::capturing, millisecondsOf(row, "capturingMs")},
      {ImportProgressPhase::organizing, millisecondsOf(row, "organizingMs")},
      {ImportProgressPhase::finalizing, millisecondsOf(row, "finalizingMs")},
  };
  return ImportTimingRunSample(textOf(row, "runID"), integerOf(row, "modelVersion"), textOf(row, "sourceKey"),
                               integerOf(row, "scannedCount"), integerOf(row, "candidateCount"), std::move(phases),
                               millisecondsOf(row, "totalMs"), millisecondsOf(row, "predictedLowerMs"),
                               millisecondsOf(row, "predictedUpperMs"), outcomeOf(row), occurredAtOf(row));
}

}  // namespace

ImportTimingStore::ImportTimingStore(std::shared_ptr<DatabaseWriter> dbWriter) : dbWriter_(std::move(dbWriter)) {}

ImportTimingHierarchy ImportTimingStore::profiles(std::span<const ImportWorkItem> items, std::int64_t modelVersion) const {
  // The sets drop repeats, so each source and each distinct item is queried once. With no items,
  // only the run queries are made.
  const std::set<ImportWorkItem> domains(items.begin(), items.end());
  std::set<std::string> sources;
  for (const ImportWorkItem& item : items) sources.insert(item.sourceKey);

  std::vector<ImportTimingItemSample> itemSamples;
  std::vector<ImportTimingRunSample> runSamples;
  std::map<std::string, double> organizeSums;
  dbWriter_->read([&](Connection& db) {
    // A source's newest samples, plus each domain's own newest ones, which a busy source might
    // otherwise crowd out.
    std::set<std::int64_t> seen;
    // The source and domain queries overlap, and a row counted twice would inflate the sample
    // count that sets the blending weight. If a source has 600 samples and the 20 of one domain
    // are all older than its newest 500, the result is 520 samples.
    const auto collect = [&](const std::vector<Row>& rows) {
      for (const Row& row : rows) {
        if (seen.insert(integerOf(row, "id")).second) itemSamples.push_back(itemFrom(row));
      }
    };
    for (const std::string& source : sources) {
      collect(db.fetchAll(itemsOfSourceQuery(), {modelVersion, source, maximumItemSamplesPerSource}));
    }
    for (const ImportWorkItem& item : domains) {
      collect(db.fetchAll(itemsOfDomainQuery(), {modelVersion, item.sourceKey, item.domain, maximumItemSamplesPerDomain}));
    }
    for (const Row& row : db.fetchAll(runQuery(kProfileRunFilter), {modelVersion, maximumProfileRuns})) {
      runSamples.push_back(runFrom(row));
    }
    // Runs without items get no entry in the map.
    for (const Row& row : db.fetchAll(kOrganizeSums, {modelVersion, maximumProfileRuns})) {
      organizeSums[textOf(row, "runID")] = millisecondsOf(row, "organizeMs");
    }
  });
  return ImportTimingHierarchy::fromSamples(itemSamples, runSamples, organizeSums);
}

ImportTimingItemSample ImportTimingStore::record(const ImportTimingItemSample& item) const {
  // Fields assigned after construction skip its clamping; a NaN would be bound as NULL.
  StatementArguments arguments(std::vector<DatabaseValue>{
      item.runID,
      item.sourceKey,
      item.domain,
      toRaw(item.capturePath),
      nonNegativeDuration(item.captureMilliseconds),
      nonNegativeDuration(item.organizeMilliseconds),
      nonNegativeDuration(item.persistenceMilliseconds),
      toRaw(item.outcome),
      lsIso(item.occurredAt),
  });
  ImportTimingItemSample stored = item;
  // The row id is read inside the same write as the insert, because a later insert on the
  // connection would change it.
  stored.id = dbWriter_->write([&](Connection& db) {
    db.execute(kInsertItem, arguments);
    return db.lastInsertedRowID();
  });
  return stored;
}

void ImportTimingStore::record(const ImportTimingRunSample& run) const {
  // Rebuilt through the initialiser so that fields assigned afterwards are clamped the same way.
  const ImportTimingRunSample clamped(run.runID, run.modelVersion, run.sourceKey, run.scannedCount, run.candidateCount,
                                      run.phaseMilliseconds, run.totalMilliseconds, run.predictedLowerMilliseconds,
                                      run.predictedUpperMilliseconds, run.outcome, run.occurredAt);
  std::vector<DatabaseValue> values{clamped.runID, clamped.modelVersion, clamped.sourceKey, clamped.scannedCount,
                                    clamped.candidateCount};
  // The phases are bound by position, so importTimedPhases has to follow the column order of
  // kInsertRun: scanning, filtering, capturing, organizing, finalizing. Five values before them
  // and five after make up its 15 placeholders.
  for (ImportProgressPhase phase : importTimedPhases) values.emplace_back(clamped.milliseconds(phase));
  values.emplace_back(clamped.totalMilliseconds);
  values.emplace_back(clamped.predictedLowerMilliseconds);
  values.emplace_back(clamped.predictedUpperMilliseconds);
  values.emplace_back(toRaw(clamped.outcome));
  values.emplace_back(lsIso(clamped.occurredAt));
  const StatementArguments arguments(std::move(values));
  dbWriter_->write([&](Connection& db) { db.execute(kInsertRun, arguments); });
}

// The cutoff is formatted by the same function as the stored times, which makes the text
// comparison meaningful. Runs and items are each judged by their own time; an item that outlives
// its run no longer joins to one and drops out of the item profiles.
void ImportTimingStore::prune(Timestamp now) const {
  const std::string cutoff = lsIso(now - retention);
  dbWriter_->write([&](Connection& db) {
    db.execute(kPruneRuns, {cutoff});
    db.execute(kPruneItems, {cutoff});
    db.execute(kPruneItemsPerDomain, {maximumItemSamplesPerDomain});
  });
}

ImportTimingCalibrationReport ImportTimingStore::calibrationReport(std::int64_t modelVersion, std::int64_t limit) const {
  ImportTimingCalibrationReport report;
  report.modelVersion = modelVersion;
  dbWriter_->read([&](Connection& db) {
    // SQLite takes a negative LIMIT as no limit at all, so without this check a limit of -1 would
    // return every run of the version. The count of other versions' runs is filled in either way.
    if (limit > 0) {
      for (const Row& row : db.fetchAll(runQuery(kCalibrationRunFilter), {modelVersion, limit})) {
        report.rows.push_back(ImportTimingCalibrationReport::Row::from(runFrom(row)));
      }
    }
    report.excludedStaleRunCount = db.fetchScalar<std::int64_t>(kStaleRunCount, {modelVersion}).value_or(0);
  });
  return report;
}

}  // namespace ls
