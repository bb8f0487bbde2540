/*
 * Seeds and inspects a test database with plain SQL beside the article store under test. The SQL
 * helpers and the fixture's store share one database writer, so rows that a helper inserts are
 * there for the store to read.
 */
#pragma once

// Shared by the database, migration and article-store tests: a database file in a private folder,
// opened by the application's opener, with a clock that stands still, and small SQL helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/clock.h"
#include "core/time/timestamp.h"
#include "tests/support/temp_dir.h"

namespace ls::storage_test {

// 2024-01-02T03:04:05Z
inline const Timestamp kT0 = timestampFromSeconds(1'704'164'645);

inline std::string text(DatabaseWriter& writer, const std::string& sql,
                        const StatementArguments& arguments = {}) {
  return writer.read([&](Connection& db) {
    auto value = db.fetchScalar<std::string>(sql, arguments);
    // Keeps a missing value apart from an empty string in an assertion.
    return value.value_or("<null>");
  });
}

inline std::int64_t count(DatabaseWriter& writer, const std::string& sql,
                          const StatementArguments& arguments = {}) {
  // A missing value becomes -1, which COUNT(*) cannot return, so it cannot pass for an empty
  // table.
  return writer.read([&](Connection& db) { return db.fetchScalar<std::int64_t>(sql, arguments).value_or(-1); });
}

inline void exec(DatabaseWriter& writer, const std::string& sql, const StatementArguments& arguments = {}) {
  writer.write([&](Connection& db) { db.execute(sql, arguments); });
}

// An article row written directly, the way older versions or other writers leave them.
inline std::int64_t insertArticleRow(DatabaseWriter& writer, const std::string& title = "t",
                                     const std::string& updatedAt = "2024-01-01T00:00:00Z") {
  return writer.write([&](Connection& db) {
    db.execute("INSERT INTO articles (title, kind, created_at, updated_at) VALUES (?, 'text', ?, ?)",
               {title, updatedAt, updatedAt});
    // Read in the same write block, because the id belongs to the connection and a later insert on
    // it would replace the value.
    return db.lastInsertedRowID();
  });
}

inline ArticleStore::CreateInput articleInput(const std::string& title = "标题") {
  ArticleStore::CreateInput input;
  input.title = title;
  input.kind = ArticleKind::text;
  input.sourceUrl = "https://example.com/a";
  input.content = "正文";
  input.contentHtml = "<p>正文</p>";
  input.characterCount = 2;
  input.wordCount = 2;
  input.pageCount = 1;
  return input;
}

class ArticleStoreTest : public testing::Test {
 protected:
  // A second store on the same writer and clock, differing from the fixture's store only in its
  // gate.
  ArticleStore storeWith(ImportQualityGate gate) const {
    return ArticleStore(database.dbWriter(), std::move(gate), clock);
  }

  // Members are built in this order and destroyed in reverse: the folder has to exist before the
  // database opens its file there, and the store needs both database and clock.
  test::TempDir dir;
  DezavIdazirod database{(dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kT0);
  ArticleStore store{database.dbWriter(), {}, clock};
  DatabaseWriter& writer = *database.dbWriter();
};

}  // namespace ls::storage_test
