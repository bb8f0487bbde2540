// Echo: the text rules of its query terms and overlap, and the service over a migrated database.
#include "core/knowledge/echo_service.h"

#include <gtest/gtest.h>

#include "core/knowledge/echo_query.h"
#include "tests/core/knowledge/knowledge_test_database.h"

namespace ls {
namespace {

using knowledge_test::at;
using knowledge_test::kT0;
using Kind = KnowledgeChunkKind;
using Term = EchoQuery::WeightedTerm;

// Sets just the three fields that the query terms are drawn from.
Article article(std::string title, std::string topic, std::string content) {
  Article a;
  a.title = std::move(title);
  a.topic = std::move(topic);
  a.content = std::move(content);
  return a;
}

// In the long case below, "短" is too short to use up one of the six places, but the repeat "abcd"
// and the excluded "甲乙丙丁" each do. AAAA is therefore the sixth sentence and BBBB is never reached.
// Repeats are found regardless of case.
TEST(EchoQueryTest, KeywordsComeFromTheMiddleOfTheFirstSentences) {
  // Of 13 characters, the keyword takes the four from index 6. In the next case the spaces are
  // removed first, and the six characters left give their last four.
  EXPECT_EQ(EchoQuery::bodyKeywords("今天我们讨论人工智能的发展", {}, 4), std::vector<std::string>{"人工智能"});
  EXPECT_EQ(EchoQuery::bodyKeywords("深度 学习 入门", {}, 4), std::vector<std::string>{"学习入门"});
  // Short pieces are no sentences; only six sentences count; repeats and excluded texts are skipped.
  EXPECT_EQ(EchoQuery::bodyKeywords("短。一二三四。ABCD，abcd！甲乙丙丁；五六七八?AAAA.BBBB\nCCCC;DDDD", {"甲乙丙丁"}, 10),
            (std::vector<std::string>{"一二三四", "ABCD", "五六七八", "AAAA"}));
  EXPECT_EQ(EchoQuery::bodyKeywords("一二三四。五六七八", {}, 1), std::vector<std::string>{"一二三四"});
  EXPECT_TRUE(EchoQuery::bodyKeywords("一二三四", {}, 0).empty());
  EXPECT_TRUE(EchoQuery::bodyKeywords("你好", {}, 3).empty());
}

TEST(EchoQueryTest, WeightedTermsWithoutDuplicates) {
  // The topic weighs 3, the middle of the title 2, a body keyword 1.5 and the whole title 1.
  EXPECT_EQ(EchoQuery::weightedTerms(article("深度学习入门", "AI", "今天我们讨论人工智能的发展。"), 4, 3),
            (std::vector<Term>{{"AI", 3.0}, {"学习入门", 2.0}, {"人工智能", 1.5}, {"深度学习入门", 1.0}}));
  EXPECT_EQ(EchoQuery::weightedTerms(article(" ai ", "AI", ""), 4, 3), (std::vector<Term>{{"AI", 3.0}}));
  EXPECT_EQ(EchoQuery::weightedTerms(article("你好", "", ""), 4, 3), (std::vector<Term>{{"你好", 1.0}}));
  // Case and outer spaces don't distinguish terms. The heavier one wins with its own spelling, so
  // " X " keeps its spaces; on equal weight the first stays. A blank term is dropped whatever its
  // weight.
  EXPECT_EQ(EchoQuery::dedupeWeighted({{"x", 1.0}, {" X ", 2.0}, {"y", 1.0}, {"Y", 1.0}, {" ", 5.0}}),
            (std::vector<Term>{{" X ", 2.0}, {"y", 1.0}}));
}

TEST(EchoQueryTest, OverlapCountsWholeTermsAndRunsOfFour) {
  const std::vector<Term> terms = {{"AI", 3.0}, {"学习入门", 2.0}, {"人工智能", 1.5}, {"深度学习入门", 1.0}};
  // A term found whole adds 2, one that shares only a run of four characters adds 1. The next text
  // holds three terms whole, hence 6; "深度学习很难" shares just "深度学习" with the title, hence 1. The two
  // letters of "AI" are too short to add anything.
  EXPECT_EQ(EchoQuery::overlapScore("人工智能概念股", terms), 2);
  EXPECT_EQ(EchoQuery::overlapScore("深度学习入门与人工智能", terms), 6);
  EXPECT_EQ(EchoQuery::overlapScore("深度学习很难", terms), 1);
  EXPECT_EQ(EchoQuery::overlapScore("AI", terms), 0);
  EXPECT_EQ(EchoQuery::overlapScore(" 深度学习 ", article("深度学习入门", "AI", "")), 1);
}

class EchoServiceTest : public testing::Test {
 protected:
  KnowledgeChunk chunk(std::int64_t articleId, Kind kind, std::string content, double createdAt = kT0) {
    KnowledgeChunkStore::UpsertInput input;
    input.articleId = articleId;
    input.kind = kind;
    input.content = std::move(content);
    // Every call takes a new key, so chunks with equal text remain separate rows.
    input.stableKey = "k" + std::to_string(++keys_);
    input.sourceCreatedAt = at(createdAt);
    return store.upsert(input);
  }
  // Returns the ids in the order the service gives them, so comparisons check the ranking as well
  // as the choice.
  std::vector<std::int64_t> echoes(int limit = 5, bool enabled = true) {
    EchoService service(db.database, FocusSanctuaryFeatureFlags(false, enabled, true), db.clock);
    std::vector<std::int64_t> ids;
    for (const EchoMatch& match : service.echoMatches(asked, limit)) ids.push_back(match.chunkId);
    return ids;
  }

  // Members are built from top to bottom: the store and the articles need the database first.
  knowledge_test::KnowledgeTestDatabase db;
  KnowledgeChunkStore store{db.writer, db.clock};
  std::int64_t asked = db.insertArticle("深度学习入门", "今天我们讨论人工智能的发展。", "AI");
  std::int64_t sameTopic = db.insertArticle("同主题", "x", "AI");
  std::int64_t otherTopic = db.insertArticle("别的主题", "x", "投资");
  std::int64_t noTopic = db.insertArticle("无主题", "x", "");
  int keys_ = 0;
};

TEST_F(EchoServiceTest, OffOrWithoutAnArticleThereIsNothing) {
  // This excerpt would match, so the empty results come from the switch, the limit of 0 and the
  // unknown id.
  chunk(sameTopic, Kind::highlight, "人工智能改变世界");
  EXPECT_TRUE(echoes(5, false).empty());
  EXPECT_TRUE(echoes(0).empty());
  EchoService service(db.database, FocusSanctuaryFeatureFlags(false, true, true), db.clock);
  EXPECT_TRUE(service.echoMatches(9999, 5).empty());
}

TEST_F(EchoServiceTest, OnlyOtherArticlesExcerptsFromTheSameTopicWhenThereAreAny) {
  const auto wanted = chunk(sameTopic, Kind::highlight, "人工智能改变世界");
  chunk(sameTopic, Kind::articleSummary, "人工智能的摘要");
  chunk(sameTopic, Kind::articleBody, "人工智能的正文");
  chunk(asked, Kind::note, "我自己关于人工智能的笔记");
  // Holds more of the terms than the wanted excerpt, yet stays out because the article's own topic
  // has an excerpt to offer.
  chunk(otherTopic, Kind::highlight, "人工智能概念股 深度学习入门");
  EXPECT_EQ(echoes(), std::vector<std::int64_t>{wanted.id});

  EchoService service(db.database, FocusSanctuaryFeatureFlags(false, true, true), db.clock);
  const auto matches = service.echoMatches(asked, 5);
  ASSERT_EQ(matches.size(), 1u);
  EXPECT_EQ(matches[0], (EchoMatch{wanted.id, "人工智能改变世界", sameTopic, "同主题", at(kT0), 1}));
}

TEST_F(EchoServiceTest, WithoutSameTopicExcerptsOthersNeedAScore) {
  // 人工智能 (1.5) first hit (+1) and overlap 2: 4.5, enough without a topic, not after -6.
  const auto topicless = chunk(noTopic, Kind::highlight, "人工智能概念股");
  // The same text under a different topic ends at 4.5 - 6 = -1.5 and is left out.
  chunk(otherTopic, Kind::note, "人工智能概念股");
  EXPECT_EQ(echoes(), std::vector<std::int64_t>{topicless.id});
}

TEST_F(EchoServiceTest, SameTopicExcerptsComeEvenWithoutATermAndNewerFirstOnEqualScores) {
  const auto older = chunk(sameTopic, Kind::note, "毫无关联的一段话", kT0 - 10);
  const auto newer = chunk(sameTopic, Kind::aiQA, "另一段毫无关联的话", kT0);
  // The oldest of the three, but its term puts it ahead of both. The other two match nothing and
  // are ordered by date alone, and the limit cuts after sorting.
  const auto better = chunk(sameTopic, Kind::highlight, "人工智能", kT0 - 20);
  EXPECT_EQ(echoes(), (std::vector<std::int64_t>{better.id, newer.id, older.id}));
  EXPECT_EQ(echoes(2), (std::vector<std::int64_t>{better.id, newer.id}));
}

TEST_F(EchoServiceTest, PunctuatedTermsDoNotFailTheRequest) {
  // The hyphen, plus signs, quotes and the words AND NOT could be read as syntax in a search
  // expression. The topic stays "AI", so the excerpt still qualifies.
  db.execute("UPDATE articles SET title = 'GPT-4o 与 C++', content = 'it''s GPT-4o, C++ \"quoted\" AND NOT.' WHERE id = ?",
             {asked});
  const auto hit = chunk(sameTopic, Kind::highlight, "关于 GPT-4o 与 C++ 的摘抄");
  EXPECT_EQ(echoes(), std::vector<std::int64_t>{hit.id});
}

}  // namespace
}  // namespace ls
