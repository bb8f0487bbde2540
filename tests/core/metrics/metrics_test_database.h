/*
 * Test rows are written straight with SQL through the one writer of an in-memory database, so a
 * test can store values that the record types would not hold. The insert helpers return the new
 * row's id, and that id links the rows: an article comes first, then its sessions, then the events
 * and highlights that name both. The remaining helpers run free SQL, to change rows or to read
 * single values back after the code under test has run.
 */
#pragma once

// A migrated private database for the metrics tests, with helpers that insert the rows the
// statistics read, written in the stored time form.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/timestamp.h"

namespace ls::metrics_test {

class MetricsTestDatabase {
 public:
  // The writer comes from the database, so database has to stay declared before it: members are
  // initialised in the order of declaration, not of this list.
  MetricsTestDatabase() : database(DezavIdazirod::inMemory()), writer(database.dbWriter()) {}

  // The creation and update times are fixed, so a test can tell whether a repair touched
  // updated_at. By default completed_at is an empty text, not NULL.
  std::int64_t insertArticle(const std::string& kind = "text", const std::string& html = "",
                             std::int64_t characters = 0, std::int64_t words = 0,
                             const std::string& completedAt = "", const std::string& topic = "") {
    return writer->write([&](Connection& db) {
      db.execute(
          "INSERT INTO articles (title, kind, content_html, character_count, word_count, completed_at, topic,"
          " created_at, updated_at) VALUES ('文章', ?, ?, ?, ?, ?, ?, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')",
          {kind, html, characters, words, completedAt, topic});
      // Read in the same write as the insert, so the id belongs to this row.
      return db.lastInsertedRowID();
    });
  }

  // Without an end the column is NULL, which is how a session still open is stored.
  std::int64_t insertSession(std::int64_t articleId, const std::string& startedAt,
                             const std::optional<std::string>& endedAt, std::int64_t pagesRead = 0,
                             bool completedMinimumLoop = false) {
    return writer->write([&](Connection& db) {
      db.execute(
          "INSERT INTO reading_sessions (article_id, started_at, ended_at, pages_read, completed_minimum_loop)"
          " VALUES (?, ?, ?, ?, ?)",
          {articleId, startedAt, endedAt, pagesRead, completedMinimumLoop});
      return db.lastInsertedRowID();
    });
  }

  // The type and time are plain text, so unknown types and unreadable times can be stored too.
  std::int64_t insertEvent(std::int64_t sessionId, std::int64_t articleId, const std::string& type,
                           const std::string& occurredAt, std::int64_t durationSeconds = 0) {
    return writer->write([&](Connection& db) {
      db.execute(
          "INSERT INTO reading_events (session_id, article_id, type, occurred_at, duration_seconds)"
          " VALUES (?, ?, ?, ?, ?)",
          {sessionId, articleId, type, occurredAt, durationSeconds});
      return db.lastInsertedRowID();
    });
  }

  std::int64_t insertHighlight(std::int64_t articleId, std::optional<std::int64_t> sessionId,
                               const std::string& topic = "未分类") {
    return writer->write([&](Connection& db) {
      db.execute(
          "INSERT INTO highlights (article_id, session_id, excerpt, topic, created_at)"
          " VALUES (?, ?, '摘录', ?, '2024-01-01T00:00:00Z')",
          {articleId, sessionId, topic});
      return db.lastInsertedRowID();
    });
  }

  void execute(const std::string& sql, const StatementArguments& arguments = {}) {
    writer->write([&](Connection& db) { db.execute(sql, arguments); });
  }

  // Gives nothing both for a missing row and for a NULL value.
  template <class T>
  std::optional<T> scalar(const std::string& sql, const StatementArguments& arguments = {}) {
    return writer->read([&](Connection& db) { return db.fetchScalar<T>(sql, arguments); });
  }

  std::optional<std::string> text(const std::string& sql, const StatementArguments& arguments = {}) {
    return scalar<std::string>(sql, arguments);
  }

  DezavIdazirod database;
  std::shared_ptr<DatabaseWriter> writer;
};

}  // namespace ls::metrics_test
