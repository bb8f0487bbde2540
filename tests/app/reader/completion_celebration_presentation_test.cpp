/*
 * Checks the text and the buttons offered when an article is finished. Reading time is first
 * turned into whole minutes, and the detail line then joins the parts that are not zero.
 */
#include <gtest/gtest.h>

#include "app/reader/completion_celebration_presentation.h"

namespace ls {
namespace {

namespace P = CompletionCelebrationPresentation;

TEST(CompletionCelebrationPresentation, DetailLineFromMinutesAndHighlights) {
  EXPECT_EQ(P::detailLine(P::activeMinutes(std::nullopt), 0), "");
  // Part minutes are dropped: 59 gives 0 and an empty line, 60 gives 1.
  EXPECT_EQ(P::detailLine(P::activeMinutes(59), 0), "");
  EXPECT_EQ(P::detailLine(P::activeMinutes(60), 0), "专注 1 分钟");
  EXPECT_EQ(P::detailLine(2, 0), "专注 2 分钟");
  EXPECT_EQ(P::detailLine(0, 3), "摘抄 3 条");
  EXPECT_EQ(P::detailLine(2, 3), "专注 2 分钟 · 摘抄 3 条");
  EXPECT_EQ(P::activeMinutes(-5), 0);
  EXPECT_EQ(P::completedContent("x"), (CompletionCelebrationContent{"读毕", "x", "checkmark.seal.fill"}));
}

TEST(CompletionCelebrationPresentation, NextArticleComesBeforeTheList) {
  // The vectors are compared in order, so swapping the two actions fails even though both are
  // present.
  EXPECT_EQ(P::navigationActions(42), (std::vector<CompletionNavigationAction>{
                                          CompletionNavigationAction::nextArticle(42),
                                          CompletionNavigationAction::returnToList()}));
  EXPECT_EQ(P::navigationActions(std::nullopt),
            (std::vector<CompletionNavigationAction>{CompletionNavigationAction::returnToList()}));
}

}  // namespace
}  // namespace ls
