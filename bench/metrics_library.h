/*
 * Builds a repeatable reading history on disk and computes its totals straight from the rows.
 * MetricsLibrary lets the application's own database class create the tables, then inserts the
 * rows over a RawDatabase connection in one transaction. BareReadingStatsQueries opens another
 * connection on the path it is given and prepares against those tables, so the library must be
 * built first; each run() walks three result sets and returns a BareReadingStats.
 */
#pragma once

// What the reading-statistics benchmarks share: a library in a database file (articles, every
// other one completed, ended sessions about two months back, reading events), written through
// the bare sqlite3 C API; and the statistics' three queries run through that API with only the
// aggregation they need (active seconds and interruptions per session, completed articles), the
// side the application's loader is measured against.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bench/sqlite_support.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/timestamp.h"

namespace ls::bench {

// The article count must be above zero when there are sessions, since each session picks its
// article modulo that count.
struct MetricsLibrarySize {
  int articles = 1000;
  int sessions = 10000;
  int eventsPerSession = 10;
  // The text of each article, twice that of its HTML: what a listing of whole articles carries.
  std::size_t textBytes = 0;
};

// A fixed instant instead of the clock, so the rows are the same in each run.
inline const Timestamp kMetricsNow = *parseTimestamp("2024-03-07T12:00:00Z");

class MetricsLibrary {
 public:
  explicit MetricsLibrary(MetricsLibrarySize size) {
    database = std::make_unique<DezavIdazirod>(path, ImportedHtmlStartupResanitization::skip);
    RawDatabase raw(path);
    // One transaction spares a commit per row; if an insert throws, nothing is committed.
    raw.exec("BEGIN");
    std::string text;
    while (text.size() < size.textBytes) text += "阅读统计只需要计数和日期，不需要正文。";
    // The text grows by whole phrases, so it may end slightly above textBytes, and zero leaves it
    // empty.
    const std::string html = "<article><p>" + text + "</p><p>" + text + "</p></article>";
    sqlite3_stmt* article = raw.prepare(
        "INSERT INTO articles (id, title, kind, content, content_html, character_count, word_count, completed_at,"
        " created_at, updated_at)"
        " VALUES (?, '文章', ?, ?, ?, 3000, ?, ?, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')");
    for (int i = 1; i <= size.articles; ++i) {
      sqlite3_bind_int(article, 1, i);
      sqlite3_bind_text(article, 2, i % 10 == 0 ? "pdf" : "text", -1, SQLITE_STATIC);
      sqlite3_bind_text(article, 3, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
      sqlite3_bind_text(article, 4, html.c_str(), static_cast<int>(html.size()), SQLITE_STATIC);
      sqlite3_bind_int(article, 5, i % 3 == 0 ? 0 : 1200);
      // Even ids are completed 0 to 498 hours before kMetricsNow: article 2 two hours before,
      // article 500 at that very instant.
      const std::string completed = i % 2 == 0 ? lsIso(kMetricsNow - std::chrono::hours(i % 500)) : "";
      sqlite3_bind_text(article, 6, completed.c_str(), -1, SQLITE_TRANSIENT);
      step(article);
    }
    sqlite3_finalize(article);
    sqlite3_stmt* session =
        raw.prepare("INSERT INTO reading_sessions (id, article_id, started_at, ended_at) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* event = raw.prepare(
        "INSERT INTO reading_events (session_id, article_id, type, occurred_at, duration_seconds)"
        " VALUES (?, ?, ?, ?, ?)");
    for (int s = 1; s <= size.sessions; ++s) {
      // Stays within 1 to size.articles: with 1000 articles, session 1 reads article 2 and session
      // 1000 article 1.
      const int articleId = 1 + s % size.articles;
      // Starts lie nine minutes apart, going back 62.5 days for 10000 sessions; lengths run from 5
      // to 44 minutes, so sessions overlap.
      const Timestamp start = kMetricsNow - std::chrono::minutes(s * 9);
      sqlite3_bind_int(session, 1, s);
      sqlite3_bind_int(session, 2, articleId);
      const std::string started = lsIso(start);
      const std::string ended = lsIso(start + std::chrono::minutes(5 + s % 40));
      sqlite3_bind_text(session, 3, started.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(session, 4, ended.c_str(), -1, SQLITE_TRANSIENT);
      step(session);
      for (int e = 0; e < size.eventsPerSession; ++e) {
        // Every fourth event is idle: with ten events, e = 3 and e = 7 give 31 and 39 seconds,
        // both above the 30 that run() asks for.
        const bool idle = e % 4 == 3;
        const std::string at = lsIso(start + std::chrono::seconds(20 * (e + 1)));
        sqlite3_bind_int(event, 1, s);
        sqlite3_bind_int(event, 2, articleId);
        sqlite3_bind_text(event, 3, idle ? "idle" : "progress", -1, SQLITE_STATIC);
        sqlite3_bind_text(event, 4, at.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(event, 5, idle ? 25 + e * 2 : 0);
        step(event);
      }
    }
    sqlite3_finalize(session);
    sqlite3_finalize(event);
    raw.exec("COMMIT");
  }

  // Members are destroyed in reverse order, so the database closes before dir removes its folder;
  // path also needs dir initialised first.
  BenchDir dir;
  std::string path = dir.file("metrics.sqlite");
  std::unique_ptr<DezavIdazirod> database;

 private:
  // An insert returns no rows, so anything but SQLITE_DONE is a failure; the reset lets the same
  // statement take the next row.
  static void step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error("insert failed");
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

struct BareReadingStats {
  std::int64_t completed = 0;
  std::int64_t activeSeconds = 0;
  std::int64_t interruptions = 0;
};

// The three queries prepared once on their own connection, run in one read transaction.
class BareReadingStatsQueries {
 public:
  explicit BareReadingStatsQueries(const std::string& path) : raw_(path) {
    articles_ = raw_.prepare(
        "SELECT id, kind, character_count, word_count, completed_at, archived_at FROM articles ORDER BY id");
    sessions_ = raw_.prepare(
        "SELECT id, article_id, started_at, ended_at, current_page, pages_read, completed_minimum_loop\n"
        "FROM reading_sessions WHERE ended_at IS NOT NULL ORDER BY started_at ASC");
    events_ = raw_.prepare(
        "SELECT id, session_id, article_id, type, occurred_at, duration_seconds\n"
        "FROM reading_events ORDER BY occurred_at ASC");
  }
  // The body runs before raw_ is destroyed, so the statements are finalized while their connection
  // is still open.
  ~BareReadingStatsQueries() {
    sqlite3_finalize(articles_);
    sqlite3_finalize(sessions_);
    sqlite3_finalize(events_);
  }
  BareReadingStatsQueries(const BareReadingStatsQueries&) = delete;
  BareReadingStatsQueries& operator=(const BareReadingStatsQueries&) = delete;

  BareReadingStats run() {
    BareReadingStats stats;
    raw_.exec("BEGIN");
    while (sqlite3_step(articles_) == SQLITE_ROW) {
      const bool done = parseTimestamp(textOf(articles_, 4)).has_value();
      const bool removed = parseTimestamp(textOf(articles_, 5)).has_value();
      stats.completed += done && !removed;
    }
    sqlite3_reset(articles_);
    // Filled before the sessions are read, as each session needs its whole idle time subtracted.
    std::unordered_map<std::int64_t, std::int64_t> idleBySession;
    while (sqlite3_step(events_) == SQLITE_ROW) {
      const auto occurred = parseTimestamp(textOf(events_, 4));
      if (occurred) lastEventAt_ = *occurred;
      const std::int64_t seconds = sqlite3_column_int64(events_, 5);
      // Shorter pauses count neither as interruptions nor against reading time; an interruption
      // counts even if its session is left out below.
      if (textOf(events_, 3) == "idle" && seconds >= 30) {
        idleBySession[sqlite3_column_int64(events_, 1)] += seconds;
        ++stats.interruptions;
      }
    }
    sqlite3_reset(events_);
    while (sqlite3_step(sessions_) == SQLITE_ROW) {
      const auto start = parseTimestamp(textOf(sessions_, 2));
      const auto end = parseTimestamp(textOf(sessions_, 3));
      if (!start || !end) continue;
      const auto total = std::chrono::duration_cast<std::chrono::seconds>(*end - *start).count();
      auto it = idleBySession.find(sqlite3_column_int64(sessions_, 0));
      const std::int64_t sessionActive = total - (it == idleBySession.end() ? 0 : it->second);
      // Session 1 with ten events lasts 360 seconds, less 70 idle, and adds 290; a session over
      // four hours, or one whose idle time uses up its length, adds nothing.
      if (total > 0 && total <= 14400 && sessionActive > 0) stats.activeSeconds += sessionActive;
    }
    sqlite3_reset(sessions_);
    raw_.exec("COMMIT");
    return stats;
  }

  // The last event time read, so that the parsing of every event time is kept.
  Timestamp lastEventAt() const { return lastEventAt_; }

 private:
  // The view points into SQLite's memory and holds only until the statement's next step or reset;
  // NULL becomes an empty view.
  static std::string_view textOf(sqlite3_stmt* statement, int column) {
    auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
  }

  RawDatabase raw_;
  sqlite3_stmt* articles_ = nullptr;
  sqlite3_stmt* sessions_ = nullptr;
  sqlite3_stmt* events_ = nullptr;
  Timestamp lastEventAt_{};
};

}  // namespace ls::bench
