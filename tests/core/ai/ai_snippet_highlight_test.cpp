/*
 * Checks how a passage from an AI answer is saved as a highlight, recognised later, and found
 * again instead of being saved twice. The saving test uses a HighlightStore over a test database,
 * and its steps build on each other: later calls depend on the rows that earlier ones left.
 */
#include "core/ai/ai_snippet_highlight.h"

#include <gtest/gtest.h>

#include "core/storage/highlight_store.h"
#include "tests/core/storage/store_test_database.h"

namespace ls {
namespace {

using store_test::StoreTestDatabase;

TEST(AiSnippetHighlightTest, IsAiSnippetNeedsBothMarks) {
  Highlight highlight;
  highlight.note = "【AI 摘抄】 提问：为什么";
  highlight.topic = "AI 回答";
  EXPECT_TRUE(AiSnippetHighlight::isAiSnippet(highlight));
  highlight.topic = "投资";
  EXPECT_FALSE(AiSnippetHighlight::isAiSnippet(highlight));
  highlight.topic = "AI 回答";
  // The mark must open the note; one space before it is enough to fail.
  highlight.note = " 【AI 摘抄】";
  EXPECT_FALSE(AiSnippetHighlight::isAiSnippet(highlight));
}

TEST(AiSnippetHighlightTest, SavesOnceAndFindsTheEqualExcerptAgain) {
  StoreTestDatabase db;
  const std::int64_t article = db.insertArticle();
  const auto ingestor = std::make_shared<store_test::RecordingIngestor>();
  const HighlightStore store(db.writer, ingestor, db.clock);

  // Line breaks, tabs and repeated spaces become one space and the ends are trimmed, so equal
  // passages compare equal. The question is trimmed as well.
  const auto first = AiSnippetHighlight::saveDedup(article, "  第一行\n\n  第二行\t结束 ", std::string(" 为什么？ "), store);
  EXPECT_EQ(first.kind, AiSnippetHighlight::DedupOutcome::Kind::created);
  EXPECT_EQ(first.highlight.excerpt, "第一行 第二行 结束");
  EXPECT_EQ(first.highlight.note, "【AI 摘抄】 提问：为什么？");
  EXPECT_EQ(first.highlight.topic, "AI 回答");
  EXPECT_EQ(first.highlight.usage, "待补");
  EXPECT_FALSE(first.highlight.sessionId);
  EXPECT_FALSE(first.highlight.pageNumber);
  EXPECT_EQ(ingestor->calls.size(), 1u);

  // Only the line break differs, and the question is left out, so the match rests on the cleaned
  // excerpt.
  const auto again = AiSnippetHighlight::saveDedup(article, "第一行 第二行\n结束", std::nullopt, store);
  EXPECT_EQ(again.kind, AiSnippetHighlight::DedupOutcome::Kind::alreadyExists);
  EXPECT_EQ(again.highlight.id, first.highlight.id);
  EXPECT_EQ(store.list(article).size(), 1u);

  // A user's own highlight with the same text is not an AI excerpt.
  store.create({article, std::nullopt, "别的回答", "我的笔记", "AI 回答", "", std::nullopt});
  // The row above shares excerpt and topic but lacks the mark in its note. A blank question leaves
  // the mark alone.
  const auto other = AiSnippetHighlight::saveDedup(article, "别的回答", std::string("  "), store);
  EXPECT_EQ(other.kind, AiSnippetHighlight::DedupOutcome::Kind::created);
  EXPECT_EQ(other.highlight.note, "【AI 摘抄】");

  EXPECT_THROW(AiSnippetHighlight::saveDedup(article, " \n\t ", std::nullopt, store), AiSnippetError);
  // The store's own errors pass through (an article that does not exist).
  EXPECT_ANY_THROW(AiSnippetHighlight::saveDedup(article + 100, "x", std::nullopt, store));
}

}  // namespace
}  // namespace ls
