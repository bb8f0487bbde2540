/*
 * Finds and repairs reading sessions with abnormal lengths or overlaps, and articles with outdated
 * character and word counts, then reports what changed together with weekly figures from before
 * and after. Rows are loaded into plain structs, planning functions turn them into lists of ids
 * with new values, and small apply functions write those as SQL. A dry run feeds the same plans to
 * simulation functions and writes nothing. An apply run repeats load, plan and write per batch of
 * articles and stores a version in the settings at the end, which later makes the check for a due
 * run answer no. The rest runs this on a background thread and converts modes, snapshots and
 * reports to and from JSON.
 */
#include "core/metrics/reading_stats_cleanup.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/json/json.h"
#include "core/memory/freed_memory.h"
#include "core/metrics/lenient_columns.h"
#include "core/records/json_fields.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/settings_store.h"

namespace ls {
namespace {

using metrics_detail::integerColumn;
using metrics_detail::textColumn;
using metrics_detail::timeColumn;

// These texts are also what the JSON of a report holds, so changing one makes reports written
// earlier fail to read.
constexpr RawValues<ReadingStatsCleanupMode, 2> kModes{{{
    {ReadingStatsCleanupMode::dryRun, "dry_run"},
    {ReadingStatsCleanupMode::apply, "apply"},
}}};

// What one planning pass works on. The lists are linked by ids only, so they should come from the
// same read or write access to agree with each other.
struct LoadedRows {
  std::vector<CleanupArticleRow> articles;
  std::vector<CleanupSessionRow> sessions;
  std::vector<ReadingEvent> events;
};

// The snapshots never read the HTML, so it is left out of their load.
enum class Html { load, leaveOut };

// The article, session and event queries take what follows their FROM table: a batch's bounds
// (?1, ?2] on the article id, or nothing for the whole library.
std::vector<CleanupArticleRow> loadCleanupArticles(Connection& db, Html html, std::string_view rest = {},
                                                   const StatementArguments& arguments = {}) {
  // Leaving the HTML out selects NULL under the same alias, so the column positions read below are
  // the same in both forms.
  auto statement = db.cachedStatement(
      std::string("SELECT id, kind, ") + (html == Html::load ? "content_html" : "NULL") +
      " AS contentHtml,\n"
      "       character_count AS characterCount, word_count AS wordCount,\n"
      "       completed_at AS completedAt, archived_at AS archivedAt\n"
      "FROM articles" +
      std::string(rest));
  statement->setArguments(arguments);
  std::vector<CleanupArticleRow> rows;
  while (statement->step()) {
    CleanupArticleRow& row = rows.emplace_back();
    row.id = integerColumn(*statement, 0);
    // Every kind other than "pdf" is taken as text, an unknown one included.
    row.kind = textColumn(*statement, 1) == "pdf" ? ArticleKind::pdf : ArticleKind::text;
    row.contentHtml = std::string(textColumn(*statement, 2));
    row.characterCount = integerColumn(*statement, 3);
    row.wordCount = integerColumn(*statement, 4);
    row.completedAt = timeColumn(*statement, 5);
    row.archivedAt = timeColumn(*statement, 6);
  }
  return rows;
}

// Continues the WHERE clause that the session query already has, hence the leading AND. The
// numbered parameters let the same text serve inside the event query's subselect with the same two
// arguments.
constexpr std::string_view kBatchSessions = " AND article_id > ?1 AND article_id <= ?2";
// The three parameters bind in order: the id to start after, the last id allowed, the row limit.
// The ordering by id is what makes the last row's id a valid starting point for the next batch.
constexpr std::string_view kBatchArticles = "\nWHERE id > ? AND id <= ?\nORDER BY id\nLIMIT ?";

// Sessions without an end are filtered out, so one still being read is neither planned nor
// changed. Rows come grouped by article and by start within it; a start that cannot be read counts
// as `now`.
std::vector<CleanupSessionRow> loadCleanupSessions(Connection& db, Timestamp now, std::string_view rest = {},
                                                   const StatementArguments& arguments = {}) {
  auto statement = db.cachedStatement(
      "SELECT id, article_id AS articleId, started_at AS startedAt, ended_at AS endedAt\n"
      "FROM reading_sessions\n"
      "WHERE ended_at IS NOT NULL" +
      std::string(rest) + "\nORDER BY article_id ASC, started_at ASC");
  statement->setArguments(arguments);
  std::vector<CleanupSessionRow> rows;
  while (statement->step()) {
    rows.push_back({integerColumn(*statement, 0), integerColumn(*statement, 1),
                    timeColumn(*statement, 2).value_or(now), timeColumn(*statement, 3)});
  }
  return rows;
}

// Unlike the session query this one has no WHERE of its own, so `rest` must bring the whole
// clause. Without it the events of sessions that have not ended are loaded too.
std::vector<ReadingEvent> loadCleanupEvents(Connection& db, Timestamp now, std::string_view rest = {},
                                            const StatementArguments& arguments = {}) {
  auto statement = db.cachedStatement(
      "SELECT id, session_id AS sessionId, article_id AS articleId, type,\n"
      "       occurred_at AS occurredAt, duration_seconds AS durationSeconds\n"
      "FROM reading_events" +
      std::string(rest) + " ORDER BY occurred_at ASC");
  statement->setArguments(arguments);
  std::vector<ReadingEvent> rows;
  while (statement->step()) {
    // The values fill ReadingEvent by position, so the SELECT list and the order of the struct's
    // fields must stay in step.
    rows.push_back({integerColumn(*statement, 0), integerColumn(*statement, 1), integerColumn(*statement, 2),
                    fromRawOrDefault<ReadingEventType>(textColumn(*statement, 3)),
                    timeColumn(*statement, 4).value_or(now), integerColumn(*statement, 5)});
  }
  return rows;
}

LoadedRows loadAll(Connection& db, Timestamp now, Html html) {
  LoadedRows rows;
  rows.articles = loadCleanupArticles(db, html);
  rows.sessions = loadCleanupSessions(db, now);
  rows.events = loadCleanupEvents(db, now);
  return rows;
}

// The articles after `afterId` up to `lastId` in id order, at most `limit`, with their ended
// sessions and those sessions' events. Every session belongs to an article (the schema's foreign
// key), so the batches together see every session of those articles once.
LoadedRows loadBatch(Connection& db, Timestamp now, std::int64_t afterId, std::int64_t lastId, std::int64_t limit,
                     Html html) {
  // The upper bound for sessions and events is the id of the last article actually loaded, not
  // `lastId`, because the limit may cut the list short. With articles 5, 9 and 12 and a limit of
  // 2, the articles are 5 and 9 and the sessions are those of articles up to 9; those of 12 wait
  // for the next batch.
  LoadedRows rows;
  rows.articles = loadCleanupArticles(db, html, kBatchArticles, {afterId, lastId, limit});
  // Without an article there is no last id to bound the other two queries with, and back() on an
  // empty vector is undefined.
  if (rows.articles.empty()) return rows;
  const StatementArguments bounds{afterId, rows.articles.back().id};
  rows.sessions = loadCleanupSessions(db, now, kBatchSessions, bounds);
  rows.events = loadCleanupEvents(
      db, now,
      "\nWHERE session_id IN (SELECT id FROM reading_sessions WHERE ended_at IS NOT NULL" + std::string(kBatchSessions) +
          ")",
      bounds);
  return rows;
}

// The plans for one set of rows. In an apply run `recount` is later replaced by the part that was
// really written, so that the report is built from results and not from intentions.
struct Repairs {
  DurationClampPlan clamps;
  OverlapRemovalPlan overlaps;
  CharacterRecountPlan recount;
};

// The recount needs the articles' HTML; without it (`recount` false) only the sessions are planned.
Repairs planRepairs(const LoadedRows& rows, bool recount = true) {
  Repairs repairs;
  // The clamps come first because the overlap plan takes them as input: whether two sessions
  // overlap depends on the ends they will have after clamping.
  repairs.clamps = planAbnormalDurationClamps(rows.sessions, rows.events);
  repairs.overlaps = planOverlappingSessionRemoval(rows.sessions, repairs.clamps);
  if (recount) repairs.recount = planCharacterCountRecalculation(rows.articles);
  return repairs;
}

void append(std::vector<std::int64_t>& to, const std::vector<std::int64_t>& ids) {
  to.insert(to.end(), ids.begin(), ids.end());
}

// Only the id lists grow here, once per batch. The counts are derived from them in finishReport,
// so a report is not consistent until that has run.
void addToReport(ReadingStatsCleanupReport& report, const Repairs& repairs) {
  append(report.removedSessionIds, repairs.overlaps.sessionIds);
  append(report.trimmedSessionIds, repairs.overlaps.trimmedSessionIds);
  append(report.clampedSessionIds, repairs.clamps.sessionIds);
  append(report.recalculatedArticleIds, repairs.recount.articleIds);
}

// Only the end moves; the start and the events stay. A listed id without a planned end makes at()
// throw, which abandons the write under way.
void applyDurationClamps(Connection& db, const DurationClampPlan& plan) {
  for (std::int64_t id : plan.sessionIds)
    db.execute("UPDATE reading_sessions SET ended_at = ? WHERE id = ?", {plan.endedAtBySessionId.at(id), id});
}

// A merged session's events and highlights move to the session that covers it, and what it
// recorded of progress is kept there, before its row goes.
void applyOverlapRemoval(Connection& db, const OverlapRemovalPlan& plan) {
  // Trimming changes only the start of a session that keeps its row, while the loop after it
  // handles the sessions that disappear.
  for (std::int64_t id : plan.trimmedSessionIds)
    db.execute("UPDATE reading_sessions SET started_at = ? WHERE id = ?", {plan.startedAtBySessionId.at(id), id});
  for (std::int64_t id : plan.sessionIds) {
    // The receiving session must still have its row at this point, since everything below is
    // handed over to it.
    const std::int64_t into = plan.mergedIntoBySessionId.at(id);
    db.execute("UPDATE reading_events SET session_id = ? WHERE session_id = ?", {into, id});
    db.execute("UPDATE highlights SET session_id = ? WHERE session_id = ?", {into, id});
    // The larger value wins instead of the sum: 3 pages in one session and 7 in the other leave 7,
    // not 10. Both subselects read the merged session's row, so this has to run before the DELETE.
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

// Each count is written only while the article holds the HTML it was measured on: measuring is
// done outside the write, and an import or edit meanwhile has counted its own content.
CharacterRecountPlan applyCharacterCountRecalculation(Connection& db, const CharacterRecountPlan& plan,
                                                      const std::map<std::int64_t, std::string>& measuredHtml) {
  CharacterRecountPlan applied;
  for (std::int64_t id : plan.articleIds) {
    const ArticleReadableLength& length = plan.lengthsByArticleId.at(id);
    // The comparison with the measured HTML is part of the UPDATE itself, so no other write can
    // fall between the check and the change.
    db.execute("UPDATE articles SET character_count = ?, word_count = ? WHERE id = ? AND content_html = ?",
               {length.characterCount, length.wordCount, id, measuredHtml.at(id)});
    // No row matched: the article is gone or holds other HTML by now. It is left out of the result
    // and so out of the report. SQLite counts matched rows, so an article whose counts were
    // already equal would still be listed.
    if (db.changesCount() == 0) continue;
    applied.articleIds.push_back(id);
    applied.lengthsByArticleId[id] = length;
  }
  return applied;
}

// Writes the same key and text that isDue compares, so changing currentVersion makes the clean-up
// due again in every library that has recorded an earlier one.
void recordCleanupCompletedVersion(Connection& db) {
  writeSetting(db, ReadingStatsCleanupProgress::completedVersionKey, ReadingStatsCleanupProgress::currentVersion);
}

// The batches' lists in ascending order, their counts and the time of the report.
void finishReport(ReadingStatsCleanupReport& report, const Clock& clock) {
  // Each batch appends its ids in the order of its plans, so the joined lists need sorting once at
  // the end.
  for (auto* ids : {&report.removedSessionIds, &report.trimmedSessionIds, &report.clampedSessionIds,
                    &report.recalculatedArticleIds})
    std::sort(ids->begin(), ids->end());
  report.generatedAt = lsIso(clock.now());
  report.overlappingSessionsRemoved = static_cast<std::int64_t>(report.removedSessionIds.size());
  report.overlappingSessionsTrimmed = static_cast<std::int64_t>(report.trimmedSessionIds.size());
  report.abnormalDurationsClamped = static_cast<std::int64_t>(report.clampedSessionIds.size());
  report.characterCountsRecalculated = static_cast<std::int64_t>(report.recalculatedArticleIds.size());
}

// The key is passed along for the error messages, so a bad element is reported under the name of
// its list. An empty list is valid, a missing one is not.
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

// Takes only the writer from the database object and leaves the rest to the other constructor, so
// the pacing is corrected in one place.
ReadingStatsCleanup::ReadingStatsCleanup(const DezavIdazirod& database, std::shared_ptr<const Clock> clock,
                                         ReadingCalendar calendar, ReadingStatsCleanupPacing pacing)
    : ReadingStatsCleanup(database.dbWriter(), std::move(clock), std::move(calendar), std::move(pacing)) {}

ReadingStatsCleanup::ReadingStatsCleanup(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<const Clock> clock,
                                         ReadingCalendar calendar, ReadingStatsCleanupPacing pacing)
    : dbWriter_(std::move(dbWriter)), clock_(std::move(clock)), calendar_(std::move(calendar)), pacing_(std::move(pacing)) {
  // A limit of 0 would make the first batch empty, which the loop takes for the end of the library
  // and records as completed with nothing repaired. A negative LIMIT means no limit in SQLite and
  // would put the whole library into one write.
  if (pacing_.articlesPerWrite < 1) pacing_.articlesPerWrite = 1;
  // Calling an empty std::function throws, so the default is filled in here and the loop can call
  // it unchecked.
  if (!pacing_.pause) pacing_.pause = pauseBetweenWrites;
}

bool ReadingStatsCleanup::isDue() const {
  const std::optional<std::string> recorded = dbWriter_->read([](Connection& db) {
    return db.fetchScalar<std::string>("SELECT value FROM settings WHERE key = ?",
                                       {ReadingStatsCleanupProgress::completedVersionKey});
  });
  // An absent setting is an empty optional, which differs from any text, so a library that was
  // never cleaned counts as due. So does one with any other version, older or newer.
  return recorded != ReadingStatsCleanupProgress::currentVersion;
}

// max() over an empty table yields NULL, which becomes 0 here.
std::int64_t ReadingStatsCleanup::lastArticleId() const {
  return dbWriter_->read([](Connection& db) {
    return db.fetchScalar<std::int64_t>("SELECT max(id) FROM articles").value_or(0);
  });
}

std::optional<ReadingStatsCleanupReport> ReadingStatsCleanup::runIfNeeded(std::string_view reason, std::stop_token stop,
                                                                          std::optional<std::int64_t> lastArticleId) const {
  if (!isDue()) return std::nullopt;
  ReadingStatsCleanupReport report;
  report.mode = ReadingStatsCleanupMode::apply;
  report.reason = std::string(reason);
  // The report of a stopped run is dropped, although the batches it had written stay in the
  // database.
  if (!applyInBatches(report, stop, lastArticleId)) return std::nullopt;
  return report;
}

ReadingStatsCleanupReport ReadingStatsCleanup::run(ReadingStatsCleanupMode mode, std::string_view reason) const {
  ReadingStatsCleanupReport report;
  report.mode = mode;
  report.reason = std::string(reason);
  if (mode == ReadingStatsCleanupMode::apply) {
    // A default stop token can never be asked to stop, so the result is always true and needs no
    // check. The completion record is not consulted either: an explicit apply runs even when the
    // clean-up is not due.
    applyInBatches(report, {}, std::nullopt);
    return report;
  }
  // Everything is loaded in one read, HTML included, because the recount is planned from it.
  // Planning and simulating then work on these copies after the read has ended.
  const LoadedRows rows = dbWriter_->read([&](Connection& db) { return loadAll(db, clock_->now(), Html::load); });
  const Repairs repairs = planRepairs(rows);
  report.before = computeWeeklyMetricsSnapshot(rows.articles, rows.sessions, rows.events, *clock_, calendar_);
  // The simulated events take only the overlap plan, because clamping changes session ends while
  // merging changes which session an event belongs to.
  report.after = computeWeeklyMetricsSnapshot(simulateArticles(rows.articles, repairs.recount),
                                              simulateSessions(rows.sessions, repairs.overlaps, repairs.clamps),
                                              simulateEvents(rows.events, repairs.overlaps), *clock_, calendar_);
  addToReport(report, repairs);
  finishReport(report, *clock_);
  return report;
}

// Loads the whole library's rows, not a batch, since the weekly figures span all articles. An
// apply run does this twice, before its first batch and after its last.
ReadingStatsCleanupMetricsSnapshot ReadingStatsCleanup::currentSnapshot() const {
  const LoadedRows rows = dbWriter_->read([&](Connection& db) { return loadAll(db, clock_->now(), Html::leaveOut); });
  return computeWeeklyMetricsSnapshot(rows.articles, rows.sessions, rows.events, *clock_, calendar_);
}

bool ReadingStatsCleanup::applyInBatches(ReadingStatsCleanupReport& report, std::stop_token stop,
                                         std::optional<std::int64_t> lastArticleId) const {
  // Without a given last article the bound is the largest possible id, so the same query serves
  // both cases.
  const std::int64_t last = lastArticleId.value_or(std::numeric_limits<std::int64_t>::max());
  report.before = currentSnapshot();
  // Starts below every usual id, negative ones included. With 32 articles per write and ids 1 to
  // 70, the batches end at 32, 64 and 70, and a fourth, empty read ends the loop. The position
  // lives only in this variable, so a run after a stop or a failure starts at the lowest id again
  // and plans the finished batches anew.
  for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
    // Checked before the read that would find the end, so a stop asked for during the last batch
    // also leaves the run unrecorded.
    if (stop.stop_requested()) return false;
    // The counts are measured from a read of the batch, outside any transaction: measuring a batch
    // of large pages inside the write kept the interface's writes waiting for most of a second.
    std::vector<CleanupArticleRow> measured = dbWriter_->read([&](Connection& db) {
      return loadCleanupArticles(db, Html::load, kBatchArticles,
                                 {after, last, static_cast<std::int64_t>(pacing_.articlesPerWrite)});
    });
    if (measured.empty()) break;
    // Taken from the measured read and used as the upper bound in the write, so articles with
    // higher ids added in between wait for a later batch.
    const std::int64_t batchEnd = measured.back().id;
    const CharacterRecountPlan recount = planCharacterCountRecalculation(measured);
    // Keeps the HTML of just the articles that get new counts, for the comparison in the UPDATE.
    // It is moved, not copied, which is possible because the recount plan has already been made.
    std::map<std::int64_t, std::string> measuredHtml;
    for (CleanupArticleRow& article : measured)
      if (recount.lengthsByArticleId.contains(article.id)) measuredHtml.emplace(article.id, std::move(article.contentHtml));
    // The sessions are planned and written in one transaction, so their plans see the rows they change.
    const Repairs repairs = dbWriter_->write([&](Connection& db) {
      // The sessions are read again inside the write; the articles come without HTML because their
      // counts were measured above, which is also why planRepairs is told to skip the recount.
      const LoadedRows rows =
          loadBatch(db, clock_->now(), after, batchEnd, pacing_.articlesPerWrite, Html::leaveOut);
      Repairs planned = planRepairs(rows, false);
      applyDurationClamps(db, planned.clamps);
      applyOverlapRemoval(db, planned.overlaps);
      // Replaces the empty recount with the counts really written, so an article whose HTML
      // changed since the measuring does not appear in the report.
      planned.recount = applyCharacterCountRecalculation(db, recount, measuredHtml);
      return planned;
    });
    addToReport(report, repairs);
    // Moves on even when nothing in the batch needed repair; otherwise the loop would read the
    // same articles forever.
    after = batchEnd;
    // Called outside the read and the write, so other writers can get their turn during it.
    pacing_.pause();
  }
  // Reached only through the empty read, never through a stop. An empty library is recorded as
  // completed as well.
  dbWriter_->write([](Connection& db) { recordCleanupCompletedVersion(db); });
  report.after = currentSnapshot();
  finishReport(report, *clock_);
  return true;
}

// Never throws the database's errors to its caller: they go to the handler and into the future,
// where wait() rethrows them.
ReadingStatsCleanupJob::ReadingStatsCleanupJob(ReadingStatsCleanup cleanup, std::string reason,
                                               FailureHandler onFailure) {
  // Shared because both this constructor and the thread may fulfil it, and the thread's copy must
  // outlive the constructor. The shared future lets wait() be const and be called more than once.
  auto promise = std::make_shared<std::promise<std::optional<ReadingStatsCleanupReport>>>();
  result_ = promise->get_future().share();
  std::int64_t lastArticleId = 0;
  try {
    // When nothing is due the future is fulfilled at once and no thread is started.
    if (!cleanup.isDue()) {
      promise->set_value(std::nullopt);
      return;
    }
    lastArticleId = cleanup.lastArticleId();
  } catch (const std::exception& error) {
    if (onFailure) onFailure(error);
    promise->set_exception(std::current_exception());
    return;
  }
  // The thread owns everything it uses and touches no member of the job. The moves happen only
  // after the try block above, whose catch still needs the handler.
  thread_ = std::jthread([cleanup = std::move(cleanup), reason = std::move(reason), onFailure = std::move(onFailure),
                          promise, lastArticleId](std::stop_token stop) {
    try {
      // Checks again whether the run is due, so a clean-up completed elsewhere in the meantime
      // yields nothing instead of a second pass.
      auto report = cleanup.runIfNeeded(reason, stop, lastArticleId);
      // Its batches read every article's sessions.
      releaseFreedMemory();
      promise->set_value(std::move(report));
    } catch (const std::exception& error) {
      // The handler runs on this thread and before the future is fulfilled, so it has finished by
      // the time wait() throws. It must not throw itself: an exception leaving a catch block here
      // would escape the thread and end the process.
      if (onFailure) onFailure(error);
      promise->set_exception(std::current_exception());
    } catch (...) {
      // The handler accepts only std::exception, so anything else is passed on through the future
      // alone.
      promise->set_exception(std::current_exception());
    }
  });
}

ReadingStatsCleanupJob::~ReadingStatsCleanupJob() = default;  // the thread is asked to stop, then joined

// Uses the default clock, calendar and pacing and no stop token, so an empty result can only mean
// that the clean-up was not due. The caller waits for the whole run.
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
  // Relies on fail() not returning, because the next line dereferences the optional.
  if (!mode) json_fields::fail("mode", "holds an unknown value");
  value = *mode;
}

// The struct has only static constants, so there is nothing to store but an empty object, and
// reading it back checks the shape alone.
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
  // Filled by position from three integers, so a changed order of the struct's fields would still
  // compile and silently swap the figures.
  value = {readInt64(json, "weekActiveMinutes"), readInt64(json, "articlesCompleted"), readInt64(json, "averageSpeed")};
}

// The names written here must match those that from_json asks for, since a report is read back
// with every one of them required.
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
  // Read into a local first, so a missing or malformed field leaves the caller's value as it was.
  // The counts are taken as stored and not compared with the lengths of their lists.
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
