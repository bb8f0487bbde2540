#pragma once

// What the store tests share: a database file opened and migrated by the application's opener in
// a private folder, a clock that stands still, a knowledge ingestor that records its calls, and
// helpers for the rows the stores refer to.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db/database_writer.h"
#include "core/log/log.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/knowledge_ingesting.h"
#include "core/time/clock.h"
#include "core/time/timestamp.h"
#include "tests/support/temp_dir.h"

namespace ls::store_test {

inline Timestamp at(double secondsSince1970) { return timestampFromSeconds(secondsSince1970); }

// 2023-11-14T22:13:20Z
inline constexpr double kStart = 1'700'000'000;

class StoreTestDatabase {
 public:
  StoreTestDatabase()
      : database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip),
        writer(database.dbWriter()),
        clock(std::make_shared<ManualClock>(at(kStart))) {}

  std::int64_t insertArticle(const std::string& title = "文章", const std::string& sourceUrl = "https://example.com/a",
                             const std::string& topic = "") {
    return writer->write([&](Connection& db) {
      db.execute(
          "INSERT INTO articles (title, kind, source_url, topic, created_at, updated_at) "
          "VALUES (?, 'text', ?, ?, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')",
          {title, sourceUrl, topic});
      return db.lastInsertedRowID();
    });
  }

  // An open reading session of the article.
  std::int64_t insertSession(std::int64_t articleId) {
    return writer->write([&](Connection& db) {
      db.execute("INSERT INTO reading_sessions (article_id, started_at) VALUES (?, '2024-01-01T00:00:00Z')",
                 {articleId});
      return db.lastInsertedRowID();
    });
  }

  void deleteArticle(std::int64_t id) {
    writer->write([&](Connection& db) { db.execute("DELETE FROM articles WHERE id = ?", {id}); });
  }

  void execute(const std::string& sql, const StatementArguments& arguments = {}) {
    writer->write([&](Connection& db) { db.execute(sql, arguments); });
  }

  template <class T>
  std::optional<T> scalar(const std::string& sql, const StatementArguments& arguments = {}) {
    return writer->read([&](Connection& db) { return db.fetchScalar<T>(sql, arguments); });
  }

  std::int64_t count(const std::string& table) {
    return scalar<std::int64_t>("SELECT COUNT(*) FROM " + table).value_or(-1);
  }

  test::TempDir dir;
  DezavIdazirod database;
  std::shared_ptr<DatabaseWriter> writer;
  std::shared_ptr<ManualClock> clock;
};

// Records every ingest. `probe` runs inside the ingest with its own read of the database: it
// fails (the writer is not re-entrant) when called inside the store's transaction, and it sees
// the store's write only once that has committed.
class RecordingIngestor final : public KnowledgeIngesting {
 public:
  void ingestArticle(std::int64_t articleId) override {
    calls.push_back(articleId);
    if (probe) probed.push_back(probe(articleId));
    if (fail) throw std::runtime_error("vault folder is not writable");
  }

  std::vector<std::int64_t> calls;
  std::function<std::int64_t(std::int64_t)> probe;
  std::vector<std::int64_t> probed;
  bool fail = false;
};

// Collects log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = setLogSink([this](const LogRecord& record) {
      std::lock_guard lock(mutex_);
      records_.push_back(record);
    });
  }
  ~LogCapture() { setLogSink(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogRecord> records() const {
    std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LogRecord> records_;
  LogSink previous_;
};

}  // namespace ls::store_test
