// The reading statistics of a library of 1 000 articles, 10 000 ended sessions and 100 000 reading
// events, read from a database file and summarised, against the same three queries run through
// the bare sqlite3 C API with only the aggregation they need (active seconds and interruptions
// per session, completed articles). Target: at most twice the bare side.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "bench/sqlite_support.h"
#include "core/metrics/reading_stats_loading.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/clock.h"
#include "core/time/timestamp.h"

namespace {

using ls::bench::BenchDir;
using ls::bench::RawDatabase;

constexpr int kArticles = 1000;
constexpr int kSessions = 10000;
constexpr int kEventsPerSession = 10;

const ls::Timestamp kNow = *ls::parseTimestamp("2024-03-07T12:00:00Z");

struct MetricsLibrary {
  BenchDir dir;
  std::string path = dir.file("metrics.sqlite");
  std::unique_ptr<ls::DezavIdazirod> database;

  MetricsLibrary() {
    database = std::make_unique<ls::DezavIdazirod>(path, ls::ImportedHtmlStartupResanitization::skip);
    RawDatabase raw(path);
    raw.exec("BEGIN");
    sqlite3_stmt* article = raw.prepare(
        "INSERT INTO articles (id, title, kind, character_count, word_count, completed_at, created_at, updated_at)"
        " VALUES (?, '文章', ?, 3000, ?, ?, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')");
    for (int i = 1; i <= kArticles; ++i) {
      sqlite3_bind_int(article, 1, i);
      sqlite3_bind_text(article, 2, i % 10 == 0 ? "pdf" : "text", -1, SQLITE_STATIC);
      sqlite3_bind_int(article, 3, i % 3 == 0 ? 0 : 1200);
      const std::string completed = i % 2 == 0 ? ls::lsIso(kNow - std::chrono::hours(i % 500)) : "";
      sqlite3_bind_text(article, 4, completed.c_str(), -1, SQLITE_TRANSIENT);
      step(article);
    }
    sqlite3_finalize(article);
    sqlite3_stmt* session = raw.prepare(
        "INSERT INTO reading_sessions (id, article_id, started_at, ended_at) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* event = raw.prepare(
        "INSERT INTO reading_events (session_id, article_id, type, occurred_at, duration_seconds)"
        " VALUES (?, ?, ?, ?, ?)");
    for (int s = 1; s <= kSessions; ++s) {
      const int articleId = 1 + s % kArticles;
      const ls::Timestamp start = kNow - std::chrono::minutes(s * 9);  // about two months back
      sqlite3_bind_int(session, 1, s);
      sqlite3_bind_int(session, 2, articleId);
      const std::string started = ls::lsIso(start);
      const std::string ended = ls::lsIso(start + std::chrono::minutes(5 + s % 40));
      sqlite3_bind_text(session, 3, started.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(session, 4, ended.c_str(), -1, SQLITE_TRANSIENT);
      step(session);
      for (int e = 0; e < kEventsPerSession; ++e) {
        const bool idle = e % 4 == 3;
        const std::string at = ls::lsIso(start + std::chrono::seconds(20 * (e + 1)));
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

  static void step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error("insert failed");
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
};

MetricsLibrary& library() {
  static MetricsLibrary instance;
  return instance;
}

void BM_ReadingStatsSummary_Database(benchmark::State& state) {
  MetricsLibrary& lib = library();
  const ls::ManualClock clock(kNow);
  const ls::ReadingCalendar calendar = ls::ReadingCalendar::current();
  for (auto _ : state) {
    ls::ReadingStatsSummary summary = ls::readingStats(*lib.database, clock, calendar);
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_ReadingStatsSummary_Database)->Unit(benchmark::kMillisecond);

std::string_view textOf(sqlite3_stmt* statement, int column) {
  auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

void BM_ReadingStatsSummary_SqliteApi(benchmark::State& state) {
  MetricsLibrary& lib = library();
  RawDatabase raw(lib.path);
  sqlite3_stmt* articles = raw.prepare(
      "SELECT id, kind, character_count, word_count, completed_at, archived_at FROM articles ORDER BY id");
  sqlite3_stmt* sessions = raw.prepare(
      "SELECT id, article_id, started_at, ended_at, current_page, pages_read, completed_minimum_loop\n"
      "FROM reading_sessions WHERE ended_at IS NOT NULL ORDER BY started_at ASC");
  sqlite3_stmt* events = raw.prepare(
      "SELECT id, session_id, article_id, type, occurred_at, duration_seconds\n"
      "FROM reading_events ORDER BY occurred_at ASC");
  for (auto _ : state) {
    raw.exec("BEGIN");
    std::int64_t completed = 0;
    while (sqlite3_step(articles) == SQLITE_ROW) {
      const bool done = ls::parseTimestamp(textOf(articles, 4)).has_value();
      const bool removed = ls::parseTimestamp(textOf(articles, 5)).has_value();
      completed += done && !removed;
    }
    sqlite3_reset(articles);
    std::unordered_map<std::int64_t, std::int64_t> idleBySession;
    std::int64_t interruptions = 0;
    while (sqlite3_step(events) == SQLITE_ROW) {
      const auto occurred = ls::parseTimestamp(textOf(events, 4));
      benchmark::DoNotOptimize(occurred);
      const std::int64_t seconds = sqlite3_column_int64(events, 5);
      if (textOf(events, 3) == "idle" && seconds >= 30) {
        idleBySession[sqlite3_column_int64(events, 1)] += seconds;
        ++interruptions;
      }
    }
    sqlite3_reset(events);
    std::int64_t active = 0;
    while (sqlite3_step(sessions) == SQLITE_ROW) {
      const auto start = ls::parseTimestamp(textOf(sessions, 2));
      const auto end = ls::parseTimestamp(textOf(sessions, 3));
      if (!start || !end) continue;
      const auto total = std::chrono::duration_cast<std::chrono::seconds>(*end - *start).count();
      auto it = idleBySession.find(sqlite3_column_int64(sessions, 0));
      const std::int64_t sessionActive = total - (it == idleBySession.end() ? 0 : it->second);
      if (total > 0 && total <= 14400 && sessionActive > 0) active += sessionActive;
    }
    sqlite3_reset(sessions);
    raw.exec("COMMIT");
    benchmark::DoNotOptimize(completed);
    benchmark::DoNotOptimize(active);
    benchmark::DoNotOptimize(interruptions);
  }
  sqlite3_finalize(articles);
  sqlite3_finalize(sessions);
  sqlite3_finalize(events);
}
BENCHMARK(BM_ReadingStatsSummary_SqliteApi)->Unit(benchmark::kMillisecond);

}  // namespace
