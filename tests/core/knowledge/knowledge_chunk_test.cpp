// The chunk record's JSON and the knowledge schema: creation, the kind-check rebuild of an old
// chunk table, the full-text table filled from existing chunks, and index rows that never outlive
// their chunk.
#include "core/knowledge/knowledge_chunk.h"

#include <gtest/gtest.h>

#include "core/db/database_error.h"
#include "core/json/json.h"
#include "core/knowledge/knowledge_schema.h"
#include "core/records/json_decode.h"
#include "tests/core/knowledge/knowledge_test_database.h"

namespace ls {
namespace {

using knowledge_test::at;
using knowledge_test::kT0;

// highlightId stays unset and messageIndex is set, so a test can have one or both of the optional
// ids absent.
KnowledgeChunk sampleChunk() {
  KnowledgeChunk chunk;
  chunk.id = 7;
  chunk.articleId = 3;
  chunk.kind = KnowledgeChunkKind::aiQA;
  chunk.content = "问答";
  chunk.sourceUrl = "https://example.com";
  chunk.messageIndex = 2;
  chunk.stableKey = "article:3:ai:2";
  chunk.sourceCreatedAt = at(kT0);
  chunk.ingestedAt = at(kT0 + 60);
  return chunk;
}

TEST(KnowledgeChunkTest, JsonLeavesOutAbsentIdsAndRoundTrips) {
  KnowledgeChunk chunk = sampleChunk();
  chunk.messageIndex.reset();
  const Json json = chunk;
  // An absent id has no key at all in the JSON, rather than a null value, and decoding accepts
  // that.
  EXPECT_FALSE(json.contains("highlightId"));
  EXPECT_FALSE(json.contains("messageIndex"));
  EXPECT_EQ(json["kind"], "ai_qa");
  EXPECT_EQ(jsonDecode<KnowledgeChunk>(dumpCompact(json)), chunk);

  // The second round trip covers a present messageIndex, which the first one had removed.
  const KnowledgeChunk withIndex = sampleChunk();
  EXPECT_EQ(jsonDecode<KnowledgeChunk>(dumpCompact(Json(withIndex))), withIndex);
}

TEST(KnowledgeChunkTest, AnUnknownKindFailsDecodingButReadsLenientlyFromRows) {
  Json json = sampleChunk();
  json["kind"] = "summary";
  // One unknown kind fails the whole decoding. Rows from the database go through fromRawOrDefault
  // instead, which falls back to highlight so that an odd row stays readable.
  EXPECT_EQ(jsonDecode<KnowledgeChunk>(dumpCompact(json)), std::nullopt);
  // Raw names are matched with case; the stored form is "highlight".
  EXPECT_EQ(fromRaw<KnowledgeChunkKind>("Highlight"), std::nullopt);
  EXPECT_EQ(fromRawOrDefault<KnowledgeChunkKind>("summary"), KnowledgeChunkKind::highlight);
  // A kind added to the enum must also be allowed by the kind check of the chunk table, or
  // inserting it fails.
  EXPECT_EQ(allCases<KnowledgeChunkKind>().size(), 5u);
}

// Starts without the knowledge tables, so a test can first build an older layout by hand and then
// let ensureTables find it.
class KnowledgeSchemaTest : public testing::Test {
 protected:
  // sqlite_master lists tables, indexes and triggers alike, so one query by name serves for all of
  // them.
  std::int64_t objects(const std::string& name) {
    return db.count("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {name});
  }
  // Goes past the store: the caller picks the id, the key follows from it (id 5 gives "key:5"),
  // and no full-text row is written. A test that needs index rows has to add them itself.
  void insertChunk(std::int64_t id, std::int64_t articleId, const std::string& kind, const std::string& content,
                   std::optional<std::int64_t> highlightId = std::nullopt) {
    db.execute(
        "INSERT INTO knowledge_chunks (id, article_id, chunk_kind, content, highlight_id, stable_key, "
        "source_created_at, ingested_at) VALUES (?, ?, ?, ?, ?, ?, '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')",
        {id, articleId, kind, content, highlightId, "key:" + std::to_string(id)});
  }

  knowledge_test::KnowledgeTestDatabase db;
};

TEST_F(KnowledgeSchemaTest, CreatesEverythingOnceAndThenChangesNothing) {
  KnowledgeSchema::ensureTables(*db.writer);
  for (const char* name : {"knowledge_chunks", "knowledge_chunks_fts", "idx_knowledge_chunks_article_id",
                           "idx_knowledge_chunks_highlight_id", "knowledge_chunks_fts_cleanup"})
    EXPECT_EQ(objects(name), 1) << name;
  // Joins the SQL text of all schema objects, so an object added, dropped or defined differently
  // changes the string. The change counter below catches rewritten rows, which this string can't
  // show.
  const auto schema = [&] { return db.scalar<std::string>("SELECT group_concat(sql, ';') FROM sqlite_master"); };
  const auto before = schema();
  const std::int64_t changes = db.writer->write([](Connection& c) { return c.totalChangesCount(); });
  KnowledgeSchema::ensureTables(*db.writer);
  EXPECT_EQ(schema(), before);
  EXPECT_EQ(db.writer->write([](Connection& c) { return c.totalChangesCount(); }), changes);
}

TEST_F(KnowledgeSchemaTest, AFreshTableRejectsUnknownKindsAndDuplicateKeys) {
  KnowledgeSchema::ensureTables(*db.writer);
  const std::int64_t article = db.insertArticle("t", "c");
  insertChunk(1, article, "note", "x");
  EXPECT_THROW(insertChunk(2, article, "summary", "x"), DatabaseError);
  // Article and kind are valid here; what is refused is "key:1", already taken by the first chunk.
  EXPECT_THROW(db.execute("INSERT INTO knowledge_chunks (article_id, chunk_kind, content, stable_key, "
                          "source_created_at, ingested_at) VALUES (?, 'note', 'y', 'key:1', '', '')",
                          {article}),
               DatabaseError);
}

TEST_F(KnowledgeSchemaTest, AMissingFullTextTableIsFilledFromTheChunks) {
  KnowledgeSchema::ensureTables(*db.writer);
  const std::int64_t article = db.insertArticle("t", "c");
  // The ids 5 and 9 leave gaps on purpose of the check below: rows numbered afresh would be 1 and
  // 2, and the lookup of rowid 9 would find nothing.
  insertChunk(5, article, "note", "第一条笔记");
  insertChunk(9, article, "highlight", "第二条摘抄");
  // Only the index is dropped; the chunks stay and are the source from which ensureTables fills
  // the new one.
  db.execute("DROP TABLE knowledge_chunks_fts");
  KnowledgeSchema::ensureTables(*db.writer);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks_fts"), 2);
  EXPECT_EQ(db.scalar<std::string>("SELECT chunk_kind || '|' || article_id || '|' || content "
                                   "FROM knowledge_chunks_fts WHERE rowid = 9"),
            "highlight|" + std::to_string(article) + "|第二条摘抄");
}

TEST_F(KnowledgeSchemaTest, AnOldKindCheckIsRebuiltKeepingLiveRowsAndTheirIds) {
  const std::int64_t kept = db.insertArticle("kept", "c");
  const std::int64_t gone = db.insertArticle("gone", "c");
  const std::int64_t highlight = db.insertHighlight(kept, "e");
  const std::int64_t deletedHighlight = db.insertHighlight(kept, "f");
  // The table as an earlier version left it: no article bodies, no foreign keys enforced.
  db.execute(
      "CREATE TABLE knowledge_chunks (id INTEGER PRIMARY KEY AUTOINCREMENT, article_id INTEGER NOT NULL, "
      "chunk_kind TEXT NOT NULL CHECK(chunk_kind IN ('article_summary','highlight','note','ai_qa')), "
      "content TEXT NOT NULL, source_url TEXT NOT NULL DEFAULT '', highlight_id INTEGER, message_index INTEGER, "
      "stable_key TEXT NOT NULL UNIQUE, source_created_at TEXT NOT NULL, ingested_at TEXT NOT NULL)");
  // Only this index exists beforehand. Rebuilding a table loses its indexes, so ensureTables has
  // to bring this one back and add the one on highlight_id.
  db.execute("CREATE INDEX idx_knowledge_chunks_article_id ON knowledge_chunks(article_id)");
  insertChunk(4, kept, "article_summary", "summary");
  insertChunk(6, kept, "highlight", "excerpt", highlight);
  // Its highlight is deleted on the next line. The old table has no foreign key, so the chunk
  // stays behind with a dangling id, as does chunk 10 once its article is gone.
  insertChunk(8, kept, "highlight", "orphaned excerpt", deletedHighlight);
  db.execute("DELETE FROM highlights WHERE id = ?", {deletedHighlight});
  insertChunk(10, gone, "note", "of a deleted article");
  db.execute("DELETE FROM articles WHERE id = ?", {gone});
  db.execute("CREATE VIRTUAL TABLE knowledge_chunks_fts USING fts5(content, chunk_kind UNINDEXED, "
             "article_id UNINDEXED, tokenize = 'trigram')");
  // Indexes all four chunks, including the two whose highlight or article no longer exists.
  db.execute("INSERT INTO knowledge_chunks_fts(rowid, content, chunk_kind, article_id) "
             "SELECT id, content, chunk_kind, article_id FROM knowledge_chunks");

  // The old kind check does not list article_body, so the table is rebuilt. The rows are copied
  // into a table with foreign keys, where chunks 8 and 10 would have nothing to refer to.
  KnowledgeSchema::ensureTables(*db.writer);

  EXPECT_NE(db.scalar<std::string>("SELECT sql FROM sqlite_master WHERE name = 'knowledge_chunks'")->find("article_body"),
            std::string::npos);
  // The inner ORDER BY gives group_concat its rows in id order. Chunk 8 is dropped entirely, not
  // kept with its highlight id cleared.
  EXPECT_EQ(db.scalar<std::string>("SELECT group_concat(id || ':' || content, ',') FROM "
                                   "(SELECT id, content FROM knowledge_chunks ORDER BY id)"),
            "4:summary,6:excerpt");
  EXPECT_EQ(objects("idx_knowledge_chunks_article_id"), 1);
  EXPECT_EQ(objects("idx_knowledge_chunks_highlight_id"), 1);
  // The existing index is kept, without the rows of chunks that were not carried over.
  EXPECT_EQ(db.scalar<std::string>("SELECT group_concat(rowid, ',') FROM (SELECT rowid FROM knowledge_chunks_fts "
                                   "ORDER BY rowid)"),
            "4,6");
}

TEST_F(KnowledgeSchemaTest, DeletingAnArticleOrHighlightLeavesNoIndexRowBehind) {
  KnowledgeSchema::ensureTables(*db.writer);
  const std::int64_t article = db.insertArticle("t", "c");
  const std::int64_t other = db.insertArticle("u", "c");
  const std::int64_t highlight = db.insertHighlight(other, "e");
  insertChunk(1, article, "note", "私密的笔记内容");
  insertChunk(2, other, "highlight", "摘抄内容", highlight);
  insertChunk(3, other, "note", "留下的笔记");
  // insertChunk writes no index rows, so they are copied here with the chunk id as rowid, the link
  // by which the cleanup finds them.
  db.execute("INSERT INTO knowledge_chunks_fts(rowid, content, chunk_kind, article_id) "
             "SELECT id, content, chunk_kind, article_id FROM knowledge_chunks");

  // Nothing here names the chunks or the index: deleting the article takes chunk 1 with it,
  // deleting the highlight takes chunk 2, and the trigger on the chunk table removes their index
  // rows.
  db.execute("DELETE FROM articles WHERE id = ?", {article});
  db.execute("DELETE FROM highlights WHERE id = ?", {highlight});
  // The inner quotes make a phrase of three characters, the shortest a trigram index can match. A
  // deleted note must no longer be found by its text.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks_fts WHERE knowledge_chunks_fts MATCH '\"私密的\"'"), 0);
  EXPECT_EQ(db.scalar<std::string>("SELECT group_concat(rowid) FROM knowledge_chunks_fts"), "3");
}

TEST_F(KnowledgeSchemaTest, IndexRowsLeftByEarlierVersionsAreRemovedOnce) {
  KnowledgeSchema::ensureTables(*db.writer);
  // Without the trigger, deleting the article removes the chunk but leaves its index row, which
  // reproduces the state of an older database.
  db.execute("DROP TRIGGER knowledge_chunks_fts_cleanup");
  const std::int64_t article = db.insertArticle("t", "c");
  insertChunk(1, article, "note", "gone soon");
  db.execute("INSERT INTO knowledge_chunks_fts(rowid, content, chunk_kind, article_id) VALUES (1, 'gone soon', 'note', ?)",
             {article});
  db.execute("DELETE FROM articles WHERE id = ?", {article});
  // Confirms that the stray row is really there, so that the zero below is the work of
  // ensureTables.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks_fts"), 1);
  KnowledgeSchema::ensureTables(*db.writer);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks_fts"), 0);
}

TEST_F(KnowledgeSchemaTest, DeleteFTSRemovesTheGivenRowsAndRunsNothingForNone) {
  KnowledgeSchema::ensureTables(*db.writer);
  // These index rows have no chunks behind them; deleteFTS goes by rowid alone and does not need
  // any.
  db.execute("INSERT INTO knowledge_chunks_fts(rowid, content, chunk_kind, article_id) VALUES "
             "(1, 'a', 'note', 1), (2, 'b', 'note', 1), (3, 'c', 'note', 1)");
  db.writer->write([](Connection& c) {
    const std::int64_t before = c.totalChangesCount();
    // With an empty list the change count stays put, so callers can pass one without checking
    // first.
    KnowledgeSchema::deleteFTS(c, {});
    EXPECT_EQ(c.totalChangesCount(), before);
    // The ids need not be sorted or adjacent; row 2 lies between them and stays.
    KnowledgeSchema::deleteFTS(c, {3, 1});
  });
  EXPECT_EQ(db.scalar<std::string>("SELECT group_concat(rowid) FROM knowledge_chunks_fts"), "2");
}

}  // namespace
}  // namespace ls
