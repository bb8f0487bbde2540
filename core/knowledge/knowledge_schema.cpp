/*
 * Brings the knowledge tables, their indexes and their triggers to the current shape, adding only
 * what is absent. The steps share one write transaction and depend on their order: rebuilding the
 * chunk table loses its indexes and triggers, and the later steps put them back. From then on
 * triggers remove the full-text rows of deleted chunks and log each changed chunk id. No trigger
 * adds full-text rows, so whoever writes a chunk must index its text too.
 */
#include "core/knowledge/knowledge_schema.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/knowledge/sql_placeholders.h"

namespace ls {
namespace {

constexpr std::string_view kKindCheck =
    "chunk_kind IN ('article_summary','article_body','highlight','note','ai_qa')";

// Takes the name so that a new table and the one a migration copies into have the same definition.
std::string chunkTableDefinition(std::string_view name) {
  std::string sql = "CREATE TABLE ";
  sql += name;
  sql +=
      " (\n"
      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "    article_id INTEGER NOT NULL REFERENCES articles(id) ON DELETE CASCADE,\n"
      "    chunk_kind TEXT NOT NULL CHECK(";
  sql += kKindCheck;
  sql +=
      "),\n"
      "    content TEXT NOT NULL,\n"
      "    source_url TEXT NOT NULL DEFAULT '',\n"
      "    highlight_id INTEGER REFERENCES highlights(id) ON DELETE CASCADE,\n"
      "    message_index INTEGER,\n"
      "    stable_key TEXT NOT NULL UNIQUE,\n"
      "    source_created_at TEXT NOT NULL,\n"
      "    ingested_at TEXT NOT NULL\n"
      ")";
  return sql;
}

bool schemaObjectExists(Connection& db, std::string_view type, std::string_view name) {
  return db.fetchOne("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?", {type, name}).has_value();
}

// Views count as well, since a view of that name would also make CREATE TABLE fail.
bool tableExists(Connection& db, std::string_view name) {
  return db.fetchOne("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?", {name})
      .has_value();
}

void migrateChunkKindCheckIfNeeded(Connection& db) {
  std::optional<std::string> definition =
      db.fetchScalar<std::string>("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'knowledge_chunks'");
  // SQLite keeps the text of the CREATE statement, so the kind check can be recognised there. The
  // rebuilt table's text contains article_body, which makes the next run stop here.
  if (!definition || definition->find("article_body") != std::string::npos) return;
  db.execute(chunkTableDefinition("knowledge_chunks_grok1"));
  // SQLite cannot alter a CHECK in place, hence the copy. The ids are carried over because the
  // full-text rows refer to them by rowid. Rows whose article or highlight no longer exists are
  // left behind, as they would break the new table's foreign keys.
  db.execute(
      "INSERT INTO knowledge_chunks_grok1 (\n"
      "    id, article_id, chunk_kind, content, source_url,\n"
      "    highlight_id, message_index, stable_key, source_created_at, ingested_at\n"
      ")\n"
      "SELECT\n"
      "    id, article_id, chunk_kind, content, source_url,\n"
      "    highlight_id, message_index, stable_key, source_created_at, ingested_at\n"
      "FROM knowledge_chunks\n"
      "WHERE article_id IN (SELECT id FROM articles)\n"
      "  AND (highlight_id IS NULL OR highlight_id IN (SELECT id FROM highlights))");
  // This also drops the table's indexes and triggers. With the cleanup trigger gone,
  // ensureFTSCleanup runs its sweep again and removes the full-text rows of the chunks that were
  // not copied.
  db.execute("DROP TABLE knowledge_chunks");
  db.execute("ALTER TABLE knowledge_chunks_grok1 RENAME TO knowledge_chunks");
}

void createOrMigrateChunksTable(Connection& db) {
  if (tableExists(db, "knowledge_chunks")) {
    migrateChunkKindCheckIfNeeded(db);
  } else {
    db.execute(chunkTableDefinition("knowledge_chunks"));
  }
}

// SQLite does not index foreign key columns by itself; without these, each deleted article or
// highlight would make the cascade read the whole chunk table.
void createIndexesIfNeeded(Connection& db) {
  if (!schemaObjectExists(db, "index", "idx_knowledge_chunks_article_id"))
    db.execute("CREATE INDEX idx_knowledge_chunks_article_id ON knowledge_chunks(article_id)");
  if (!schemaObjectExists(db, "index", "idx_knowledge_chunks_highlight_id"))
    db.execute("CREATE INDEX idx_knowledge_chunks_highlight_id ON knowledge_chunks(highlight_id)");
}

void ensureFTS(Connection& db) {
  // The filling below happens only together with the creation, so an existing index is not
  // compared with the chunks here.
  if (tableExists(db, "knowledge_chunks_fts")) return;
  db.execute(
      "CREATE VIRTUAL TABLE knowledge_chunks_fts USING fts5(\n"
      "    content,\n"
      "    chunk_kind UNINDEXED,\n"
      "    article_id UNINDEXED,\n"
      "    tokenize = 'trigram'\n"
      ")");
  // The rowid must be the chunk's id, as the cleanup trigger and deleteFTS find rows by it.
  db.execute(
      "INSERT INTO knowledge_chunks_fts(rowid, content, chunk_kind, article_id)\n"
      "SELECT id, content, chunk_kind, article_id FROM knowledge_chunks");
}

// The trigger goes with the chunk table (a rebuild drops it), so its absence also marks a database
// that may hold index rows of chunks deleted without it; those are removed once, here.
void ensureFTSCleanup(Connection& db) {
  if (schemaObjectExists(db, "trigger", "knowledge_chunks_fts_cleanup")) return;
  db.execute(
      "CREATE TRIGGER knowledge_chunks_fts_cleanup AFTER DELETE ON knowledge_chunks\n"
      "BEGIN\n"
      "    DELETE FROM knowledge_chunks_fts WHERE rowid = old.id;\n"
      "END");
  db.execute("DELETE FROM knowledge_chunks_fts WHERE rowid NOT IN (SELECT id FROM knowledge_chunks)");
}

// Every write of a chunk, by whatever path, leaves its id in the change log, which the in-memory
// gram index follows. The log keeps its latest entries only; an index that fell further behind
// is built anew.
void ensureChangeLog(Connection& db) {
  // AUTOINCREMENT keeps a seq from being used again after pruning, so a position once read in the
  // log never comes to mean a later change.
  if (!tableExists(db, "knowledge_chunk_changes"))
    db.execute(
        "CREATE TABLE knowledge_chunk_changes (\n"
        "    seq INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "    chunk_id INTEGER NOT NULL\n"
        ")");
  // Runs on each new entry and leaves the latest 20000: entry 20001 removes seq 1 and keeps 2 to
  // 20001.
  if (!schemaObjectExists(db, "trigger", "knowledge_chunk_changes_prune"))
    db.execute(
        "CREATE TRIGGER knowledge_chunk_changes_prune AFTER INSERT ON knowledge_chunk_changes\n"
        "BEGIN\n"
        "    DELETE FROM knowledge_chunk_changes WHERE seq <= new.seq - 20000;\n"
        "END");
  if (!schemaObjectExists(db, "trigger", "knowledge_chunks_log_insert"))
    db.execute(
        "CREATE TRIGGER knowledge_chunks_log_insert AFTER INSERT ON knowledge_chunks\n"
        "BEGIN\n"
        "    INSERT INTO knowledge_chunk_changes (chunk_id) VALUES (new.id);\n"
        "END");
  // An ordinary update logs its id once. If the id itself changes, say from 5 to 8, both are
  // logged, because 5 has vanished and 8 is new.
  if (!schemaObjectExists(db, "trigger", "knowledge_chunks_log_update"))
    db.execute(
        "CREATE TRIGGER knowledge_chunks_log_update AFTER UPDATE ON knowledge_chunks\n"
        "BEGIN\n"
        "    INSERT INTO knowledge_chunk_changes (chunk_id) VALUES (old.id);\n"
        "    INSERT INTO knowledge_chunk_changes (chunk_id) SELECT new.id WHERE new.id <> old.id;\n"
        "END");
  // SQLite fires this for rows deleted by a foreign key cascade too. The logged id then no longer
  // has a row in the chunk table.
  if (!schemaObjectExists(db, "trigger", "knowledge_chunks_log_delete"))
    db.execute(
        "CREATE TRIGGER knowledge_chunks_log_delete AFTER DELETE ON knowledge_chunks\n"
        "BEGIN\n"
        "    INSERT INTO knowledge_chunk_changes (chunk_id) VALUES (old.id);\n"
        "END");
}

}  // namespace

void KnowledgeSchema::ensureTables(DatabaseWriter& writer) {
  writer.write([](Connection& db) {
    // Comes first, as it may replace the table the later steps attach to. ensureFTS must precede
    // the cleanup, whose DELETE names the full-text table.
    createOrMigrateChunksTable(db);
    createIndexesIfNeeded(db);
    ensureFTS(db);
    ensureFTSCleanup(db);
    ensureChangeLog(db);
  });
}

// Leaves the chunk rows alone; the trigger already covers chunks that are deleted. The number of
// placeholders has to match the number of bound ids.
void KnowledgeSchema::deleteFTS(Connection& db, const std::vector<std::int64_t>& chunkIds) {
  if (chunkIds.empty()) return;
  db.execute("DELETE FROM knowledge_chunks_fts WHERE rowid IN (" + sqlPlaceholders(chunkIds.size()) + ")",
             sqlArguments(chunkIds));
}

}  // namespace ls
