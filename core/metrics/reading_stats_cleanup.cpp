#include "core/metrics/reading_stats_cleanup.h"

#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/json/json.h"
#include "core/metrics/lenient_columns.h"
#include "core/records/json_fields.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"

namespace ls {
namespace {

using metrics_detail::integerColumn;
using metrics_detail::textColumn;
using metrics_detail::timeColumn;

constexpr RawValues<ReadingStatsCleanupMode, 2> kModes{{{
    {ReadingStatsCleanupMode::dryRun, "dry_run"},
    {ReadingStatsCleanupMode::apply, "apply"},
}}};

struct LoadedRows {
  std::vector<CleanupArticleRow> articles;
  std::vector<CleanupSessionRow> sessions;
  std::vector<ReadingEvent> events;
};

std::vector<CleanupArticleRow> loadCleanupArticles(Connection& db) {
  auto statement = db.cachedStatement(
      "SELECT id, kind, content_html AS contentHtml,\n"
      "       character_count AS characterCount, word_count AS wordCount,\n"
      "       completed_at AS completedAt, archived_at AS archivedAt\n"
      "FROM articles");
  std::vector<CleanupArticleRow> rows;
  while (statement->step()) {
    CleanupArticleRow& row = rows.emplace_back();
    row.id = integerColumn(*statement, 0);
    row.kind = textColumn(*statement, 1) == "pdf" ? ArticleKind::pdf : ArticleKind::text;
    row.contentHtml = std::string(textColumn(*statement, 2));
    row.characterCount = integerColumn(*statement, 3);
    row.wordCount = integerColumn(*statement, 4);
    row.completedAt = timeColumn(*statement, 5);
    row.archivedAt = timeColumn(*statement, 6);
  }
  return rows;
}

std::vector<CleanupSessionRow> loadCleanupSessions(Connection& db, Timestamp now) {
  auto statement = db.cachedStatement(
      "SELECT id, article_id AS articleId, started_at AS startedAt, ended_at AS endedAt\n"
      "FROM reading_sessions\n"
      "WHERE ended_at IS NOT NULL\n"
      "ORDER BY article_id ASC, started_at ASC");
  std::vector<CleanupSessionRow> rows;
  while (statement->step()) {
    rows.push_back({integerColumn(*statement, 0), integerColumn(*statement, 1),
                    timeColumn(*statement, 2).value_or(now), timeColumn(*statement, 3)});
  }
  return rows;
}

std::vector<ReadingEvent> loadCleanupEvents(Connection& db, Timestamp now) {
  auto statement = db.cachedStatement(
      "SELECT id, session_id AS sessionId, article_id AS articleId, type,\n"
      "       occurred_at AS occurredAt, duration_seconds AS durationSeconds\n"
      "FROM reading_events ORDER BY occurred_at ASC");
  std::vector<ReadingEvent> rows;
  while (statement->step()) {
    rows.push_back({integerColumn(*statement, 0), integerColumn(*statement, 1), integerColumn(*statement, 2),
                    fromRawOrDefault<ReadingEventType>(textColumn(*statement, 3)),
                    timeColumn(*statement, 4).value_or(now), integerColumn(*statement, 5)});
  }
  return rows;
}

LoadedRows loadAll(Connection& db, Timestamp now) {
  LoadedRows rows;
  rows.articles = loadCleanupArticles(db);
  rows.sessions = loadCleanupSessions(db, now);
  rows.events = loadCleanupEvents(db, now);
  return rows;
}

void applyDurationClamps(Connection& db, const DurationClampPlan& plan) {
  for (std::int64_t id : plan.sessionIds)
    db.execute("UPDATE reading_sessions SET ended_at = ? WHERE id = ?", {plan.endedAtBySessionId.at(id), id});
}

// A merged session's events and highlights move to the session that covers it, and what it
// recorded of progress is kept there, before its row goes.
void applyOverlapRemoval(Connection& db, const OverlapRemovalPlan& plan) {
  for (std::int64_t id : plan.trimmedSessionIds)
    db.execute("UPDATE reading_sessions SET started_at = ? WHERE id = ?", {plan.startedAtBySessionId.at(id), id});
  for (std::int64_t id : plan.sessionIds) {
    const std::int64_t into = plan.mergedIntoBySessionId.at(id);
    db.execute("UPDATE reading_events SET session_id = ? WHERE session_id = ?", {into, id});
    db.execute("UPDATE highlights SET session_id = ? WHERE session_id = ?", {into, id});
    db.execute(
        "UPDATE reading_sessions SET\n"
        "  pages_read = MAX(pages_read, (SELECT pages_read FROM reading_sessions WHERE id = ?1)),\n"
        "  completed_minimum_loop = MAX(completed_minimum_loop,\n"
        "      (SELECT completed_minimum_loop FROM reading_sessions WHERE id = ?1))\n"
        "WHERE id = ?2",
        {id, into});
    db.execute("DELETE FROM reading_sessions WHERE id = ?", {id});
  }
}

void applyCharacterCountRecalculation(Connection& db, const CharacterRecountPlan& plan) {
  for (std::int64_t id : plan.articleIds) {
    const ArticleReadableLength& length = plan.lengthsByArticleId.at(id);
    db.execute("UPDATE articles SET character_count = ?, word_count = ? WHERE id = ?",
               {length.characterCount, length.wordCount, id});
  }
}

void recordCleanupCompletedVersion(Connection& db) {
  writeSetting(db, ReadingStatsCleanupProgress::completedVersionKey, ReadingStatsCleanupProgress::currentVersion);
}

std::vector<std::int64_t> readIds(const Json& json, std::string_view key) {
  std::vector<std::int64_t> ids;
  const Json& list = json_fields::required(json, key);
  if (!list.is_array()) json_fields::fail(key, "is not a list");
  for (const Json& id : list) ids.push_back(json_fields::toInt64(id, key));
  return ids;
}

}  // namespace

std::string_view toRaw(ReadingStatsCleanupMode mode) { return kModes.toRaw(mode); }

std::optional<ReadingStatsCleanupMode> readingStatsCleanupModeFromRaw(std::string_view raw) {
  return kModes.fromRaw(raw);
}

ReadingStatsCleanup::ReadingStatsCleanup(const DezavIdazirod& database, std::shared_ptr<const Clock> clock,
                                         ReadingCalendar calendar)
    : ReadingStatsCleanup(database.dbWriter(), std::move(clock), std::move(calendar)) {}

ReadingStatsCleanup::ReadingStatsCleanup(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<const Clock> clock,
                                         ReadingCalendar calendar)
    : dbWriter_(std::move(dbWriter)), clock_(std::move(clock)), calendar_(std::move(calendar)) {}

std::optional<ReadingStatsCleanupReport> ReadingStatsCleanup::runIfNeeded(std::string_view reason) const {
  const std::optional<std::string> recorded = dbWriter_->read([](Connection& db) {
    return db.fetchScalar<std::string>("SELECT value FROM settings WHERE key = ?",
                                       {ReadingStatsCleanupProgress::completedVersionKey});
  });
  if (recorded == ReadingStatsCleanupProgress::currentVersion) return std::nullopt;
  return run(ReadingStatsCleanupMode::apply, reason);
}

ReadingStatsCleanupReport ReadingStatsCleanup::run(ReadingStatsCleanupMode mode, std::string_view reason) const {
  ReadingStatsCleanupReport report;
  report.mode = mode;
  report.reason = std::string(reason);
  DurationClampPlan clampPlan;
  OverlapRemovalPlan overlapPlan;
  CharacterRecountPlan recountPlan;

  const auto plan = [&](const LoadedRows& rows) {
    report.before = computeWeeklyMetricsSnapshot(rows.articles, rows.sessions, rows.events, *clock_, calendar_);
    clampPlan = planAbnormalDurationClamps(rows.sessions, rows.events);
    overlapPlan = planOverlappingSessionRemoval(rows.sessions, clampPlan);
    recountPlan = planCharacterCountRecalculation(rows.articles);
  };

  if (mode == ReadingStatsCleanupMode::dryRun) {
    const LoadedRows rows = dbWriter_->read([&](Connection& db) { return loadAll(db, clock_->now()); });
    plan(rows);
    report.after = computeWeeklyMetricsSnapshot(simulateArticles(rows.articles, recountPlan),
                                                simulateSessions(rows.sessions, overlapPlan, clampPlan),
                                                simulateEvents(rows.events, overlapPlan), *clock_, calendar_);
  } else {
    // Plans and writes see one state of the data: nothing can change between them.
    report.after = dbWriter_->write([&](Connection& db) {
      plan(loadAll(db, clock_->now()));
      applyDurationClamps(db, clampPlan);
      applyOverlapRemoval(db, overlapPlan);
      applyCharacterCountRecalculation(db, recountPlan);
      recordCleanupCompletedVersion(db);
      const LoadedRows repaired = loadAll(db, clock_->now());
      return computeWeeklyMetricsSnapshot(repaired.articles, repaired.sessions, repaired.events, *clock_, calendar_);
    });
  }

  report.generatedAt = lsIso(clock_->now());
  report.removedSessionIds = overlapPlan.sessionIds;
  report.trimmedSessionIds = overlapPlan.trimmedSessionIds;
  report.clampedSessionIds = clampPlan.sessionIds;
  report.recalculatedArticleIds = recountPlan.articleIds;
  report.overlappingSessionsRemoved = static_cast<std::int64_t>(report.removedSessionIds.size());
  report.overlappingSessionsTrimmed = static_cast<std::int64_t>(report.trimmedSessionIds.size());
  report.abnormalDurationsClamped = static_cast<std::int64_t>(report.clampedSessionIds.size());
  report.characterCountsRecalculated = static_cast<std::int64_t>(report.recalculatedArticleIds.size());
  return report;
}

std::optional<ReadingStatsCleanupReport> runReadingStatsCleanupIfNeeded(const DezavIdazirod& database,
                                                                        std::string_view reason) {
  return ReadingStatsCleanup(database).runIfNeeded(reason);
}

ReadingStatsCleanupReport runReadingStatsCleanup(const DezavIdazirod& database, ReadingStatsCleanupMode mode,
                                                 std::string_view reason) {
  return ReadingStatsCleanup(database).run(mode, reason);
}

ReadingStatsCleanupReport previewReadingStatsCleanup(const DezavIdazirod& database, std::string_view reason) {
  return ReadingStatsCleanup(database).preview(reason);
}

void to_json(Json& json, ReadingStatsCleanupMode value) { json = std::string(toRaw(value)); }

void from_json(const Json& json, ReadingStatsCleanupMode& value) {
  const std::string raw = json_fields::toString(json, "mode");
  auto mode = readingStatsCleanupModeFromRaw(raw);
  if (!mode) json_fields::fail("mode", "holds an unknown value");
  value = *mode;
}

void to_json(Json& json, const ReadingStatsCleanupProgress&) { json = Json::object(); }

void from_json(const Json& json, ReadingStatsCleanupProgress&) {
  json_fields::requireObject(json, "reading statistics clean-up progress");
}

void to_json(Json& json, const ReadingStatsCleanupMetricsSnapshot& value) {
  json = Json::object();
  json["weekActiveMinutes"] = value.weekActiveMinutes;
  json["articlesCompleted"] = value.articlesCompleted;
  json["averageSpeed"] = value.averageSpeed;
}

void from_json(const Json& json, ReadingStatsCleanupMetricsSnapshot& value) {
  using namespace json_fields;
  requireObject(json, "reading statistics snapshot");
  value = {readInt64(json, "weekActiveMinutes"), readInt64(json, "articlesCompleted"), readInt64(json, "averageSpeed")};
}

void to_json(Json& json, const ReadingStatsCleanupReport& value) {
  json = Json::object();
  json["mode"] = value.mode;
  json["reason"] = value.reason;
  json["generatedAt"] = value.generatedAt;
  json["before"] = value.before;
  json["after"] = value.after;
  json["overlappingSessionsRemoved"] = value.overlappingSessionsRemoved;
  json["abnormalDurationsClamped"] = value.abnormalDurationsClamped;
  json["characterCountsRecalculated"] = value.characterCountsRecalculated;
  json["removedSessionIds"] = value.removedSessionIds;
  json["clampedSessionIds"] = value.clampedSessionIds;
  json["recalculatedArticleIds"] = value.recalculatedArticleIds;
  json["overlappingSessionsTrimmed"] = value.overlappingSessionsTrimmed;
  json["trimmedSessionIds"] = value.trimmedSessionIds;
}

void from_json(const Json& json, ReadingStatsCleanupReport& value) {
  using namespace json_fields;
  requireObject(json, "reading statistics clean-up report");
  ReadingStatsCleanupReport out;
  out.mode = required(json, "mode").get<ReadingStatsCleanupMode>();
  out.reason = readString(json, "reason");
  out.generatedAt = readString(json, "generatedAt");
  out.before = required(json, "before").get<ReadingStatsCleanupMetricsSnapshot>();
  out.after = required(json, "after").get<ReadingStatsCleanupMetricsSnapshot>();
  out.overlappingSessionsRemoved = readInt64(json, "overlappingSessionsRemoved");
  out.abnormalDurationsClamped = readInt64(json, "abnormalDurationsClamped");
  out.characterCountsRecalculated = readInt64(json, "characterCountsRecalculated");
  out.removedSessionIds = readIds(json, "removedSessionIds");
  out.clampedSessionIds = readIds(json, "clampedSessionIds");
  out.recalculatedArticleIds = readIds(json, "recalculatedArticleIds");
  out.overlappingSessionsTrimmed = readInt64(json, "overlappingSessionsTrimmed");
  out.trimmedSessionIds = readIds(json, "trimmedSessionIds");
  value = std::move(out);
}

}  // namespace ls
