// The in-memory index of short terms: a store searching through it returns what the scan of
// every chunk returns, for a table of queries, before and after every kind of write.
#include "core/knowledge/knowledge_gram_index.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/knowledge/knowledge_chunk_store.h"
#include "tests/core/knowledge/knowledge_test_database.h"

namespace ls {
namespace {

using knowledge_test::at;
using knowledge_test::kT0;
using Kind = KnowledgeChunkKind;

// One and two characters, cases and widths, LIKE's own characters, characters of four bytes,
// a combining accent, terms spanning white space, several terms, and absent ones.
const char* const kQueries[] = {
    "e",  "E",      "é",     "É",     "e\u0301", "ß",     "SS",   "经",      "经济",   "济 经",  "ab",   "aB",
    "Ab", "%",      "_",     "\\",    "%_",      "👍",    "👍🏽", "a b",     "a\tb",   "b a",    "ｅ",   "Ω",
    "ω",  "x",      "zz",    "济经",  "i",       "İ",     "ı",    "K",       "k",      "\u212A", "。",   "AI 经",
    "。 e", "经济学", "经济 走势", "gpt-4 ab"};

class KnowledgeGramIndexTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(index->waitUntilBuilt(std::chrono::seconds(30))); }

  KnowledgeChunk put(std::int64_t articleId, Kind kind, const std::string& content, const std::string& key,
                     double createdAt = kT0) {
    KnowledgeChunkStore::UpsertInput input;
    input.articleId = articleId;
    input.kind = kind;
    input.content = content;
    input.stableKey = key;
    input.sourceCreatedAt = at(createdAt);
    return scan.upsert(input);
  }

  static std::vector<std::int64_t> ids(const std::vector<KnowledgeChunk>& chunks) {
    std::vector<std::int64_t> out;
    for (const KnowledgeChunk& chunk : chunks) out.push_back(chunk.id);
    return out;
  }

  // Every query at several limits, through the index and by the scan.
  void expectSameAsScan(const std::string& when) {
    for (const char* query : kQueries) {
      for (int limit : {1, 3, 40}) {
        EXPECT_EQ(ids(indexed.search(query, std::nullopt, limit)), ids(scan.search(query, std::nullopt, limit)))
            << when << ": [" << query << "] limit " << limit;
      }
    }
  }

  bool indexAnswers() {
    return db.writer->read([&](Connection& c) { return index->candidates(c, {"e"}, 5).has_value(); });
  }

  knowledge_test::KnowledgeTestDatabase db;
  KnowledgeChunkStore scan{db.writer, db.clock};
  std::shared_ptr<KnowledgeGramIndex> index = [this] {
    auto made = std::make_shared<KnowledgeGramIndex>(db.writer);
    made->startBuilding();
    return made;
  }();
  KnowledgeChunkStore indexed{db.writer, db.clock, index};
  std::int64_t first = db.insertArticle("A", "text");
  std::int64_t second = db.insertArticle("B", "text");
};

TEST_F(KnowledgeGramIndexTest, FindsWhatTheScanFindsThroughEveryKindOfWrite) {
  const std::vector<std::pair<Kind, std::string>> texts = {
      {Kind::highlight, "宏观经济的走势。"},
      {Kind::note, "经济与投资：AI 时代"},
      {Kind::articleBody, "Café, cafe\u0301 and CAFÉ; straße STRASSE"},
      {Kind::aiQA, "50%_ off \\ path; GPT-4 ab"},
      {Kind::articleSummary, "a\tb a b ab AB aB"},
      {Kind::note, "👍🏽 thumbs 👍 ｅｘａｍｐｌｅ Ωmega ω"},
      {Kind::highlight, "İstanbul ıi Kelvin \u212A k"},
      {Kind::note, "经济学家说经济"},
  };
  // Two of each, the same time for many, so that the order beyond a limit rests on ids.
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < texts.size(); ++i)
      put(round == 0 ? first : second, texts[i].first, texts[i].second,
          std::to_string(round) + ":" + std::to_string(i), kT0 + static_cast<double>(i % 3));
  expectSameAsScan("written after the build");

  // A fresh build over the same rows.
  index = std::make_shared<KnowledgeGramIndex>(db.writer);
  index->startBuilding();
  ASSERT_TRUE(index->waitUntilBuilt(std::chrono::seconds(30)));
  indexed = KnowledgeChunkStore(db.writer, db.clock, index);
  EXPECT_TRUE(indexAnswers());
  expectSameAsScan("built");

  put(first, Kind::note, "ab 经济 e", "0:1");  // rewrites a chunk under its key
  put(second, Kind::highlight, "新的 e 经", "new", kT0 - 5);
  expectSameAsScan("upserted");

  db.execute(
      "INSERT INTO knowledge_chunks (article_id, chunk_kind, content, stable_key, source_created_at, ingested_at) "
      "VALUES (?, 'note', '外来 ab E', 'foreign', '2024-01-01T00:00:00Z', '2024-01-01T00:00:00Z')",
      {first});
  db.execute("UPDATE knowledge_chunks SET chunk_kind = 'highlight' WHERE stable_key = '1:2'");
  expectSameAsScan("written outside the store");

  scan.deleteOrphans(first, {"0:0", "0:3"});
  db.execute("DELETE FROM articles WHERE id = ?", {second});  // cascades to its chunks
  expectSameAsScan("deleted");
  EXPECT_TRUE(indexAnswers());
}

TEST_F(KnowledgeGramIndexTest, ALogPrunedPastTheIndexStartsARebuildAndTheScanAnswersMeanwhile) {
  put(first, Kind::note, "经济 ab", "k1");
  ASSERT_TRUE(indexAnswers());
  put(first, Kind::note, "经济 ab e", "k2");
  db.execute("DELETE FROM knowledge_chunk_changes");
  put(second, Kind::note, "e 经济", "k3");
  EXPECT_FALSE(indexAnswers());
  expectSameAsScan("while rebuilding");
  ASSERT_TRUE(index->waitUntilBuilt(std::chrono::seconds(30)));
  EXPECT_TRUE(indexAnswers());
  expectSameAsScan("rebuilt");
}

TEST_F(KnowledgeGramIndexTest, TheLogKeepsItsLatestEntriesOnly) {
  db.writer->write([&](Connection& c) {
    for (int i = 0; i < 20010; ++i) c.execute("INSERT INTO knowledge_chunk_changes (chunk_id) VALUES (?)", {i});
  });
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM knowledge_chunk_changes"), 20000);
}

TEST(KnowledgeGramIndexGrams, FoldCaseAndSkipWhatSplitsTerms) {
  const auto gram = [](const char* term) { return KnowledgeGramIndex::gramOfTerm(term).value(); };
  EXPECT_EQ(KnowledgeGramIndex::gramsOf("aB a\u3000b"),
            KnowledgeGramIndex::gramsOf("Ab\nA"));  // a, b, ab; nothing spans the blanks
  EXPECT_EQ(gram("AB"), gram("ab"));
  EXPECT_EQ(gram("É"), gram("é"));
  EXPECT_NE(gram("é"), gram("e"));
  EXPECT_NE(gram("ab"), gram("ba"));
  for (const char* notOneOrTwo : {"", "abc", "a b", "经济学"})
    EXPECT_EQ(KnowledgeGramIndex::gramOfTerm(notOneOrTwo), std::nullopt) << notOneOrTwo;
}

}  // namespace
}  // namespace ls
