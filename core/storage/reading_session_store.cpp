/*
 * Turns reading activity into rows of two tables and rows back into records. Writes take their
 * time from the clock as text and run as one transaction of the shared writer; reads fetch whole
 * rows first and map them to records afterwards, outside the database call. The mapping helpers
 * look columns up by the aliases of the two select texts, so selects and mappers must change
 * together. The same clock supplies the time a row lacks.
 */
#include "core/storage/reading_session_store.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/database_writer.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

// mapSession finds its values by these aliases, while the conditions added by callers use the
// table's own column names. The text ends without a space, so each added clause has to begin with
// one.
constexpr std::string_view kSessionSelect =
    "SELECT id, article_id AS articleId, started_at AS startedAt, ended_at AS endedAt,\n"
    "       current_page AS currentPage, pages_read AS pagesRead,\n"
    "       completed_minimum_loop AS completedMinimumLoop\n"
    "FROM reading_sessions";
// Paired with mapEvent in the same way; events and allEvents add their own conditions and order.
constexpr std::string_view kEventSelect =
    "SELECT id, session_id AS sessionId, article_id AS articleId, type,\n"
    "       occurred_at AS occurredAt, duration_seconds AS durationSeconds\n"
    "FROM reading_events";

// The system never writes a value of another type into these columns; should one be there
// (another program, an old version), the field takes its default rather than failing the read.
std::optional<std::int64_t> integerOf(const Row& row, std::string_view column) {
  const DatabaseValue& value = row.value(column);
  if (const std::int64_t* integer = value.integer()) return *integer;
  return std::nullopt;
}

// Any nonzero number counts as true, so 1 and 0.5 both do. Null, text and blobs give false; the
// text "1" is not converted.
bool flagOf(const Row& row, std::string_view column) {
  const DatabaseValue& value = row.value(column);
  if (const std::int64_t* integer = value.integer()) return *integer != 0;
  if (const double* real = value.real()) return *real != 0;
  return false;
}

// Null, a value that is not text and text that does not parse all end as no time. The caller picks
// the meaning: mapSession replaces a lost start with now but leaves a lost end absent, which reads
// as a session still open.
std::optional<Timestamp> timeOf(const Row& row, std::string_view column) {
  const DatabaseValue& value = row.value(column);
  if (const std::string* text = value.text()) return parseTimestamp(*text);
  return std::nullopt;
}

ReadingSession mapSession(const Row& row, Timestamp now) {
  ReadingSession session;
  session.id = integerOf(row, "id").value_or(0);
  session.articleId = integerOf(row, "articleId").value_or(0);
  session.startedAt = timeOf(row, "startedAt").value_or(now);
  session.endedAt = timeOf(row, "endedAt");
  // Pages count from 1, as in the row that start inserts, so the default here is 1 and not 0.
  session.currentPage = integerOf(row, "currentPage").value_or(1);
  session.pagesRead = integerOf(row, "pagesRead").value_or(0);
  session.completedMinimumLoop = flagOf(row, "completedMinimumLoop");
  return session;
}

ReadingEvent mapEvent(const Row& row, Timestamp now) {
  ReadingEvent event;
  event.id = integerOf(row, "id").value_or(0);
  event.sessionId = integerOf(row, "sessionId").value_or(0);
  event.articleId = integerOf(row, "articleId").value_or(0);
  // The pointer refers into the row, so it is used only while the row is alive.
  const std::string* type = row.value("type").text();
  event.type = fromRawOrDefault<ReadingEventType>(type ? std::string_view(*type) : std::string_view());
  event.occurredAt = timeOf(row, "occurredAt").value_or(now);
  event.durationSeconds = integerOf(row, "durationSeconds").value_or(0);
  return event;
}

// One reading of the clock for all rows, so every row missing its time gets the same one.
template <class Record>
std::vector<Record> mapRows(const std::vector<Row>& rows, Timestamp now, Record (*map)(const Row&, Timestamp)) {
  // Rows are mapped in the order given, so the ORDER BY of a query is the order its caller
  // receives.
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const Row& row : rows) records.push_back(map(row, now));
  return records;
}

}  // namespace

// Only the writer is taken from the database object; no reference to that object is kept.
ReadingSessionStore::ReadingSessionStore(const DezavIdazirod& database, std::shared_ptr<const Clock> clock)
    : ReadingSessionStore(database.dbWriter(), std::move(clock)) {}

ReadingSessionStore::ReadingSessionStore(std::shared_ptr<DatabaseWriter> dbWriter, std::shared_ptr<const Clock> clock)
    : dbWriter_(std::move(dbWriter)), clock_(std::move(clock)) {}

ReadingSession ReadingSessionStore::start(std::int64_t articleId) const {
  const std::string now = lsIso(clock_->now());
  const std::int64_t id = dbWriter_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO reading_sessions\n"
        "    (article_id, started_at, ended_at, current_page, pages_read, completed_minimum_loop)\n"
        "VALUES (?, ?, NULL, 1, 0, 0)",
        {articleId, now});
    // Asked inside the transaction of the insert, on the same connection, since a later insert
    // there would replace the value.
    return db.lastInsertedRowID();
  });
  // Reading the row back gives the caller the time as it was stored rather than the clock's finer
  // value. This read comes after the commit, so a deletion in between is possible and is checked
  // for.
  std::optional<ReadingSession> session = get(id);
  if (!session) throw RadovIruzi::internalInconsistency("session " + std::to_string(id) + " not found after insert");
  return std::move(*session);
}

std::optional<ReadingSession> ReadingSessionStore::get(std::int64_t id) const {
  std::optional<Row> row =
      dbWriter_->read([&](Connection& db) { return db.fetchOne(std::string(kSessionSelect) + " WHERE id = ?", {id}); });
  if (!row) return std::nullopt;
  return mapSession(*row, clock_->now());
}

void ReadingSessionStore::end(std::int64_t id) const {
  // Taken before the write begins, so waiting for the writer does not shift the recorded end.
  const std::string now = lsIso(clock_->now());
  dbWriter_->write([&](Connection& db) {
    db.execute("UPDATE reading_sessions SET ended_at = ? WHERE id = ?", {now, id});
  });
}

// Builds one UPDATE from the fields that are present. With currentPage 5 and completedMinimumLoop
// true it sets "current_page = ?, completed_minimum_loop = ?" and binds 5, 1 and the id.
void ReadingSessionStore::updateProgress(std::int64_t id, std::optional<std::int64_t> currentPage,
                                         std::optional<std::int64_t> pagesRead,
                                         std::optional<bool> completedMinimumLoop) const {
  // The statement is built from fixed fragments only; every value is bound.
  std::string assignments;
  std::vector<DatabaseValue> values;
  // Room for the three optional fields and the id.
  values.reserve(4);
  // Adds a fragment and its value in one step, which keeps placeholders and values in the same
  // order.
  const auto assign = [&](std::string_view fragment, std::int64_t value) {
    if (!assignments.empty()) assignments += ", ";
    assignments += fragment;
    values.emplace_back(value);
  };
  if (currentPage) assign("current_page = ?", *currentPage);
  if (pagesRead) assign("pages_read = ?", *pagesRead);
  if (completedMinimumLoop) assign("completed_minimum_loop = ?", *completedMinimumLoop ? 1 : 0);
  // An UPDATE with an empty SET list is not valid SQL.
  if (assignments.empty()) return;
  // The id goes last because its placeholder stands in the WHERE clause, after all assignments.
  values.emplace_back(id);
  const StatementArguments arguments(std::move(values));
  const std::string sql = "UPDATE reading_sessions SET " + assignments + " WHERE id = ?";
  dbWriter_->write([&](Connection& db) { db.execute(sql, arguments); });
}

ReadingEvent ReadingSessionStore::recordEvent(std::int64_t sessionId, std::int64_t articleId, ReadingEventType type,
                                              std::int64_t durationSeconds) {
  const std::string now = lsIso(clock_->now());
  const std::int64_t id = dbWriter_->write([&](Connection& db) {
    db.execute(
        "INSERT INTO reading_events (session_id, article_id, type, occurred_at, duration_seconds)\n"
        "VALUES (?, ?, ?, ?, ?)",
        {sessionId, articleId, toRaw(type), now, durationSeconds});
    return db.lastInsertedRowID();
  });
  // Assembled from the arguments and the new id, without the second read that start makes.
  return ReadingEvent{id, sessionId, articleId, type, clock_->now(), durationSeconds};
}

// The query sets no order among events with equal stored times.
std::vector<ReadingEvent> ReadingSessionStore::events(std::int64_t sessionId) const {
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) {
    return db.fetchAll(std::string(kEventSelect) + " WHERE session_id = ?\nORDER BY occurred_at ASC", {sessionId});
  });
  return mapRows(rows, clock_->now(), mapEvent);
}

std::vector<ReadingSession> ReadingSessionStore::listCompleted(std::optional<Timestamp> since) const {
  std::string sql = std::string(kSessionSelect) + " WHERE ended_at IS NOT NULL";
  StatementArguments arguments;
  // Stored times share one fixed form, so comparing their texts orders them like the times.
  if (since) {
    sql += " AND started_at >= ?";
    // The bound goes through the same formatting as the stored times, which hold whole seconds:
    // 10:00:00.4 is compared as 10:00:00, so a session stored with that second is included.
    arguments.append(lsIso(*since));
  }
  sql += " ORDER BY started_at ASC";
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) { return db.fetchAll(sql, arguments); });
  return mapRows(rows, clock_->now(), mapSession);
}

std::vector<ReadingEvent> ReadingSessionStore::allEvents(std::optional<Timestamp> since) const {
  std::string sql(kEventSelect);
  StatementArguments arguments;
  if (since) {
    // The select has no condition yet, so this one opens the WHERE clause; in listCompleted the
    // bound joins an existing one with AND.
    sql += " WHERE occurred_at >= ?";
    arguments.append(lsIso(*since));
  }
  sql += " ORDER BY occurred_at ASC";
  std::vector<Row> rows = dbWriter_->read([&](Connection& db) { return db.fetchAll(sql, arguments); });
  return mapRows(rows, clock_->now(), mapEvent);
}

}  // namespace ls
