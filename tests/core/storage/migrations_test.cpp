/*
 * Runs the schema migrator on a SQLite file of the test's own and checks both the schema it ends
 * with and what it does to rows that were there before. Schema tests migrate all the way and
 * compare SQLite's own catalog with literal lists. Data tests stop at a named migration, plant
 * rows in that version's shape, finish the migration and read back what is left. That order
 * matters, since rows planted after the last migration would never meet the step under test. The
 * fixture's pool and migrator are shared by its helpers, so each call goes on from the state the
 * one before left in the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/db/database_error.h"
#include "core/db/database_pool.h"
#include "core/storage/database_schema.h"
#include "tests/core/storage/database_test_fixture.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using storage_test::count;
using storage_test::exec;
using storage_test::text;

class MigrationsTest : public testing::Test {
 protected:
  // The named migration is included: after migrateTo("v3_knowledge_base") the applied list ends
  // with v3 itself, and a later migrateAll() continues with v4.
  void migrateTo(std::string_view last) { migrator.migrate(pool, last); }
  void migrateAll() { migrator.migrate(pool); }
  // Takes 'table' or 'index' as the type. The sqlite_ filter drops what SQLite makes by itself,
  // such as the automatic index behind a TEXT primary key, so the expected lists hold declared
  // names only. Sorting by name lets them be compared as plain vectors.
  std::vector<std::string> names(const std::string& type) {
    return pool.read([&](Connection& db) {
      return db.fetchColumn<std::string>(
          "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' "
          "AND name != 'ls_migrations' ORDER BY name",
          {type});
    });
  }
  // "name type notnull default pk" of every column, in table order.
  std::vector<std::string> columns(const std::string& table) {
    // The default comes back as SQL text, so an empty string default shows as two quotes, and a
    // column without one gives NULL, which is why isNull is asked before the value is read. A text
    // column with both parts reads "source_url TEXT NOT NULL DEFAULT ''". An unknown table gives
    // no rows and so an empty vector, not an error.
    return pool.read([&](Connection& db) {
      std::vector<std::string> out;
      // notnull is a keyword in SQLite and has to be quoted to be read as a column name. pk is the
      // column's place in the primary key, counted from 1, with 0 for columns outside it.
      for (const auto& row : db.fetchAll("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
                                         {table})) {
        out.push_back(row.get<std::string>(0) + " " + row.get<std::string>(1) +
                      (row.get<int>(2) ? " NOT NULL" : "") +
                      (row.isNull(3) ? "" : " DEFAULT " + row.get<std::string>(3)) +
                      (row.get<int>(4) ? " PK" : ""));
      }
      return out;
    });
  }
  // Orphans are planted the way a crash or an old version left them: with enforcement off.
  void execWithoutForeignKeys(const std::string& sql) {
    pool.writeWithoutTransaction([&](Connection& db) {
      db.execute("PRAGMA foreign_keys = OFF");
      db.executeScript(sql);
      db.execute("PRAGMA foreign_keys = ON");
    });
  }

  // Members are built in this order and destroyed in reverse: the pool takes its path from dir, so
  // dir must come first, and the pool is gone before dir is.
  test::TempDir dir;
  DatabasePool pool{(dir / "larkspan.sqlite").string()};
  DatabaseMigrator migrator = makeDatabaseMigrator();
};

TEST_F(MigrationsTest, EmptyDatabaseGetsEveryTableAndIndex) {
  migrateAll();
  // The total changes with every migration added, even one that creates no table or index.
  EXPECT_EQ(migrator.appliedMigrations(pool).size(), 15u);
  EXPECT_EQ(names("table"),
            (std::vector<std::string>{"ai_conversations", "articles", "export_templates", "exports",
                                      "highlights", "import_attempts", "import_timing_items",
                                      "import_timing_runs", "knowledge_base_entries", "notes",
                                      "reading_events", "reading_sessions", "settings"}));
  EXPECT_EQ(names("index"),
            (std::vector<std::string>{
                "idx_articles_source_url", "idx_articles_source_url_dedup", "idx_exports_article_id",
                "idx_exports_highlight_id", "idx_highlights_article_id", "idx_import_attempts_domain",
                "idx_import_timing_items_domain", "idx_import_timing_items_source",
                "idx_import_timing_runs_occurred", "idx_knowledge_base_status",
                "idx_reading_events_session_id", "idx_reading_sessions_article_id"}));
}

// Running twice in a row must leave one entry for each name: a migration recorded again would make
// the list longer than kDatabaseMigrationNames, and one recorded out of turn would break the
// vector comparison.
TEST_F(MigrationsTest, MigrationsAreRecordedInOrderAndRunOnce) {
  migrateAll();
  migrateAll();
  std::vector<std::string> expected(kDatabaseMigrationNames.begin(), kDatabaseMigrationNames.end());
  EXPECT_EQ(migrator.appliedMigrations(pool), expected);
  // The static form works on a connection the caller already holds, here inside a read, and must
  // report the same list as the member that takes the pool.
  EXPECT_EQ(pool.read([](Connection& db) { return DatabaseMigrator::appliedIdentifiers(db); }), expected);
}

// The vectors are compared in order, so a column that has moved fails just like one with another
// type or default. A migration that adds or rebuilds columns has to be matched here at the exact
// position.
TEST_F(MigrationsTest, ColumnsTypesAndDefaults) {
  migrateAll();
  const std::map<std::string, std::vector<std::string>> expected{
      {"articles",
       {"id INTEGER PK", "title TEXT NOT NULL", "kind TEXT NOT NULL", "source_url TEXT NOT NULL DEFAULT ''",
        "file_path TEXT NOT NULL DEFAULT ''", "character_count INTEGER NOT NULL DEFAULT 0",
        "word_count INTEGER NOT NULL DEFAULT 0", "page_count INTEGER NOT NULL DEFAULT 0",
        "created_at TEXT NOT NULL", "updated_at TEXT NOT NULL",
        "quality_status TEXT NOT NULL DEFAULT 'ok'", "import_warnings TEXT NOT NULL DEFAULT '[]'",
        "content_length INTEGER NOT NULL DEFAULT 0", "html_length INTEGER NOT NULL DEFAULT 0",
        "last_imported_at TEXT NOT NULL DEFAULT ''", "completed_at TEXT NOT NULL DEFAULT ''",
        "archived_at TEXT NOT NULL DEFAULT ''", "tags TEXT NOT NULL DEFAULT '[]'",
        "topic TEXT NOT NULL DEFAULT ''", "relevance_score DOUBLE NOT NULL DEFAULT 0",
        "relevance_reason TEXT NOT NULL DEFAULT ''", "published_at TEXT NOT NULL DEFAULT ''",
        "author TEXT NOT NULL DEFAULT ''", "translated_title TEXT NOT NULL DEFAULT ''",
        "source_language TEXT NOT NULL DEFAULT ''", "source_url_dedup TEXT NOT NULL DEFAULT ''",
        "value_score DOUBLE NOT NULL DEFAULT 0", "timeliness_bonus DOUBLE NOT NULL DEFAULT 0",
        "timeliness_class TEXT NOT NULL DEFAULT ''", "score_reason TEXT NOT NULL DEFAULT ''",
        // The long texts last (the generated content_preview before them is not listed here).
        "translated_content TEXT NOT NULL DEFAULT ''", "content TEXT NOT NULL DEFAULT ''",
        "content_html TEXT NOT NULL DEFAULT ''"}},
      {"reading_sessions",
       {"id INTEGER PK", "article_id INTEGER NOT NULL", "started_at TEXT NOT NULL", "ended_at TEXT",
        "current_page INTEGER NOT NULL DEFAULT 1", "pages_read INTEGER NOT NULL DEFAULT 0",
        "completed_minimum_loop INTEGER NOT NULL DEFAULT 0"}},
      {"reading_events",
       {"id INTEGER PK", "session_id INTEGER NOT NULL", "article_id INTEGER NOT NULL", "type TEXT NOT NULL",
        "occurred_at TEXT NOT NULL", "duration_seconds INTEGER NOT NULL DEFAULT 0"}},
      {"highlights",
       {"id INTEGER PK", "article_id INTEGER NOT NULL", "session_id INTEGER", "excerpt TEXT NOT NULL",
        "note TEXT NOT NULL DEFAULT ''", "topic TEXT NOT NULL DEFAULT '未分类'",
        "usage TEXT NOT NULL DEFAULT '待补'", "page_number INTEGER", "created_at TEXT NOT NULL",
        "suggested_usage TEXT NOT NULL DEFAULT ''"}},
      {"notes", {"article_id INTEGER PK", "body TEXT NOT NULL DEFAULT ''", "updated_at TEXT NOT NULL"}},
      {"ai_conversations",
       {"article_id INTEGER PK", "messages TEXT NOT NULL DEFAULT '[]'", "updated_at TEXT NOT NULL"}},
      {"settings", {"key TEXT PK", "value TEXT NOT NULL"}},
      {"exports",
       {"id INTEGER PK", "highlight_id INTEGER", "file_path TEXT NOT NULL", "created_at TEXT NOT NULL",
        "article_id INTEGER", "package_id TEXT"}},
      {"knowledge_base_entries",
       {"article_id INTEGER PK", "export_status TEXT NOT NULL DEFAULT 'not_exported'",
        "last_exported_at TEXT NOT NULL DEFAULT ''", "last_export_package_id TEXT NOT NULL DEFAULT ''",
        "suggested_topic TEXT NOT NULL DEFAULT ''", "suggested_tags TEXT NOT NULL DEFAULT '[]'",
        "suggested_usage TEXT NOT NULL DEFAULT ''", "article_summary TEXT NOT NULL DEFAULT ''",
        "related_topics TEXT NOT NULL DEFAULT '[]'", "updated_at TEXT NOT NULL"}},
      {"export_templates",
       {"id TEXT PK", "name TEXT NOT NULL", "frontmatter TEXT NOT NULL", "body_template TEXT NOT NULL",
        "highlight_template TEXT NOT NULL", "is_default INTEGER NOT NULL DEFAULT 0"}},
      {"import_attempts",
       {"id INTEGER PK", "domain TEXT NOT NULL", "source_url TEXT NOT NULL DEFAULT ''",
        "capture_path TEXT NOT NULL", "result TEXT NOT NULL", "warnings TEXT NOT NULL DEFAULT '[]'",
        "used_fallback INTEGER NOT NULL DEFAULT 0", "content_length INTEGER NOT NULL DEFAULT 0",
        "occurred_at TEXT NOT NULL", "source_kind TEXT NOT NULL DEFAULT 'normal_web'",
        "content_length_bucket TEXT NOT NULL DEFAULT 'zero'", "extractor TEXT NOT NULL DEFAULT ''",
        "failure_reason TEXT NOT NULL DEFAULT ''", "is_functional_surface INTEGER NOT NULL DEFAULT 0",
        "entry_point TEXT NOT NULL DEFAULT 'unknown'",
        "sanitization_mode TEXT NOT NULL DEFAULT 'not_applicable'",
        "image_discovered_count INTEGER NOT NULL DEFAULT 0",
        "image_materialized_count INTEGER NOT NULL DEFAULT 0",
        "image_retained_count INTEGER NOT NULL DEFAULT 0", "content_byte_count INTEGER NOT NULL DEFAULT 0",
        "duration_ms DOUBLE NOT NULL DEFAULT 0", "failure_code TEXT NOT NULL DEFAULT ''"}},
      {"import_timing_runs",
       {"run_id TEXT PK", "model_version INTEGER NOT NULL", "source_key TEXT NOT NULL",
        "scanned_count INTEGER NOT NULL", "candidate_count INTEGER NOT NULL", "scanning_ms DOUBLE NOT NULL",
        "filtering_ms DOUBLE NOT NULL", "capturing_ms DOUBLE NOT NULL", "organizing_ms DOUBLE NOT NULL",
        "finalizing_ms DOUBLE NOT NULL", "total_ms DOUBLE NOT NULL", "predicted_lower_ms DOUBLE NOT NULL",
        "predicted_upper_ms DOUBLE NOT NULL", "outcome TEXT NOT NULL", "occurred_at TEXT NOT NULL"}},
      {"import_timing_items",
       {"id INTEGER PK", "run_id TEXT NOT NULL", "source_key TEXT NOT NULL", "domain TEXT NOT NULL",
        "capture_path TEXT NOT NULL", "capture_ms DOUBLE NOT NULL", "organize_ms DOUBLE NOT NULL",
        "persistence_ms DOUBLE NOT NULL", "outcome TEXT NOT NULL", "occurred_at TEXT NOT NULL"}},
  };
  // Only tables named in the map are checked. A new table is noticed by the list of table names in
  // EmptyDatabaseGetsEveryTableAndIndex, not by this loop.
  for (const auto& [table, cols] : expected) {
    SCOPED_TRACE(table);
    EXPECT_EQ(columns(table), cols);
  }
}

// Each key is flattened to "table.column -> parent.column on_delete/on_update". Rows that belong
// to an article or session cascade with it, while exports and a highlight's session link are set
// to NULL so that the row itself outlives its parent.
TEST_F(MigrationsTest, ForeignKeysAndIndexColumns) {
  migrateAll();
  const auto keys = pool.read([](Connection& db) {
    std::vector<std::string> out;
    // import_timing_items is asked too although no line is expected for it: its run_id is a plain
    // column, and a foreign key added there would show up as an extra entry.
    for (const char* table : {"reading_sessions", "reading_events", "highlights", "notes",
                              "ai_conversations", "exports", "knowledge_base_entries", "import_timing_items"})
      for (const auto& row :
           db.fetchAll("SELECT \"from\", \"table\", \"to\", on_delete, on_update FROM pragma_foreign_key_list(?)",
                       {std::string(table)}))
        out.push_back(std::string(table) + "." + row.get<std::string>(0) + " -> " + row.get<std::string>(1) +
                      "." + row.get<std::string>(2) + " " + row.get<std::string>(3) + "/" +
                      row.get<std::string>(4));
    std::sort(out.begin(), out.end());
    return out;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "ai_conversations.article_id -> articles.id CASCADE/NO ACTION",
                      "exports.article_id -> articles.id SET NULL/NO ACTION",
                      "exports.highlight_id -> highlights.id SET NULL/NO ACTION",
                      "highlights.article_id -> articles.id CASCADE/NO ACTION",
                      "highlights.session_id -> reading_sessions.id SET NULL/NO ACTION",
                      "knowledge_base_entries.article_id -> articles.id CASCADE/NO ACTION",
                      "notes.article_id -> articles.id CASCADE/NO ACTION",
                      "reading_events.article_id -> articles.id CASCADE/NO ACTION",
                      "reading_events.session_id -> reading_sessions.id CASCADE/NO ACTION",
                      "reading_sessions.article_id -> articles.id CASCADE/NO ACTION",
                  }));
  // Column order within the index is part of the check: with domain first, the index can find one
  // domain and walk its rows by time, which occurred_at first would not allow.
  EXPECT_EQ(text(pool, "SELECT group_concat(name, ',') FROM pragma_index_info('idx_import_timing_items_domain')"),
            "domain,occurred_at");
  EXPECT_EQ(text(pool, "SELECT group_concat(name, ',') FROM pragma_index_info('idx_import_timing_items_source')"),
            "source_key,occurred_at");
}

// The two inserts differ only in kind, so the first can fail for no other reason than the value
// 'html'. The empty dates pass because NOT NULL accepts an empty string.
TEST_F(MigrationsTest, KindOutsidePdfAndTextFailsTheCheck) {
  migrateAll();
  EXPECT_THROW(exec(pool, "INSERT INTO articles (title, kind, created_at, updated_at) VALUES ('a', 'html', '', '')"),
               DatabaseError);
  EXPECT_NO_THROW(exec(pool, "INSERT INTO articles (title, kind, created_at, updated_at) VALUES ('a', 'pdf', '', '')"));
}

TEST_F(MigrationsTest, OrphanPruningAtVersionSix) {
  // Stopping at v5 leaves the next migration still to run over the rows planted below.
  migrateTo("v5_import_attempt_diagnostics");
  // Article 99 and session 55 are never inserted, so whatever names them dangles. Session 11 does
  // exist but belongs to article 99. That makes highlight 22 the subtle row: its article is fine,
  // and only its session is lost once session 11 is pruned.
  execWithoutForeignKeys(R"sql(
    INSERT INTO articles (id, title, kind, created_at, updated_at, completed_at, archived_at)
      VALUES (1, 'kept', 'text', 't', 't', '2024-01-01T00:00:00Z', '2024-01-02T00:00:00Z'),
             (2, 'archived only', 'text', 't', 't', '', '2024-01-02T00:00:00Z');
    INSERT INTO reading_sessions (id, article_id, started_at) VALUES (10, 1, 't'), (11, 99, 't');
    INSERT INTO reading_events (id, session_id, article_id, type, occurred_at)
      VALUES (100, 10, 1, 'progress', 't'), (101, 55, 1, 'progress', 't'), (102, 11, 99, 'idle', 't');
    INSERT INTO highlights (id, article_id, session_id, excerpt, created_at)
      VALUES (20, 1, 10, 'kept', 't'), (21, 99, NULL, 'orphan', 't'), (22, 1, 11, 'detached', 't');
    INSERT INTO notes (article_id, updated_at) VALUES (1, 't'), (99, 't');
    INSERT INTO ai_conversations (article_id, updated_at) VALUES (99, 't');
    INSERT INTO knowledge_base_entries (article_id, updated_at) VALUES (99, 't');
    INSERT INTO exports (id, highlight_id, file_path, created_at, article_id)
      VALUES (30, 21, 'f', 't', 99), (31, 20, 'f', 't', 1);
  )sql");
  migrateAll();  // the end-of-migration check would fail if anything dangled

  // Highlight 21 goes with the missing article 99. Highlight 22 stays because article 1 exists,
  // and loses only its session link.
  EXPECT_EQ(text(pool, "SELECT group_concat(id) FROM (SELECT id FROM highlights ORDER BY id)"), "20,22");
  // quote() turns SQL NULL into the text NULL, which keeps it apart from an empty string in the
  // comparison.
  EXPECT_EQ(text(pool, "SELECT quote(session_id) FROM highlights WHERE id = 22"), "NULL");
  EXPECT_EQ(text(pool, "SELECT group_concat(id) FROM reading_sessions"), "10");
  // An event needs both parents: 101 has article 1 but no session 55, and 102 hangs on session 11,
  // which is pruned itself. Only 100 has both.
  EXPECT_EQ(text(pool, "SELECT group_concat(id) FROM reading_events"), "100");
  EXPECT_EQ(text(pool, "SELECT group_concat(article_id) FROM notes"), "1");
  EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM ai_conversations"), 0);
  EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM knowledge_base_entries"), 0);
  // Export 30 named highlight 21 and article 99, both gone, so it keeps its row with two NULLs.
  // Export 31 has valid parents and must come through unchanged.
  EXPECT_EQ(text(pool, "SELECT quote(highlight_id) || ',' || quote(article_id) FROM exports WHERE id = 30"), "NULL,NULL");
  EXPECT_EQ(text(pool, "SELECT quote(highlight_id) || ',' || quote(article_id) FROM exports WHERE id = 31"), "20,1");
  // Completion wins over removal; removal alone stays.
  EXPECT_EQ(text(pool, "SELECT completed_at || '|' || archived_at FROM articles WHERE id = 1"), "2024-01-01T00:00:00Z|");
  EXPECT_EQ(text(pool, "SELECT archived_at FROM articles WHERE id = 2"), "2024-01-02T00:00:00Z");
}

// Two grounds remove an idle event: its own duration above 14400 seconds, or a session that lasted
// too long. The sessions here run 30 minutes, 5 hours, 3 hours and without an end, so the test
// places the session limit only somewhere between 3 and 5 hours.
TEST_F(MigrationsTest, IdleCleanupAtVersionEleven) {
  migrateTo("v10_article_translation");
  execWithoutForeignKeys(R"sql(
    INSERT INTO articles (id, title, kind, created_at, updated_at) VALUES (1, 'a', 'text', 't', 't');
    INSERT INTO reading_sessions (id, article_id, started_at, ended_at) VALUES
      (1, 1, '2024-01-01T00:00:00Z', '2024-01-01T00:30:00Z'),
      (2, 1, '2024-01-01T00:00:00Z', '2024-01-01T05:00:00Z'),
      (3, 1, '2024-01-01T00:00:00Z', '2024-01-01T03:00:00Z'),
      (4, 1, '2024-01-01T00:00:00Z', NULL);
    INSERT INTO reading_events (id, session_id, article_id, type, occurred_at, duration_seconds) VALUES
      (1, 1, 1, 'idle', 't', 14401),
      (2, 1, 1, 'idle', 't', 14400),
      (3, 2, 1, 'idle', 't', 60),
      (4, 2, 1, 'progress', 't', 60),
      (5, 3, 1, 'idle', 't', 60),
      (6, 4, 1, 'idle', 't', 60),
      (7, 1, 1, 'progress', 't', 20000);
  )sql");
  migrateAll();
  // Event 1 is over the limit by one second and event 3 sits in the 5 hour session, so both go.
  // Event 2 is exactly at the limit, 5 is in the 3 hour session and 6 in one that never ended.
  // Events 4 and 7 are progress, which the cleanup leaves alone however long the event or its
  // session.
  EXPECT_EQ(text(pool, "SELECT group_concat(id) FROM (SELECT id FROM reading_events ORDER BY id)"), "2,4,5,6,7");
}

TEST_F(MigrationsTest, SourceUrlDedupStartsEmptyOnExistingRows) {
  migrateTo("v11_cleanup_orphan_idle_events");
  exec(pool, "INSERT INTO articles (title, kind, source_url, created_at, updated_at) VALUES ('a', 'text', 'https://e.com', 't', 't')");
  migrateAll();
  // The dedup value is not worked out from source_url for rows that were there before. Joining
  // with brackets also rules out NULL, since NULL joined to text gives NULL and not "[]".
  EXPECT_EQ(text(pool, "SELECT '[' || source_url_dedup || ']' FROM articles"), "[]");
  // The score prints as 0.0 because a DOUBLE column stores the default 0 as a real number. Nothing
  // follows the comma as timeliness_class is empty.
  EXPECT_EQ(text(pool, "SELECT value_score || ',' || timeliness_class FROM articles"), "0.0,");
}

TEST_F(MigrationsTest, FailedMigrationIsRolledBackAndRetried) {
  migrateTo("v3_knowledge_base");
  // A table of the same name that no migration recorded makes v4 fail.
  exec(pool, "CREATE TABLE import_attempts (x INTEGER)");
  EXPECT_THROW(migrateAll(), DatabaseError);
  // The list ends at v3: the failed migration leaves no record, which is what makes the next run
  // try it again, and those applied before it stay recorded.
  EXPECT_EQ(migrator.appliedMigrations(pool),
            (std::vector<std::string>{"v1_create_tables", "v2_ai_usage_tokens", "v3_knowledge_base"}));
  EXPECT_EQ(count(pool, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_import_attempts_domain'"), 0);

  // With the table in the way removed, the same migrator carries on from v4 to the end without any
  // other repair.
  exec(pool, "DROP TABLE import_attempts");
  migrateAll();
  EXPECT_TRUE(migrator.hasCompletedMigrations(pool));
}

TEST_F(MigrationsTest, DeletesCascadeOrDetach) {
  migrateAll();
  exec(pool, R"sql(INSERT INTO articles (id, title, kind, created_at, updated_at) VALUES (1, 'a', 'text', 't', 't'))sql");
  // Foreign keys are enforced here, so parents go in before the rows that name them: sessions
  // before events and highlights, highlights before exports. Export 1 hangs only on the highlight
  // and export 2 only on the article, so that each link is tested by itself.
  pool.write([](Connection& db) {
    db.executeScript(R"sql(
      INSERT INTO reading_sessions (id, article_id, started_at) VALUES (1, 1, 't'), (2, 1, 't');
      INSERT INTO reading_events (session_id, article_id, type, occurred_at) VALUES (1, 1, 'progress', 't');
      INSERT INTO highlights (id, article_id, session_id, excerpt, created_at) VALUES (1, 1, 2, 'x', 't');
      INSERT INTO notes (article_id, updated_at) VALUES (1, 't');
      INSERT INTO ai_conversations (article_id, updated_at) VALUES (1, 't');
      INSERT INTO knowledge_base_entries (article_id, updated_at) VALUES (1, 't');
      INSERT INTO exports (id, highlight_id, file_path, created_at, article_id) VALUES (1, 1, 'f', 't', NULL), (2, NULL, 'f', 't', 1);
    )sql");
  });

  // Session 2 carries the highlight and session 1 the event. Deleting only session 2 shows the
  // detach, and leaves session 1 and its event for the article's cascade further down.
  exec(pool, "DELETE FROM reading_sessions WHERE id = 2");
  EXPECT_EQ(text(pool, "SELECT quote(session_id) FROM highlights WHERE id = 1"), "NULL");

  exec(pool, "DELETE FROM articles WHERE id = 1");
  for (const char* table : {"reading_sessions", "reading_events", "highlights", "notes", "ai_conversations",
                            "knowledge_base_entries"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(pool, std::string("SELECT COUNT(*) FROM ") + table), 0);
  }
  // Export 1 is reached in two steps: deleting the article cascades to highlight 1, and that in
  // turn sets highlight_id to NULL. Export 2 loses article_id directly. Both rows read the same,
  // so their order does not matter.
  EXPECT_EQ(text(pool, "SELECT group_concat(quote(highlight_id) || '/' || quote(article_id)) FROM exports"),
            "NULL/NULL,NULL/NULL");
}

}  // namespace
}  // namespace ls
