/*
 * Reads articles, ended sessions and events from the database and feeds them to the statistics.
 * loadReadingStatsInput runs the three loaders on one connection inside a single read and gives
 * the session and event loaders the same time value; readingStats then summarises the result. Each
 * loader walks a cached statement and converts columns by position, so a changed SELECT list must
 * be matched by the indexes below it.
 */
#include "core/metrics/reading_stats_loading.h"

#include <algorithm>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/metrics/lenient_columns.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {

using metrics_detail::integerColumn;
using metrics_detail::textColumn;
using metrics_detail::timeColumn;

namespace {

// The rows about to be loaded, counted first (from an index, cheaply): a growing vector would
// move every row loaded so far at each doubling, and take fresh memory each time.
std::size_t rowCount(Connection& db, std::string_view countQuery) {
  // A missing count becomes 0, and so does a negative one, which the cast to an unsigned size
  // would turn into a huge reserve.
  return static_cast<std::size_t>(std::max<std::int64_t>(db.fetchScalar<std::int64_t>(countQuery).value_or(0), 0));
}

}  // namespace

// Fields the query does not select keep the defaults of Article.
std::vector<Article> loadReadingStatsArticles(Connection& db) {
  auto statement = db.cachedStatement(
      "SELECT id, kind, character_count, word_count, completed_at, archived_at FROM articles ORDER BY id");
  std::vector<Article> articles;
  articles.reserve(rowCount(db, "SELECT count(*) FROM articles"));
  while (statement->step()) {
    Article& article = articles.emplace_back();
    article.id = integerColumn(*statement, 0);
    article.kind = fromRawOrDefault<ArticleKind>(textColumn(*statement, 1));
    article.characterCount = integerColumn(*statement, 2);
    article.wordCount = integerColumn(*statement, 3);
    article.completedAt = timeColumn(*statement, 4);
    article.archivedAt = timeColumn(*statement, 5);
  }
  return articles;
}

std::vector<ReadingSession> loadEndedReadingSessions(Connection& db, Timestamp now) {
  auto statement = db.cachedStatement(
      "SELECT id, article_id, started_at, ended_at, current_page, pages_read, completed_minimum_loop\n"
      "FROM reading_sessions WHERE ended_at IS NOT NULL ORDER BY started_at ASC");
  std::vector<ReadingSession> sessions;
  while (statement->step()) {
    ReadingSession& session = sessions.emplace_back();
    session.id = integerColumn(*statement, 0);
    session.articleId = integerColumn(*statement, 1);
    session.startedAt = timeColumn(*statement, 2).value_or(now);
    // The query rules out a NULL end, yet text that cannot be read still leaves this empty, so
    // users of the list must allow for it.
    session.endedAt = timeColumn(*statement, 3);
    session.currentPage = integerColumn(*statement, 4);
    session.pagesRead = integerColumn(*statement, 5);
    // Stored as an integer: any value other than 0 counts as true.
    session.completedMinimumLoop = integerColumn(*statement, 6) != 0;
  }
  return sessions;
}

std::vector<ReadingEvent> loadAllReadingEvents(Connection& db, Timestamp now) {
  auto statement = db.cachedStatement(
      "SELECT id, session_id, article_id, type, occurred_at, duration_seconds\n"
      "FROM reading_events ORDER BY occurred_at ASC");
  std::vector<ReadingEvent> events;
  events.reserve(rowCount(db, "SELECT count(*) FROM reading_events"));
  while (statement->step()) {
    ReadingEvent& event = events.emplace_back();
    event.id = integerColumn(*statement, 0);
    event.sessionId = integerColumn(*statement, 1);
    event.articleId = integerColumn(*statement, 2);
    event.type = fromRawOrDefault<ReadingEventType>(textColumn(*statement, 3));
    event.occurredAt = timeColumn(*statement, 4).value_or(now);
    event.durationSeconds = integerColumn(*statement, 5);
  }
  return events;
}

ReadingStatsInput loadReadingStatsInput(const DezavIdazirod& database, const Clock& clock) {
  // Read once, so the substitute for unreadable times and the reference date are the same instant.
  const Timestamp now = clock.now();
  return database.dbWriter()->read([&](Connection& db) {
    ReadingStatsInput input;
    input.articles = loadReadingStatsArticles(db);
    input.sessions = loadEndedReadingSessions(db, now);
    input.events = loadAllReadingEvents(db, now);
    input.referenceDate = now;
    return input;
  });
}

// The database read has ended before the summary is computed, because the loaded input is complete
// before summarize is called.
ReadingStatsSummary readingStats(const DezavIdazirod& database, const Clock& clock, const ReadingCalendar& calendar) {
  return ReadingStats::summarize(loadReadingStatsInput(database, clock), clock, calendar);
}

}  // namespace ls
