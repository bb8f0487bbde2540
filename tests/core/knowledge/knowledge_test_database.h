/*
 * Gives tests a real database in its own temporary folder and helpers that write source rows with
 * plain SQL, so a test controls the exact text and timestamps. The helpers go through the one
 * shared writer, which tests also hand to the code under test, so both sides see the same rows.
 * Writing here triggers no ingestion; a test that wants chunks must ask for them afterwards.
 */
#pragma once

// What the knowledge tests share: a migrated database file in a private folder, a clock that
// stands still, and the rows chunks are made from.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/clock.h"
#include "core/time/timestamp.h"
#include "tests/support/temp_dir.h"

namespace ls::knowledge_test {

inline Timestamp at(double secondsSince1970) { return timestampFromSeconds(secondsSince1970); }

// 2024-01-02T03:04:05Z
inline constexpr double kT0 = 1'704'164'645;

class KnowledgeTestDatabase {
 public:
  KnowledgeTestDatabase()
      : database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip),
        writer(database.dbWriter()),
        clock(std::make_shared<ManualClock>(at(kT0))) {}

  // The single timestamp fills both created_at and updated_at.
  std::int64_t insertArticle(const std::string& title, const std::string& content, const std::string& topic = "",
                             const std::string& sourceUrl = "https://example.com/a",
                             const std::string& updatedAt = "2024-01-01T00:00:00Z") {
    return writer->write([&](Connection& db) {
      db.execute(
          "INSERT INTO articles (title, kind, source_url, content, topic, created_at, updated_at) "
          "VALUES (?, 'text', ?, ?, ?, ?, ?)",
          {title, sourceUrl, content, topic, updatedAt, updatedAt});
      // Read inside the same write block, so that no other write can come between the insert and
      // its id.
      return db.lastInsertedRowID();
    });
  }

  std::int64_t insertHighlight(std::int64_t articleId, const std::string& excerpt, const std::string& note = "",
                               const std::string& createdAt = "2024-01-01T01:00:00Z") {
    return writer->write([&](Connection& db) {
      db.execute("INSERT INTO highlights (article_id, excerpt, note, created_at) VALUES (?, ?, ?, ?)",
                 {articleId, excerpt, note, createdAt});
      return db.lastInsertedRowID();
    });
  }

  // An article has one note row, so a second call replaces the text and time of the first.
  void setNote(std::int64_t articleId, const std::string& body, const std::string& updatedAt = "2024-01-01T02:00:00Z") {
    execute(
        "INSERT INTO notes (article_id, body, updated_at) VALUES (?, ?, ?) "
        "ON CONFLICT(article_id) DO UPDATE SET body = excluded.body, updated_at = excluded.updated_at",
        {articleId, body, updatedAt});
  }

  // Stores the text unchecked, which lets tests put in malformed JSON. On a repeated call only the
  // messages change.
  void setMessages(std::int64_t articleId, const std::string& messagesJson) {
    execute(
        "INSERT INTO ai_conversations (article_id, messages, updated_at) VALUES (?, ?, '2024-01-01T03:00:00Z') "
        "ON CONFLICT(article_id) DO UPDATE SET messages = excluded.messages",
        {articleId, messagesJson});
  }

  void execute(const std::string& sql, const StatementArguments& arguments = {}) {
    writer->write([&](Connection& db) { db.execute(sql, arguments); });
  }

  template <class T>
  std::optional<T> scalar(const std::string& sql, const StatementArguments& arguments = {}) {
    return writer->read([&](Connection& db) { return db.fetchScalar<T>(sql, arguments); });
  }

  // A missing value becomes -1, which no COUNT can return, so it cannot pass for zero rows.
  std::int64_t count(const std::string& sql, const StatementArguments& arguments = {}) {
    return scalar<std::int64_t>(sql, arguments).value_or(-1);
  }

  // Declared first because the database file lies in this folder: it must exist before the
  // database opens and is destroyed after the database member.
  test::TempDir dir;
  DezavIdazirod database;
  std::shared_ptr<DatabaseWriter> writer;
  std::shared_ptr<ManualClock> clock;
};

}  // namespace ls::knowledge_test
