/*
 * Defines the SQLite schema as a chain of fifteen migrations, most of them constant scripts and a
 * few that run code to clean up or move rows. makeDatabaseMigrator registers them in order under
 * the names in kDatabaseMigrationNames. Later steps alter tables that earlier ones created, so the
 * order is fixed. The last step rebuilds the articles table in batches, reports progress and can
 * be stopped between batches.
 */
#include "core/storage/database_schema.h"

#include <algorithm>
#include <string>

#include "core/db/connection.h"
#include "core/db/row.h"

namespace ls {

namespace {

// Schema text is constant; no value is ever spliced into it.

constexpr std::string_view kCreateTablesV1 = R"sql(
CREATE TABLE articles (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('pdf', 'text')),
  source_url TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  content_html TEXT NOT NULL DEFAULT '',
  file_path TEXT NOT NULL DEFAULT '',
  character_count INTEGER NOT NULL DEFAULT 0,
  word_count INTEGER NOT NULL DEFAULT 0,
  page_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  quality_status TEXT NOT NULL DEFAULT 'ok',
  import_warnings TEXT NOT NULL DEFAULT '[]',
  content_length INTEGER NOT NULL DEFAULT 0,
  html_length INTEGER NOT NULL DEFAULT 0,
  last_imported_at TEXT NOT NULL DEFAULT '',
  completed_at TEXT NOT NULL DEFAULT '',
  archived_at TEXT NOT NULL DEFAULT '',
  tags TEXT NOT NULL DEFAULT '[]',
  topic TEXT NOT NULL DEFAULT ''
);
CREATE TABLE reading_sessions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE,
  started_at TEXT NOT NULL,
  ended_at TEXT,
  current_page INTEGER NOT NULL DEFAULT 1,
  pages_read INTEGER NOT NULL DEFAULT 0,
  completed_minimum_loop INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE reading_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id INTEGER NOT NULL REFERENCES reading_sessions(id) ON DELETE CASCADE,
  article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  occurred_at TEXT NOT NULL,
  duration_seconds INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE highlights (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE,
  session_id INTEGER REFERENCES reading_sessions(id) ON DELETE SET NULL,
  excerpt TEXT NOT NULL,
  note TEXT NOT NULL DEFAULT '',
  topic TEXT NOT NULL DEFAULT '未分类',
  usage TEXT NOT NULL DEFAULT '待补',
  page_number INTEGER,
  created_at TEXT NOT NULL
);
CREATE TABLE notes (
  article_id INTEGER PRIMARY KEY REFERENCES articles(id) ON DELETE CASCADE,
  body TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL
);
CREATE TABLE ai_conversations (
  article_id INTEGER PRIMARY KEY REFERENCES articles(id) ON DELETE CASCADE,
  messages TEXT NOT NULL DEFAULT '[]',
  updated_at TEXT NOT NULL
);
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE exports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  highlight_id INTEGER REFERENCES highlights(id) ON DELETE SET NULL,
  file_path TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX idx_articles_source_url ON articles(source_url);
CREATE INDEX idx_highlights_article_id ON highlights(article_id);
CREATE INDEX idx_reading_sessions_article_id ON reading_sessions(article_id);
CREATE INDEX idx_reading_events_session_id ON reading_events(session_id);
CREATE INDEX idx_exports_highlight_id ON exports(highlight_id);
)sql";

// Columns added to a filled table need a default if they are NOT NULL. exports.article_id stays
// nullable because SQLite, with foreign keys enforced, accepts an added REFERENCES column only
// with a NULL default; ON DELETE SET NULL needs it nullable as well.
constexpr std::string_view kKnowledgeBaseV3 = R"sql(
ALTER TABLE highlights ADD COLUMN suggested_usage TEXT NOT NULL DEFAULT '';
CREATE TABLE knowledge_base_entries (
  article_id INTEGER PRIMARY KEY REFERENCES articles(id) ON DELETE CASCADE,
  export_status TEXT NOT NULL DEFAULT 'not_exported',
  last_exported_at TEXT NOT NULL DEFAULT '',
  last_export_package_id TEXT NOT NULL DEFAULT '',
  suggested_topic TEXT NOT NULL DEFAULT '',
  suggested_tags TEXT NOT NULL DEFAULT '[]',
  suggested_usage TEXT NOT NULL DEFAULT '',
  article_summary TEXT NOT NULL DEFAULT '',
  related_topics TEXT NOT NULL DEFAULT '[]',
  updated_at TEXT NOT NULL
);
ALTER TABLE exports ADD COLUMN article_id INTEGER REFERENCES articles(id) ON DELETE SET NULL;
ALTER TABLE exports ADD COLUMN package_id TEXT;
CREATE TABLE export_templates (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  frontmatter TEXT NOT NULL,
  body_template TEXT NOT NULL,
  highlight_template TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_exports_article_id ON exports(article_id);
CREATE INDEX idx_knowledge_base_status ON knowledge_base_entries(export_status);
)sql";

// Has no reference to articles, so an attempt that produced no article can be recorded, and
// attempts outlive the articles they led to.
constexpr std::string_view kImportAttemptsV4 = R"sql(
CREATE TABLE import_attempts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  domain TEXT NOT NULL,
  source_url TEXT NOT NULL DEFAULT '',
  capture_path TEXT NOT NULL,
  result TEXT NOT NULL,
  warnings TEXT NOT NULL DEFAULT '[]',
  used_fallback INTEGER NOT NULL DEFAULT 0,
  content_length INTEGER NOT NULL DEFAULT 0,
  occurred_at TEXT NOT NULL
);
CREATE INDEX idx_import_attempts_domain ON import_attempts(domain);
)sql";

// Attempts recorded before this step take the defaults: they read as 'normal_web' with bucket
// 'zero', whatever their content_length says.
constexpr std::string_view kImportAttemptDiagnosticsV5 = R"sql(
ALTER TABLE import_attempts ADD COLUMN source_kind TEXT NOT NULL DEFAULT 'normal_web';
ALTER TABLE import_attempts ADD COLUMN content_length_bucket TEXT NOT NULL DEFAULT 'zero';
ALTER TABLE import_attempts ADD COLUMN extractor TEXT NOT NULL DEFAULT '';
ALTER TABLE import_attempts ADD COLUMN failure_reason TEXT NOT NULL DEFAULT '';
ALTER TABLE import_attempts ADD COLUMN is_functional_surface INTEGER NOT NULL DEFAULT 0;
)sql";

// Both columns are NOT NULL and use an empty string for "not set", hence the comparison with ''
// instead of a NULL test.
constexpr std::string_view kKeepCompletionOverArchive =
    "UPDATE articles SET archived_at = '' WHERE completed_at != '' AND archived_at != ''";

// run_id in the items is a plain value without a foreign key, so deleting a run leaves its items
// in place. The item indexes put occurred_at second, which lets a query for one domain or source
// read its rows in time order.
constexpr std::string_view kImportTimingProfilesV7 = R"sql(
CREATE TABLE import_timing_runs (
  run_id TEXT PRIMARY KEY,
  model_version INTEGER NOT NULL,
  source_key TEXT NOT NULL,
  scanned_count INTEGER NOT NULL,
  candidate_count INTEGER NOT NULL,
  scanning_ms DOUBLE NOT NULL,
  filtering_ms DOUBLE NOT NULL,
  capturing_ms DOUBLE NOT NULL,
  organizing_ms DOUBLE NOT NULL,
  finalizing_ms DOUBLE NOT NULL,
  total_ms DOUBLE NOT NULL,
  predicted_lower_ms DOUBLE NOT NULL,
  predicted_upper_ms DOUBLE NOT NULL,
  outcome TEXT NOT NULL,
  occurred_at TEXT NOT NULL
);
CREATE INDEX idx_import_timing_runs_occurred ON import_timing_runs(occurred_at);
CREATE TABLE import_timing_items (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  run_id TEXT NOT NULL,
  source_key TEXT NOT NULL,
  domain TEXT NOT NULL,
  capture_path TEXT NOT NULL,
  capture_ms DOUBLE NOT NULL,
  organize_ms DOUBLE NOT NULL,
  persistence_ms DOUBLE NOT NULL,
  outcome TEXT NOT NULL,
  occurred_at TEXT NOT NULL
);
CREATE INDEX idx_import_timing_items_domain ON import_timing_items(domain, occurred_at);
CREATE INDEX idx_import_timing_items_source ON import_timing_items(source_key, occurred_at);
)sql";

// SQLite appends added columns at the end of the row, here behind content and content_html; the
// version 15 rebuild puts these short columns in front of the long texts.
constexpr std::string_view kArticleRelevanceV8 = R"sql(
ALTER TABLE articles ADD COLUMN relevance_score DOUBLE NOT NULL DEFAULT 0;
ALTER TABLE articles ADD COLUMN relevance_reason TEXT NOT NULL DEFAULT '';
ALTER TABLE articles ADD COLUMN published_at TEXT NOT NULL DEFAULT '';
)sql";

constexpr std::string_view kArticleAuthorV9 =
    "ALTER TABLE articles ADD COLUMN author TEXT NOT NULL DEFAULT ''";

// Empty strings stand for "not translated". translated_content can be as long as the article
// itself, so version 15 places it among the long texts.
constexpr std::string_view kArticleTranslationV10 = R"sql(
ALTER TABLE articles ADD COLUMN translated_title TEXT NOT NULL DEFAULT '';
ALTER TABLE articles ADD COLUMN translated_content TEXT NOT NULL DEFAULT '';
ALTER TABLE articles ADD COLUMN source_language TEXT NOT NULL DEFAULT '';
)sql";

// Idle gaps longer than four hours are artefacts of sessions left open, not reading.
constexpr std::string_view kDeleteLongIdleEvents =
    "DELETE FROM reading_events\nWHERE type = 'idle' AND duration_seconds > 14400";
// julianday counts days, so the difference times 86400 is the session length in seconds. An ended
// session of five hours (18000) loses all its idle events, even one of ten minutes. An empty or
// unreadable ended_at makes the comparison NULL, so such a session keeps its events.
constexpr std::string_view kDeleteIdleEventsOfLongSessions =
    "DELETE FROM reading_events\n"
    "WHERE type = 'idle' AND session_id IN (\n"
    "    SELECT id FROM reading_sessions\n"
    "    WHERE ended_at IS NOT NULL\n"
    "      AND CAST((julianday(ended_at) - julianday(started_at)) * 86400 AS INTEGER) > 14400\n"
    ")";

// The index is not unique: rows without a computed key all share the empty string, and a unique
// index would refuse them.
constexpr std::string_view kSourceUrlDedupV12 = R"sql(
ALTER TABLE articles ADD COLUMN source_url_dedup TEXT NOT NULL DEFAULT '';
CREATE INDEX idx_articles_source_url_dedup ON articles(source_url_dedup);
)sql";

// Older attempts get 'unknown', 'not_applicable' and zeros, so a 0 in these counts may mean "not
// measured" as well as "none".
constexpr std::string_view kImportDiagnosticEventsV13 = R"sql(
ALTER TABLE import_attempts ADD COLUMN entry_point TEXT NOT NULL DEFAULT 'unknown';
ALTER TABLE import_attempts ADD COLUMN sanitization_mode TEXT NOT NULL DEFAULT 'not_applicable';
ALTER TABLE import_attempts ADD COLUMN image_discovered_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE import_attempts ADD COLUMN image_materialized_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE import_attempts ADD COLUMN image_retained_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE import_attempts ADD COLUMN content_byte_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE import_attempts ADD COLUMN duration_ms DOUBLE NOT NULL DEFAULT 0;
ALTER TABLE import_attempts ADD COLUMN failure_code TEXT NOT NULL DEFAULT '';
)sql";

// ArticleStore::updateScoreComponents writes these four together. The relevance_score of version 8
// remains a separate column with its own update.
constexpr std::string_view kArticleScoreComponentsV14 = R"sql(
ALTER TABLE articles ADD COLUMN value_score DOUBLE NOT NULL DEFAULT 0;
ALTER TABLE articles ADD COLUMN timeliness_bonus DOUBLE NOT NULL DEFAULT 0;
ALTER TABLE articles ADD COLUMN timeliness_class TEXT NOT NULL DEFAULT '';
ALTER TABLE articles ADD COLUMN score_reason TEXT NOT NULL DEFAULT '';
)sql";

// The articles table rebuilt with its long texts last: a read of any other column then stops
// before them instead of walking their overflow pages. content_preview, the content's first 240
// characters kept beside the short columns, is what the library list shows of the text; it is
// generated, so that every insert and update keeps it, whatever columns the writer names.
constexpr std::string_view kCreateArticlesLongTextsLastV15 = R"sql(
CREATE TABLE articles_v15 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('pdf', 'text')),
  source_url TEXT NOT NULL DEFAULT '',
  file_path TEXT NOT NULL DEFAULT '',
  character_count INTEGER NOT NULL DEFAULT 0,
  word_count INTEGER NOT NULL DEFAULT 0,
  page_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  quality_status TEXT NOT NULL DEFAULT 'ok',
  import_warnings TEXT NOT NULL DEFAULT '[]',
  content_length INTEGER NOT NULL DEFAULT 0,
  html_length INTEGER NOT NULL DEFAULT 0,
  last_imported_at TEXT NOT NULL DEFAULT '',
  completed_at TEXT NOT NULL DEFAULT '',
  archived_at TEXT NOT NULL DEFAULT '',
  tags TEXT NOT NULL DEFAULT '[]',
  topic TEXT NOT NULL DEFAULT '',
  relevance_score DOUBLE NOT NULL DEFAULT 0,
  relevance_reason TEXT NOT NULL DEFAULT '',
  published_at TEXT NOT NULL DEFAULT '',
  author TEXT NOT NULL DEFAULT '',
  translated_title TEXT NOT NULL DEFAULT '',
  source_language TEXT NOT NULL DEFAULT '',
  source_url_dedup TEXT NOT NULL DEFAULT '',
  value_score DOUBLE NOT NULL DEFAULT 0,
  timeliness_bonus DOUBLE NOT NULL DEFAULT 0,
  timeliness_class TEXT NOT NULL DEFAULT '',
  score_reason TEXT NOT NULL DEFAULT '',
  content_preview TEXT GENERATED ALWAYS AS (substr(content, 1, 240)) STORED,
  translated_content TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  content_html TEXT NOT NULL DEFAULT ''
);
)sql";

// Used for both the INSERT and the SELECT of the move, so the two sides cannot get out of step.
// content_preview is left out because SQLite refuses an insert into a generated column. Any other
// column missing here would silently arrive in the new table with its default.
constexpr std::string_view kArticleColumnsV15 =
    "id, title, kind, source_url, file_path, character_count, word_count, page_count, created_at,\n"
    "updated_at, quality_status, import_warnings, content_length, html_length, last_imported_at,\n"
    "completed_at, archived_at, tags, topic, relevance_score, relevance_reason, published_at, author,\n"
    "translated_title, source_language, source_url_dedup, value_score, timeliness_bonus,\n"
    "timeliness_class, score_reason, translated_content, content, content_html";

// Articles moved a batch at a time, each leaving the old table as it enters the new one: the
// pages it leaves hold the next batch, so the file grows by one batch, not by the whole library.
constexpr std::int64_t kArticlesMovedPerBatch = 32;

// Parents are pruned before the rows that point at them. If article 3 is gone, the second
// statement deletes its session 7, and only then can the sixth find highlights still naming
// session 7 and clear them. Likewise highlights go before the exports that name them. References
// that may be NULL are cleared and their rows kept; the others take the row with them.
constexpr std::array<std::string_view, 9> kOrphanPruning{
    "DELETE FROM highlights WHERE article_id NOT IN (SELECT id FROM articles)",
    "DELETE FROM reading_sessions WHERE article_id NOT IN (SELECT id FROM articles)",
    "DELETE FROM notes WHERE article_id NOT IN (SELECT id FROM articles)",
    "DELETE FROM ai_conversations WHERE article_id NOT IN (SELECT id FROM articles)",
    "DELETE FROM knowledge_base_entries WHERE article_id NOT IN (SELECT id FROM articles)",
    "UPDATE highlights SET session_id = NULL\n"
    "WHERE session_id IS NOT NULL AND session_id NOT IN (SELECT id FROM reading_sessions)",
    "DELETE FROM reading_events\n"
    "WHERE article_id NOT IN (SELECT id FROM articles)\n"
    "   OR session_id NOT IN (SELECT id FROM reading_sessions)",
    "UPDATE exports SET highlight_id = NULL\n"
    "WHERE highlight_id IS NOT NULL AND highlight_id NOT IN (SELECT id FROM highlights)",
    "UPDATE exports SET article_id = NULL\n"
    "WHERE article_id IS NOT NULL AND article_id NOT IN (SELECT id FROM articles)",
};

// The lambda keeps only the view and runs later, so the text must outlive the migrator. The
// constexpr scripts do; a temporary string would leave the view dangling.
DatabaseMigrator::Migration script(std::string_view sql) {
  return [sql](Connection& db) { db.executeScript(sql); };
}

// The rebuild keeps every row with its id, the ids never handed out again (the table's
// AUTOINCREMENT counter, which may be past the last row), and the indexes and triggers of the
// table, recreated from their stored text. The tables that point at articles name it, not the old
// table's storage, so they point at the new one; enforcement is off while the rows move. The old
// table's own indexes and triggers go first: nothing of it may fire or be kept up as its rows leave.
void rebuildArticlesWithLongTextsLast(Connection& db, const MigrationReporting& reporting) {
  // Read now because dropping the table also removes its row in sqlite_sequence. It is empty when
  // no article was ever inserted.
  const auto sequence = db.fetchScalar<std::int64_t>("SELECT seq FROM sqlite_sequence WHERE name = 'articles'");
  // Copies the definitions out before anything is dropped. Indexes that SQLite makes by itself
  // have no sql text and can be neither dropped nor recreated by hand, so they are skipped. The
  // comparison type = 'trigger' yields 0 or 1, which puts indexes first, each group in order of
  // creation.
  const auto dependants = db.fetchAll(
      "SELECT type, name, sql FROM sqlite_master\n"
      "WHERE tbl_name = 'articles' AND type IN ('index', 'trigger') AND sql IS NOT NULL\n"
      "ORDER BY type = 'trigger', rowid");
  for (const Row& dependant : dependants) {
    const auto type = dependant.get<std::string>(0);
    // A name cannot be bound as a parameter, so it is quoted into the statement.
    db.execute((type == "index" ? "DROP INDEX " : "DROP TRIGGER ") + quoteIdentifier(dependant.get<std::string>(1)));
  }
  const std::int64_t total = db.fetchScalar<std::int64_t>("SELECT count(*) FROM articles").value_or(0);
  // Reports 0 first, so a listener learns the total before the first batch is done. An unset
  // callback is skipped here and in the loop.
  if (reporting.progress) reporting.progress(0, total);
  // Views and other tables' triggers that name articles would fail the rename's check of the
  // schema while the table is gone; the legacy rename leaves their text alone, which is right,
  // as the new table takes the old one's name.
  db.execute("PRAGMA legacy_alter_table = ON");
  try {
    db.executeScript(kCreateArticlesLongTextsLastV15);
    const std::string move = "INSERT INTO articles_v15 (" + std::string(kArticleColumnsV15) + ")\nSELECT " +
                             std::string(kArticleColumnsV15) + "\nFROM articles WHERE id <= ? ORDER BY id";
    std::int64_t moved = 0;
    // Finds the highest id among the next 32 rows. Ids 1 to 40 give 32, then 40, then max() over
    // no rows is NULL, which ends the loop. Limiting by rows and not by id range keeps batches
    // equal in size even where ids have large gaps.
    while (const auto last = db.fetchScalar<std::int64_t>(
               "SELECT max(id) FROM (SELECT id FROM articles ORDER BY id LIMIT ?)", {kArticlesMovedPerBatch})) {
      if (reporting.stop.stop_requested()) throw MigrationStopped();
      // The copy must come before the DELETE; both use the same bound and so cover the same rows.
      db.execute(move, {*last});
      // With foreign keys enforced, this would cascade into the highlights, sessions and notes of
      // articles that are only being moved.
      db.execute("DELETE FROM articles WHERE id <= ?", {*last});
      // Must follow the DELETE directly, as the count is that of the latest statement.
      moved += db.changesCount();
      if (reporting.progress) reporting.progress(std::min(moved, total), total);
    }
    // The old table has to go first to free its name. By now it is empty, since the loop ends only
    // when no row is left.
    db.executeScript("DROP TABLE articles;\nALTER TABLE articles_v15 RENAME TO articles;");
  } catch (...) {
    db.execute("PRAGMA legacy_alter_table = OFF");
    throw;
  }
  db.execute("PRAGMA legacy_alter_table = OFF");
  // Run after the rename because the stored texts name articles. With all rows in place, each
  // index is built once and no trigger fires for the move.
  for (const Row& dependant : dependants) db.executeScript(dependant.get<std::string>(2));
  if (sequence) {
    // The rename brought along the new table's own counter, which knows only the ids that were
    // moved. sqlite_sequence has no unique key on name, so that row is deleted first to avoid a
    // second one.
    db.execute("DELETE FROM sqlite_sequence WHERE name = 'articles'");
    // With a saved counter of 120 and a highest id of 100, this stores 120 and the next article
    // gets 121. Without it the next would get 101, an id that a deleted article may have had.
    db.execute("INSERT INTO sqlite_sequence (name, seq) VALUES ('articles', max(?, (SELECT coalesce(max(id), 0) FROM articles)))",
               {*sequence});
  }
}

}  // namespace

// Can be run again without effect, as a second pass finds no orphans. Migration 6 uses this same
// list, so a statement on a table or column added after that step would fail when a new database
// is built from the first migration.
void pruneOrphanArticleReferences(Connection& db) {
  for (std::string_view statement : kOrphanPruning) db.executeScript(statement);
}

// Scripts and names are paired by position. A new name belongs at the end of the list, as one put
// in the middle would shift the later names onto other scripts.
DatabaseMigrator makeDatabaseMigrator(MigrationReporting reporting) {
  const auto& names = kDatabaseMigrationNames;
  DatabaseMigrator migrator;
  migrator.registerMigration(std::string(names[0]), script(kCreateTablesV1));
  // Its table once held AI usage counters; only the name remains, recorded like any other.
  migrator.registerMigration(std::string(names[1]), [](Connection&) {});
  migrator.registerMigration(std::string(names[2]), script(kKnowledgeBaseV3));
  migrator.registerMigration(std::string(names[3]), script(kImportAttemptsV4));
  migrator.registerMigration(std::string(names[4]), script(kImportAttemptDiagnosticsV5));
  // Needs the tables of the earlier steps: knowledge_base_entries and exports.article_id, which
  // the pruning touches, come from version 3.
  migrator.registerMigration(std::string(names[5]), [](Connection& db) {
    pruneOrphanArticleReferences(db);
    // An article is either completed or removed; completion wins where both were set.
    db.executeScript(kKeepCompletionOverArchive);
  });
  migrator.registerMigration(std::string(names[6]), script(kImportTimingProfilesV7));
  migrator.registerMigration(std::string(names[7]), script(kArticleRelevanceV8));
  migrator.registerMigration(std::string(names[8]), script(kArticleAuthorV9));
  migrator.registerMigration(std::string(names[9]), script(kArticleTranslationV10));
  // The first script removes single long gaps from any session, open ones included. The second
  // then removes the shorter idle events that remain in ended sessions of more than four hours.
  migrator.registerMigration(std::string(names[10]), [](Connection& db) {
    db.executeScript(kDeleteLongIdleEvents);
    db.executeScript(kDeleteIdleEventsOfLongSessions);
  });
  // Existing rows keep the empty key; a background job computes the keys later.
  migrator.registerMigration(std::string(names[11]), script(kSourceUrlDedupV12));
  migrator.registerMigration(std::string(names[12]), script(kImportDiagnosticEventsV13));
  migrator.registerMigration(std::string(names[13]), script(kArticleScoreComponentsV14));
  // The only step that reports progress or can be stopped. The callbacks are moved into the lambda
  // because it runs after this function has returned.
  migrator.registerMigration(std::string(names[14]), [reporting = std::move(reporting)](Connection& db) {
    rebuildArticlesWithLongTextsLast(db, reporting);
  });
  return migrator;
}

}  // namespace ls
