// The rebuild of the articles table with its long texts last ("v15_article_long_texts_last"), on a
// library that the version before it made (tests/fixtures/storage/library-before-long-texts-last.sqlite:
// five articles, one removed for good, with a reading session, a highlight and its export, a note,
// an AI conversation, a knowledge-base entry and knowledge chunks with their full-text index).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stop_token>
#include <utility>
#include <string>
#include <vector>

#include "core/db/database_pool.h"
#include "core/db/database_error.h"
#include "core/storage/article_store.h"
#include "core/storage/database_schema.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/core/storage/database_test_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

using storage_test::count;
using storage_test::exec;
using storage_test::text;

// Every column the articles table had before, in its order then.
const std::vector<std::string> kArticleColumns{
    "id", "title", "kind", "source_url", "content", "content_html", "file_path", "character_count",
    "word_count", "page_count", "created_at", "updated_at", "quality_status", "import_warnings",
    "content_length", "html_length", "last_imported_at", "completed_at", "archived_at", "tags", "topic",
    "relevance_score", "relevance_reason", "published_at", "author", "translated_title",
    "translated_content", "source_language", "source_url_dedup", "value_score", "timeliness_bonus",
    "timeliness_class", "score_reason"};

// Everything the library holds, as text: every article column quoted with its type, the other
// tables' rows, the foreign keys, indexes and triggers.
std::vector<std::string> snapshot(DatabaseWriter& writer) {
  return writer.read([](Connection& db) {
    std::vector<std::string> out;
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < kArticleColumns.size(); ++i)
      select += (i ? " || '|' || quote(" : "quote(") + kArticleColumns[i] + ")";
    for (const auto& row : db.fetchAll(select + " FROM articles ORDER BY id")) out.push_back(row.get<std::string>(0));
    for (const char* table : {"reading_sessions", "reading_events", "highlights", "notes", "ai_conversations",
                              "exports", "knowledge_base_entries", "knowledge_chunks", "knowledge_chunk_changes",
                              "settings"}) {
      out.push_back(std::string(table) + ": " +
                    std::to_string(*db.fetchScalar<std::int64_t>("SELECT count(*) FROM " + std::string(table))));
      for (const auto& row : db.fetchAll("SELECT \"from\" || '->' || \"table\" || '.' || \"to\" || ' ' || on_delete "
                                         "FROM pragma_foreign_key_list(?)",
                                         {std::string(table)}))
        out.push_back("  " + row.get<std::string>(0));
    }
    for (const auto& row :
         db.fetchAll("SELECT type || ' ' || name || ' on ' || tbl_name FROM sqlite_master "
                     "WHERE type IN ('index', 'trigger', 'view') ORDER BY type, name"))
      out.push_back(row.get<std::string>(0));
    return out;
  });
}

class LongTextsLastMigrationTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(test::fixturesDir() / "storage" / "library-before-long-texts-last.sqlite", path);
  }

  test::TempDir dir;
  std::filesystem::path path = dir / "larkspan.sqlite";
};

TEST_F(LongTextsLastMigrationTest, KeepsEveryRowKeyIndexAndTriggerOfALibraryTheLastVersionMade) {
  std::vector<std::string> before;
  {
    DatabasePool pool(path.string());
    ASSERT_EQ(pool.read([](Connection& db) { return DatabaseMigrator::appliedIdentifiers(db); }).size(), 14u);
    before = snapshot(pool);
  }
  // Deferred: only the migrations run, none of the start-up jobs that may rewrite a row.
  const DezavIdazirod database(path.string(), ImportedHtmlStartupResanitization::deferred);
  DatabaseWriter& writer = *database.dbWriter();
  EXPECT_EQ(writer.read([](Connection& db) { return DatabaseMigrator::appliedIdentifiers(db); }).back(),
            "v15_article_long_texts_last");
  const std::vector<std::string> after = snapshot(writer);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i]) << "line " << i;
  EXPECT_EQ(text(writer, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(count(writer, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  EXPECT_EQ(count(writer, "SELECT count(*) FROM articles WHERE content_preview IS NOT substr(content, 1, 240)"), 0);
  EXPECT_EQ(count(writer, "SELECT count(*) FROM articles WHERE length(content) > 240"), 4);

  // The id of the article removed for good is not handed out again.
  EXPECT_EQ(count(writer, "SELECT max(id) FROM articles"), 4);
  EXPECT_EQ(storage_test::insertArticleRow(writer), 6);
  // The full-text index still finds the chunks, and removing an article still takes what hangs on it.
  const std::int64_t chunks = count(writer, "SELECT count(*) FROM knowledge_chunks_fts WHERE knowledge_chunks_fts MATCH '慢读不是'");
  EXPECT_GT(chunks, 0);
  exec(writer, "DELETE FROM articles WHERE id = 1");
  for (const char* table : {"reading_sessions", "reading_events", "highlights", "knowledge_base_entries", "knowledge_chunks"})
    EXPECT_EQ(count(writer, std::string("SELECT count(*) FROM ") + table + " WHERE article_id = 1"), 0) << table;
  EXPECT_EQ(count(writer, "SELECT count(*) FROM exports WHERE highlight_id IS NULL"), 1);
  EXPECT_EQ(count(writer, "SELECT count(*) FROM knowledge_chunks_fts WHERE knowledge_chunks_fts MATCH '慢读不是'"), 0);
}

TEST_F(LongTextsLastMigrationTest, TheLongTextsComeLastAndThePreviewBeforeThem) {
  const DezavIdazirod database(path.string(), ImportedHtmlStartupResanitization::skip);
  const auto columns = database.dbWriter()->read(
      [](Connection& db) { return db.fetchColumn<std::string>("SELECT name FROM pragma_table_xinfo('articles')"); });
  ASSERT_EQ(columns.size(), kArticleColumns.size() + 1);
  EXPECT_EQ(std::vector<std::string>(columns.end() - 4, columns.end()),
            (std::vector<std::string>{"content_preview", "translated_content", "content", "content_html"}));
}

// Views and other tables' triggers that name articles, and triggers on it, come through the rebuild.
TEST(LongTextsLastMigration, KeepsViewsAndTriggersThatNameArticles) {
  test::TempDir dir;
  DatabasePool pool((dir / "larkspan.sqlite").string());
  const DatabaseMigrator migrator = makeDatabaseMigrator();
  migrator.migrate(pool, "v14_article_score_components");
  exec(pool, "INSERT INTO articles (title, kind, content, created_at, updated_at) VALUES ('a', 'text', 'x', 't', 't')");
  pool.write([](Connection& db) {
    db.executeScript(
        "CREATE VIEW finished AS SELECT id, title FROM articles WHERE completed_at != '';\n"
        "CREATE TABLE audit (article_id INTEGER, what TEXT);\n"
        "CREATE TRIGGER audit_highlight AFTER INSERT ON highlights BEGIN\n"
        "  INSERT INTO audit SELECT id, 'highlighted ' || title FROM articles WHERE id = NEW.article_id;\n"
        "END;\n"
        "CREATE TRIGGER audit_completion AFTER UPDATE OF completed_at ON articles BEGIN\n"
        "  INSERT INTO audit VALUES (NEW.id, 'completed');\n"
        "END;\n"
        "CREATE TRIGGER audit_removal AFTER DELETE ON articles BEGIN\n"
        "  INSERT INTO audit VALUES (OLD.id, 'removed');\n"
        "END;");
  });
  migrator.migrate(pool);
  EXPECT_EQ(count(pool, "SELECT count(*) FROM audit"), 0) << "a trigger fired as the rows moved";
  exec(pool, "UPDATE articles SET completed_at = 'now' WHERE id = 1");
  exec(pool, "INSERT INTO highlights (article_id, excerpt, created_at) VALUES (1, 'x', 't')");
  EXPECT_EQ(text(pool, "SELECT group_concat(what, ',') FROM audit"), "completed,highlighted a");
  EXPECT_EQ(text(pool, "SELECT title FROM finished"), "a");
}

// A library of long articles the version before made, with this many articles of about 40 KB.
std::filesystem::path libraryBeforeTheRebuild(const test::TempDir& dir, int articles) {
  const std::filesystem::path path = dir / "larkspan.sqlite";
  DatabasePool pool(path.string());
  pool.writeWithoutTransaction([](Connection& db) { db.execute("PRAGMA journal_mode = WAL"); });
  makeDatabaseMigrator().migrate(pool, "v14_article_score_components");
  std::string content;
  while (content.size() < 20000) content += "潮水每天涨落两次，渔民按潮水出海。";
  pool.write([&](Connection& db) {
    for (int i = 0; i < articles; ++i)
      db.execute("INSERT INTO articles (title, kind, content, content_html, created_at, updated_at) "
                 "VALUES (?, 'text', ?, ?, 't', 't')",
                 {"第 " + std::to_string(i) + " 篇", std::to_string(i) + content, "<p>" + content + "</p>"});
  });
  return path;
}

std::uintmax_t fileSize(const std::filesystem::path& path) {
  std::error_code missing;
  std::uintmax_t size = std::filesystem::file_size(path, missing);
  const std::uintmax_t log = std::filesystem::file_size(path.string() + "-wal", missing);
  return missing ? size : size + log;
}

// The update tells how far it got and leaves the file about its size: the old table's pages hold
// the new one's rows as they move, and the log it went through is given back.
TEST(LongTextsLastMigration, TheUpdateTellsItsProgressAndLeavesTheFileItsSize) {
  test::TempDir dir;
  const auto path = libraryBeforeTheRebuild(dir, 200);
  const std::uintmax_t before = fileSize(path);
  ASSERT_TRUE(DezavIdazirod::updateDue(path.string()));
  std::vector<std::pair<std::int64_t, std::int64_t>> told;
  MigrationReporting reporting;
  reporting.progress = [&told](std::int64_t done, std::int64_t total) { told.emplace_back(done, total); };
  DezavIdazirod::update(path.string(), reporting);
  EXPECT_FALSE(DezavIdazirod::updateDue(path.string()));
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(told.front(), std::make_pair(std::int64_t{0}, std::int64_t{200}));
  EXPECT_EQ(told.back(), std::make_pair(std::int64_t{200}, std::int64_t{200}));
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  // A batch's worth above it at most, not the whole library again.
  EXPECT_LT(fileSize(path), before + before / 4) << "before " << before;

  DatabasePool pool(path.string());
  EXPECT_EQ(count(pool, "SELECT count(*) FROM articles"), 200);
  EXPECT_EQ(text(pool, "SELECT substr(content, 1, 3) FROM articles WHERE id = 200"), "199");
  EXPECT_EQ(text(pool, "PRAGMA integrity_check"), "ok");
}

// Stopped halfway (the user quit): nothing changed, and the next opening does it whole.
TEST(LongTextsLastMigration, AStoppedUpdateLeavesTheLibraryAsItWasForTheNextOpening) {
  test::TempDir dir;
  const auto path = libraryBeforeTheRebuild(dir, 100);
  std::stop_source stop;
  MigrationReporting reporting;
  reporting.stop = stop.get_token();
  reporting.progress = [&stop](std::int64_t done, std::int64_t total) {
    if (done >= total / 2) stop.request_stop();
  };
  EXPECT_THROW(DezavIdazirod::update(path.string(), reporting), MigrationStopped);
  EXPECT_TRUE(DezavIdazirod::updateDue(path.string()));
  {
    DatabasePool pool(path.string());
    EXPECT_EQ(count(pool, "SELECT count(*) FROM articles"), 100);
    EXPECT_EQ(count(pool, "SELECT count(*) FROM sqlite_master WHERE name = 'articles_v15'"), 0);
  }
  const DezavIdazirod database(path.string(), ImportedHtmlStartupResanitization::deferred);
  EXPECT_EQ(count(*database.dbWriter(), "SELECT count(*) FROM articles WHERE content_preview LIKE '99潮水%'"), 1);
}

TEST(LongTextsLastMigration, NoLibraryFileIsNoUpdate) {
  test::TempDir dir;
  EXPECT_FALSE(DezavIdazirod::updateDue((dir / "larkspan.sqlite").string()));
  const DezavIdazirod database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::deferred);
  EXPECT_FALSE(DezavIdazirod::updateDue((dir / "larkspan.sqlite").string()));
}

// The shared tool that fills a tester's library names only these columns; the preview follows the
// content of such an insert and of any later update.
TEST(LongTextsLastMigration, ThePreviewFollowsEveryWriteOfTheContent) {
  test::TempDir dir;
  const DezavIdazirod database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip);
  DatabaseWriter& writer = *database.dbWriter();
  std::string content;
  for (int i = 0; i < 100; ++i) content += "慢读" + std::to_string(i);
  exec(writer,
       "insert into articles(title,kind,source_url,content,content_html,created_at,updated_at,relevance_score,"
       "value_score) values(?,?,?,?,?,?,?,?,?)",
       {"t", "text", "https://example.org/1", content, "<p>" + content + "</p>", "2024-01-01T00:00:00Z",
        "2024-01-01T00:00:00Z", 60, 60});
  EXPECT_EQ(text(writer, "SELECT content_preview FROM articles"), text(writer, "SELECT substr(content, 1, 240) FROM articles"));
  EXPECT_EQ(count(writer, "SELECT length(content_preview) FROM articles"), 240);
  exec(writer, "UPDATE articles SET content = '短'");
  EXPECT_EQ(text(writer, "SELECT content_preview FROM articles"), "短");
  EXPECT_THROW(exec(writer, "UPDATE articles SET content_preview = 'x'"), DatabaseError);
}

}  // namespace
}  // namespace ls
