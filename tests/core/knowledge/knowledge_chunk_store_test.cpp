// The chunk store on a migrated database file: upsert by stable key with its index row, reads,
// full-text search with bm25 and the scan for short terms, grouping, and orphan deletion.
#include "core/knowledge/knowledge_chunk_store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "core/db/database_error.h"
#include "tests/core/knowledge/knowledge_test_database.h"

namespace ls {
namespace {

using knowledge_test::at;
using knowledge_test::kT0;
using Kind = KnowledgeChunkKind;

// Chunks are written through the store and read back both through it and by counting rows in the
// chunk table and its full-text index, since the two tables must stay in step. The articles differ
// in topic, which only the grouped search uses.
class KnowledgeChunkStoreTest : public testing::Test {
 protected:
  // createdAt becomes the source time, while the ingest time comes from the clock. The key decides
  // the outcome: a new key inserts a chunk, a known one overwrites the chunk that holds it.
  KnowledgeChunk put(std::int64_t articleId, Kind kind, std::string content, std::string key, double createdAt = kT0,
                     std::optional<std::int64_t> highlightId = std::nullopt) {
    KnowledgeChunkStore::UpsertInput input;
    input.articleId = articleId;
    input.kind = kind;
    input.content = std::move(content);
    input.sourceUrl = "https://example.com/a";
    input.highlightId = highlightId;
    input.stableKey = std::move(key);
    input.sourceCreatedAt = at(createdAt);
    return store.upsert(input);
  }

  // Returns ids in result order, so the comparisons cover ranking and display order, not just
  // which chunks matched.
  std::vector<std::int64_t> searchIds(const std::string& query, std::optional<std::int64_t> articleId = std::nullopt,
                                      int limit = 40) {
    std::vector<std::int64_t> out;
    for (const auto& c : store.search(query, articleId, limit)) out.push_back(c.id);
    return out;
  }

  // Must be declared before the store and the articles, which are initialised from it.
  knowledge_test::KnowledgeTestDatabase db;
  KnowledgeChunkStore store{db.writer, db.clock};
  std::int64_t article = db.insertArticle("A", "text", "AI");
  std::int64_t other = db.insertArticle("B", "text", "");
};

TEST_F(KnowledgeChunkStoreTest, UpsertKeepsTheIdOfAKeyAndRewritesItsIndexRow) {
  const KnowledgeChunk first = put(article, Kind::note, "旧的内容关于量子计算", "article:1:note", kT0 - 10);
  EXPECT_GT(first.id, 0);
  EXPECT_EQ(first.ingestedAt, at(kT0));
  EXPECT_EQ(first.sourceCreatedAt, at(kT0 - 10));
  EXPECT_EQ(store.get(first.id), first);

  db.clock->set(at(kT0 + 5));
  // The same key with another kind, text and source time. Everything is overwritten in place and
  // the id stays, so references to the chunk by id remain valid.
  const KnowledgeChunk second = put(article, Kind::highlight, "新的内容关于机器学习", "article:1:note", kT0);
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(second.kind, Kind::highlight);
  EXPECT_EQ(second.content, "新的内容关于机器学习");
  EXPECT_EQ(second.ingestedAt, at(kT0 + 5));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks"), 1);
  // The index must hold one row as well: had the old row stayed, the old text would still be found
  // under this id.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks_fts"), 1);
  EXPECT_TRUE(searchIds("量子计算").empty());
  EXPECT_EQ(searchIds("机器学习"), (std::vector<std::int64_t>{first.id}));
}

TEST_F(KnowledgeChunkStoreTest, AFailedWriteChangesNeitherTable) {
  // Neither the article nor, in the next call, the highlight exists, so the write is refused. A
  // leftover index row would then point to a chunk that was never stored.
  EXPECT_THROW(put(12345, Kind::note, "no such article", "k"), DatabaseError);
  EXPECT_THROW(put(article, Kind::highlight, "no such highlight", "k", kT0, 999), DatabaseError);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks_fts"), 0);
}

TEST_F(KnowledgeChunkStoreTest, ListAndCountAndGet) {
  const auto b = put(article, Kind::note, "b", "k2", kT0);
  const auto a = put(article, Kind::note, "a", "k1", kT0);
  // One second older than the others, so it is listed first despite being inserted last. b and a
  // share a time and follow by id, not by key: b has the later key "k2" but the lower id.
  const auto c = put(article, Kind::note, "c", "k3", kT0 - 1);
  put(other, Kind::note, "x", "k4");
  std::vector<std::int64_t> listed;
  for (const auto& chunk : store.list(article)) listed.push_back(chunk.id);
  EXPECT_EQ(listed, (std::vector<std::int64_t>{c.id, b.id, a.id}));
  EXPECT_EQ(store.count(article), 3);
  EXPECT_EQ(store.count(999), 0);
  EXPECT_TRUE(store.list(999).empty());
  EXPECT_EQ(store.get(999), std::nullopt);
}

TEST_F(KnowledgeChunkStoreTest, StoredRowsReadLeniently) {
  const auto chunk = put(article, Kind::note, "a", "k");
  db.clock->set(at(kT0 + 100));
  db.writer->writeWithoutTransaction([&](Connection& c) {
    // The kind check of an older table let other texts in.
    c.execute("PRAGMA ignore_check_constraints = ON");
    c.execute("UPDATE knowledge_chunks SET chunk_kind = 'summary', source_created_at = 'yesterday', ingested_at = '' "
              "WHERE id = ?", {chunk.id});
    c.execute("PRAGMA ignore_check_constraints = OFF");
  });
  const auto read = store.get(chunk.id);
  ASSERT_TRUE(read);
  // An unknown kind reads as a highlight, and both unreadable times become the clock's time at
  // reading, kT0 + 100.
  EXPECT_EQ(read->kind, Kind::highlight);
  EXPECT_EQ(read->sourceCreatedAt, at(kT0 + 100));
  EXPECT_EQ(read->ingestedAt, at(kT0 + 100));
}

TEST_F(KnowledgeChunkStoreTest, SearchFindsSubstringsIgnoringCaseAndRanksThem) {
  const auto few = put(article, Kind::note, "关于 Transformer 的一点笔记", "k1");
  // The term occurs three times here and once in the other chunk, so bm25 ranks this one first.
  const auto many = put(other, Kind::note, "transformer transformer transformer 架构", "k2");
  put(other, Kind::note, "无关内容", "k3");
  EXPECT_EQ(searchIds("TRANSFORMER"), (std::vector<std::int64_t>{many.id, few.id}));
  EXPECT_EQ(searchIds("TRANSFORMER", article), (std::vector<std::int64_t>{few.id}));
  // Every term has to occur: both chunks contain the first word, only one contains the second.
  EXPECT_EQ(searchIds("transformer 笔记"), (std::vector<std::int64_t>{few.id}));
  EXPECT_EQ(searchIds("transformer", std::nullopt, 1), (std::vector<std::int64_t>{many.id}));
  EXPECT_TRUE(searchIds("transformer", std::nullopt, 0).empty());
  // SQLite takes a negative LIMIT as no limit at all, so a negative value needs handling of its
  // own to yield nothing.
  EXPECT_TRUE(searchIds("transformer", std::nullopt, -1).empty());
  EXPECT_TRUE(searchIds(" \n ").empty());
}

TEST_F(KnowledgeChunkStoreTest, PunctuationAndQueryWordsSearchForThemselves) {
  const auto gpt = put(article, Kind::note, "GPT-4 and C++ aren't NEAR each other", "k1");
  // Holds much the same words without the hyphen, plus signs and apostrophe; it would turn up if
  // punctuation were dropped from the query.
  put(other, Kind::note, "GPT 4 C and NEAR", "k2");
  // Quotes, hyphens, plus signs, NOT and NEAR have a meaning in FTS5 query syntax. Passed on
  // unquoted they would act as operators or raise a syntax error.
  for (const char* query : {"GPT-4", "C++", "aren't", "\"NEAR", "GPT-4 C++", "a.b.", "NOT"}) {
    std::vector<std::int64_t> expected;
    // These three occur in neither text: NEAR is there, but without a quote mark before it.
    if (std::string(query) != "a.b." && std::string(query) != "NOT" && std::string(query) != "\"NEAR")
      expected = {gpt.id};
    EXPECT_EQ(searchIds(query), expected) << query;
  }
}

TEST_F(KnowledgeChunkStoreTest, AnIndexRowWithoutItsChunkIsLeftOutAndTheLimitStillFilled) {
  const auto alpha = put(article, Kind::note, "orphan test alpha", "k1");
  // The comma brings this text to 17 characters, the same as "orphan test alpha". bm25 takes
  // length into account, so equal lengths are what make the two rank alike.
  const auto beta = put(other, Kind::note, "orphan test, beta", "k2");
  db.execute(
      "INSERT INTO knowledge_chunks_fts(rowid, content, chunk_kind, article_id) "
      "VALUES (9999, 'orphan orphan orphan', 'note', ?)",
      {article});
  // The index row ranks first; the two chunks (ranked alike, so taken by id and shown newest id
  // first) still fill a limit of two.
  EXPECT_EQ(searchIds("ORPHAN", std::nullopt, 2), (std::vector<std::int64_t>{beta.id, alpha.id}));
  // The limit is applied in rank order, where the lower id wins a tie, and only then are the
  // results put in display order. So alpha is kept, although beta is shown first when both fit.
  EXPECT_EQ(searchIds("orphan", std::nullopt, 1), (std::vector<std::int64_t>{alpha.id}));
}

// A trigram index can't match terms of fewer than three characters, and "经济" has two, so such
// terms are compared with the chunk texts directly.
TEST_F(KnowledgeChunkStoreTest, ShortTermsAreFoundByScanning) {
  const auto economy = put(article, Kind::highlight, "宏观经济的走势", "k1", kT0);
  const auto both = put(other, Kind::note, "经济与投资：AI 时代", "k2", kT0 + 1);
  // The newest of the three and still shown last, because the kind counts before the time.
  const auto body = put(other, Kind::articleBody, "一篇讲经济的长文", "k3", kT0 + 2);
  put(other, Kind::note, "50%_ 的折扣", "k4");
  // Highlights before notes before bodies, as they are shown.
  EXPECT_EQ(searchIds("经济"), (std::vector<std::int64_t>{economy.id, both.id, body.id}));
  EXPECT_EQ(searchIds("经济", other), (std::vector<std::int64_t>{both.id, body.id}));
  EXPECT_EQ(searchIds("经济", std::nullopt, 1), (std::vector<std::int64_t>{economy.id}));
  EXPECT_EQ(searchIds("经济 投资"), (std::vector<std::int64_t>{both.id}));
  EXPECT_EQ(searchIds("ai 时代"), (std::vector<std::int64_t>{both.id}));
  // The long term occurs only in the first chunk and the two short ones only in the second, so no
  // chunk has all three.
  EXPECT_EQ(searchIds("AI 时代 宏观经济"), std::vector<std::int64_t>{});
  // A short term narrows an indexed one.
  EXPECT_EQ(searchIds("宏观经济 走势"), (std::vector<std::int64_t>{economy.id}));
  // Both characters are wildcards in LIKE. Taken literally they match only the "50%_" chunk; as
  // wildcards they would match all four.
  EXPECT_EQ(searchIds("%_").size(), 1u);
  EXPECT_TRUE(searchIds("_").size() == 1u);
}

TEST_F(KnowledgeChunkStoreTest, ASummaryIsDroppedOnlyWhenItsBodyWasFetched) {
  // Dropped from the results because the body of the same article is also found. The summary of
  // the other article stays, as that article has no body chunk.
  const auto summary = put(article, Kind::articleSummary, "深度学习入门", "s1");
  const auto body = put(article, Kind::articleBody, "深度学习入门 深度学习 深度学习", "b1");
  const auto lone = put(other, Kind::articleSummary, "深度学习笔记", "s2");
  EXPECT_EQ(searchIds("深度学习"), (std::vector<std::int64_t>{body.id, lone.id}));
  (void)summary;
}

TEST_F(KnowledgeChunkStoreTest, GroupedSearchUsesTheArticlesTopics) {
  const auto a = put(article, Kind::note, "强化学习的笔记", "k1");
  const auto b = put(other, Kind::note, "强化学习的摘要", "k2");
  const auto groups = store.searchGroupedByTopic("强化学习", std::nullopt, 40);
  // Stops the test here on a wrong size, since the lines below index both groups.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].topic, "AI");
  EXPECT_EQ(groups[0].chunks.front().id, a.id);
  // An article with an empty topic is grouped under this fixed heading.
  EXPECT_EQ(groups[1].topic, "未分类");
  EXPECT_EQ(groups[1].chunks.front().id, b.id);
  EXPECT_TRUE(store.searchGroupedByTopic("没有这个词", std::nullopt, 40).empty());
}

TEST_F(KnowledgeChunkStoreTest, DeleteOrphansKeepsOnlyTheGivenKeysOfThatArticle) {
  const auto keep = put(article, Kind::note, "保留的笔记", "a:keep");
  put(article, Kind::note, "删除的笔记", "a:drop");
  const auto untouched = put(other, Kind::note, "别的文章的笔记", "b:drop");
  // "a:absent" belongs to no chunk and has no effect. The other article's "b:drop" is not in the
  // list either, but is out of reach because only the given article is cleaned.
  store.deleteOrphans(article, {"a:keep", "a:absent"});
  EXPECT_EQ(store.count(article), 1);
  EXPECT_EQ(store.get(keep.id)->content, "保留的笔记");
  EXPECT_TRUE(searchIds("删除的笔记").empty());
  // An empty list means that nothing is to be kept, so all chunks of the article go.
  store.deleteOrphans(article, {});
  EXPECT_EQ(store.count(article), 0);
  EXPECT_EQ(store.get(untouched.id)->id, untouched.id);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunks_fts"), 1);
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

TEST_F(KnowledgeChunkStoreTest, ReplacingAnArticlesChunksIsOneTransaction) {
  const auto stale = put(article, Kind::note, "过时的笔记", "a:stale");
  const auto kept = put(article, Kind::note, "旧的摘抄", "a:kept");
  // Filled by position, unlike in put, so these values depend on the order of the fields in
  // UpsertInput.
  KnowledgeChunkStore::UpsertInput updated{article, Kind::highlight, "新的摘抄", "u", std::nullopt, std::nullopt,
                                           "a:kept", at(kT0)};
  KnowledgeChunkStore::UpsertInput broken = updated;
  broken.stableKey = "a:broken";
  broken.highlightId = 424242;  // no such highlight
  // The valid input comes first, so its write has to be undone when the second fails. Both old
  // texts must survive, including the stale one that a successful call removes.
  EXPECT_THROW(store.replaceArticleChunks(article, {updated, broken}), DatabaseError);
  EXPECT_EQ(store.get(kept.id)->content, "旧的摘抄");
  EXPECT_EQ(store.get(stale.id)->content, "过时的笔记");

  const auto written = store.replaceArticleChunks(article, {updated});
  ASSERT_EQ(written.size(), 1u);
  // The chunk is matched by its key and keeps its id, while the stale chunk, whose key is not
  // among the inputs, is deleted along with its index row.
  EXPECT_EQ(written[0].id, kept.id);
  EXPECT_EQ(written[0].content, "新的摘抄");
  EXPECT_EQ(store.get(stale.id), std::nullopt);
  EXPECT_EQ(searchIds("过时的笔记"), std::vector<std::int64_t>{});
}

}  // namespace
}  // namespace ls
