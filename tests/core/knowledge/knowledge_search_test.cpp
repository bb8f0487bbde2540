// The search rules: query text to FTS5 patterns (quoted, never query syntax), short tokens set
// apart for the scan, summary dedupe, display order and grouping by topic.
#include "core/knowledge/knowledge_search.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

using Kind = KnowledgeChunkKind;

// Checks the search rules as plain functions, on chunks made by hand and without a database. Query
// text goes through plan or ftsMatchPattern, which decide what the full-text index can match and
// what is left as short terms. Hits then go through dedupeResults, sortForDisplay and
// groupByTopic, each tested on its own. The helpers set ids, kinds and times only, and results are
// compared as lists of ids, so order counts.
KnowledgeChunk chunk(std::int64_t id, std::int64_t articleId, Kind kind, double createdAt = 0) {
  KnowledgeChunk c;
  c.id = id;
  c.articleId = articleId;
  c.kind = kind;
  c.sourceCreatedAt = timestampFromSeconds(createdAt);
  return c;
}

std::vector<std::int64_t> ids(const std::vector<KnowledgeChunk>& chunks) {
  std::vector<std::int64_t> out;
  for (const auto& c : chunks) out.push_back(c.id);
  return out;
}

TEST(KnowledgeSearchTest, EveryTokenBecomesAQuotedStringJoinedWithAnd) {
  struct Case {
    const char* query;
    std::optional<std::string> pattern;
  };
  // Text that is only white space gives no pattern at all rather than an empty one. A double quote
  // inside a token is doubled, as FTS5 strings require, so "hi" with its quotes ends up between
  // three on each side. The ideographic space U+3000 splits tokens like a plain one.
  const Case cases[] = {
      {" \t\n ", std::nullopt},
      {"人工智能", "\"人工智能\""},
      {"alpha gamma", "\"alpha\" AND \"gamma\""},
      {"alpha   gamma", "\"alpha\" AND \"gamma\""},
      {"alpha\u3000gamma", "\"alpha\" AND \"gamma\""},
      {"say \"hi\"", "\"say\" AND \"\"\"hi\"\"\""},
      // Punctuation, operators and keywords stay text.
      {"GPT-4", "\"GPT-4\""},
      {"it's", "\"it's\""},
      {"C++ AND", "\"C++\" AND \"AND\""},
  };
  for (const Case& c : cases) EXPECT_EQ(KnowledgeSearch::ftsMatchPattern(c.query), c.pattern) << c.query;
}

TEST(KnowledgeSearchTest, TokensTooShortForTrigramsAreSetApart) {
  // A trigram needs three characters. The four-character token goes into the pattern, and the two
  // tokens of two characters become short terms in query order.
  KnowledgeSearch::QueryPlan plan = KnowledgeSearch::plan("经济 人工智能 AI");
  EXPECT_EQ(plan.matchPattern, "\"人工智能\"");
  EXPECT_EQ(plan.shortTerms, (std::vector<std::string>{"经济", "AI"}));

  // With short tokens only there is no pattern, yet the plan is not empty, unlike the plan for a
  // blank query below.
  plan = KnowledgeSearch::plan("投资");
  EXPECT_EQ(plan.matchPattern, std::nullopt);
  EXPECT_EQ(plan.shortTerms, (std::vector<std::string>{"投资"}));
  EXPECT_TRUE(KnowledgeSearch::plan("  ").empty());

  // The percent sign, underscore and backslash each get a backslash so that LIKE takes them
  // literally; the outer percent signs are the wildcards.
  EXPECT_EQ(KnowledgeSearch::likeSubstringPattern("5%_\\"), "%5\\%\\_\\\\%");
  EXPECT_EQ(KnowledgeSearch::escapeTrigramLiteral("it's"), "it''s");
}

TEST(KnowledgeSearchTest, ASummaryGoesWhenItsArticlesBodyIsAmongTheHits) {
  EXPECT_EQ(ids(KnowledgeSearch::dedupeResults(
                {chunk(1, 1, Kind::articleSummary), chunk(2, 1, Kind::articleBody), chunk(3, 1, Kind::highlight)})),
            (std::vector<std::int64_t>{2, 3}));
  // Only a body displaces the summary; a note of the same article leaves it in place.
  EXPECT_EQ(ids(KnowledgeSearch::dedupeResults({chunk(4, 2, Kind::articleSummary), chunk(5, 2, Kind::note)})),
            (std::vector<std::int64_t>{4, 5}));
  EXPECT_TRUE(KnowledgeSearch::dedupeResults({}).empty());
}

TEST(KnowledgeSearchTest, DisplayOrderIsRankThenKindThenNewerThenLaterWritten) {
  const std::vector<KnowledgeChunk> hits = {
      chunk(1, 1, Kind::articleBody, 10), chunk(2, 1, Kind::highlight, 10), chunk(3, 2, Kind::highlight, 20),
      chunk(4, 2, Kind::highlight, 20),   chunk(5, 3, Kind::note, 5),       chunk(6, 3, Kind::articleSummary, 99),
  };
  // 5 is not in the map: rank 0, after every negative rank.
  const std::map<std::int64_t, double> ranks = {{1, -2}, {2, -2}, {3, -1}, {4, -1}, {6, -1}};
  // Chunks 1 and 2 tie at -2, and the highlight precedes the body. Chunks 3 and 4 tie on rank,
  // kind and time, so the higher id comes first. Chunk 6 is the newest at 99 but follows them,
  // because kind is compared before time.
  EXPECT_EQ(ids(KnowledgeSearch::sortForDisplay(hits, ranks)), (std::vector<std::int64_t>{2, 1, 4, 3, 6, 5}));
}

TEST(KnowledgeSearchTest, GroupsByStoredTopicWithBlankOnesUnclassified) {
  const std::vector<KnowledgeChunk> hits = {chunk(1, 1, Kind::note), chunk(2, 2, Kind::note), chunk(3, 3, Kind::note),
                                            chunk(4, 4, Kind::note), chunk(5, 1, Kind::highlight)};
  // Article 3 has no entry and article 2 a blank one; both land in the unclassified group. The
  // padded name of article 4 is kept as stored and forms its own group.
  const std::map<std::int64_t, std::string> topics = {{1, "AI"}, {2, "  "}, {4, " AI "}};
  const auto groups = KnowledgeSearch::groupByTopic(hits, topics);
  ASSERT_EQ(groups.size(), 3u);
  std::map<std::string, std::vector<std::int64_t>> byTopic;
  for (const auto& group : groups) byTopic[group.topic] = ids(group.chunks);
  EXPECT_EQ(byTopic["AI"], (std::vector<std::int64_t>{1, 5}));
  EXPECT_EQ(byTopic["未分类"], (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(byTopic[" AI "], (std::vector<std::int64_t>{4}));
}

TEST(KnowledgeSearchTest, TopicsSortLikeNamesInAList) {
  // Gives each topic its own article and chunk, then returns the names in the order of the groups.
  const auto order = [](std::vector<std::string> topics) {
    std::vector<KnowledgeChunk> hits;
    std::map<std::int64_t, std::string> map;
    for (std::size_t i = 0; i < topics.size(); ++i) {
      hits.push_back(chunk(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(i + 1), Kind::note));
      map[static_cast<std::int64_t>(i + 1)] = topics[i];
    }
    std::vector<std::string> out;
    for (const auto& group : KnowledgeSearch::groupByTopic(hits, map)) out.push_back(group.topic);
    return out;
  };
  // Digits compare as numbers, so 2 comes before 10.
  EXPECT_EQ(order({"第10章", "第2章"}), (std::vector<std::string>{"第2章", "第10章"}));
  EXPECT_EQ(order({"beta", "Alpha"}), (std::vector<std::string>{"Alpha", "beta"}));
  // Case and width alike still come in one fixed order.
  EXPECT_EQ(order({"ai", "AI"}), order({"AI", "ai"}));
  // Names differing only in width must not compare equal, or two distinct topics would have no
  // fixed order. Width still weighs less than the letters, as the next check shows.
  EXPECT_EQ(KnowledgeSearch::compareTopicNames("ＡＩ", "AI") == 0, false);
  EXPECT_LT(KnowledgeSearch::compareTopicNames("ＡＩ", "AJ"), 0);
}

}  // namespace
}  // namespace ls
