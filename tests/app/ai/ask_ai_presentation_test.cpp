/*
 * Pins the exact texts, limits and keys that the Ask-AI presentation helpers return. The helpers
 * are called without an object, on literal input, so the tests share no state and can run in any
 * order. Several of them feed one helper's result back as the next input, or compare two inputs
 * that must come out equal, because notes and saved answers are built up and matched that way.
 * Blank text, missing values and repeated markers are the cases that recur.
 */
#include "app/services/askai/ask_ai_presentation.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

TEST(AiAnswerNoteFormatterTest, WritesTheHeadingOnceAndTrimsAroundEveryEntry) {
  const auto first = AiAnswerNoteFormatter::appendedBody(std::nullopt, " 为什么？\n", "\n因为。 ");
  EXPECT_EQ(first, "## AI 问答\n\n**问：** 为什么？\n\n因为。");
  // A body of nothing but blanks counts as no note at all, so it gives the same text as nullopt,
  // with no leading blank lines.
  EXPECT_EQ(AiAnswerNoteFormatter::appendedBody(" \n\t", "为什么？", "因为。"), first);
  // A blank question drops its whole label line. The body's trailing newline is trimmed first, so
  // exactly one blank line separates the entries, and the heading is not repeated.
  EXPECT_EQ(AiAnswerNoteFormatter::appendedBody(first + "\n", " ", "再答"), first + "\n\n再答");
  EXPECT_EQ(AiAnswerNoteFormatter::appendedBody("读后感。\n", "问", "答"), "读后感。\n\n## AI 问答\n\n**问：** 问\n\n答");
  // The heading counts wherever it stands.
  EXPECT_EQ(AiAnswerNoteFormatter::appendedBody("见 ## AI 问答 一节", "问", "答"), "见 ## AI 问答 一节\n\n**问：** 问\n\n答");
}

TEST(AskAiPresentationTest, SelectionDependentTextsTreatBlankAsNoSelection) {
  for (const std::string blank : {"", " \n\t "}) {
    EXPECT_EQ(AskAiEmptyStatePresentation::hint(blank), "针对当前文章提问。");
    EXPECT_EQ(AskAiSelectedContextPresentation::lineLimit(blank), std::nullopt);
    EXPECT_EQ(AskAiMessageQuotePresentation::lineLimit(blank), std::nullopt);
  }
  EXPECT_EQ(AskAiEmptyStatePresentation::hint("一段"), "针对选中文字提问。");
  EXPECT_EQ(AskAiSelectedContextPresentation::lineLimit("一段"), 3);
  EXPECT_EQ(AskAiMessageQuotePresentation::lineLimit("一段"), 2);
  const auto prompts = AskAiPromptLibrary::prompts("一段");
  // Fatal, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[0], (AskAiPrompt{"解释", "请结合文章语境解释这段文字，讲清楚关键概念。"}));
  EXPECT_EQ(prompts[2].label, "说人话");
}

TEST(AskAiPresentationTest, BadgePopoverAndQuotaTexts) {
  EXPECT_EQ(AskAiContextBadgePresentation::popoverBody(AskContextBudget::ContextBadgeMode::truncatedArticle),
            "这篇超过约 200000 字。为控制延迟与费用，AI 先读正文前 200000 字；更长正文会截断并提示你。");
  EXPECT_EQ(AskAiContextBadgePresentation::popoverBody(AskContextBudget::ContextBadgeMode::fullArticle),
            "AI 会读这篇文章的完整正文来回答你。");
  const AiQuotaStatus quota{12, 20, 8, "2026-12"};
  EXPECT_EQ(AskAiQuotaOverflowPresentation::remainingItem(quota, AskAiRequestRoute::relay), "剩余 8 次");
  EXPECT_EQ(AskAiQuotaOverflowPresentation::quotaDetailsNotice(quota, AskAiRequestRoute::byok), "已问 12 次 · 还剩 8 次。");
  EXPECT_EQ(AskAiQuotaOverflowPresentation::remainingItem(std::nullopt, AskAiRequestRoute::relay), std::nullopt);
  // A missing quota still gives a notice here, while remainingItem above gives nothing.
  EXPECT_EQ(AskAiQuotaOverflowPresentation::quotaDetailsNotice(std::nullopt, AskAiRequestRoute::relay),
            "AI 问答次数已达上限，请稍后再试。");
}

TEST(AskAiPresentationTest, SavedAnswerKeyIgnoresWhiteSpace) {
  EXPECT_EQ(AiSnippetActionPresentation::key("  第一句\t\t第二句\n\n第三句 "), "第一句 第二句 第三句");
  EXPECT_EQ(AiSnippetActionPresentation::key("第一句 第二句 第三句"), AiSnippetActionPresentation::key("第一句\n第二句  第三句"));
  EXPECT_EQ(AiSnippetActionPresentation::key(" \n "), "");
}

TEST(InterruptedAnswerMarkerTest, StripsOnlyTheFirstMarker) {
  // Without a marker the text comes back untouched, blanks included. Trimming happens once a
  // marker was removed, as the next case shows.
  EXPECT_EQ(InterruptedAnswerMarker::strip(" 没有标记 \n"), (InterruptedAnswerMarker::Stripped{" 没有标记 \n", false}));
  EXPECT_EQ(InterruptedAnswerMarker::strip("半句\n\n[[LS_INTERRUPTED]]"), (InterruptedAnswerMarker::Stripped{"半句", true}));
  EXPECT_EQ(InterruptedAnswerMarker::strip("a[[LS_INTERRUPTED]] b [[LS_INTERRUPTED]]"),
            (InterruptedAnswerMarker::Stripped{"a b [[LS_INTERRUPTED]]", true}));
  // The marker is matched case-sensitively.
  EXPECT_FALSE(InterruptedAnswerMarker::strip("[[ls_interrupted]]").interrupted);
}

}  // namespace
}  // namespace ls
