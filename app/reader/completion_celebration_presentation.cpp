/*
 * Builds the text and buttons shown once an article is completed. The session's seconds become
 * whole minutes in `activeMinutes`, `detailLine` words them, and `completedContent` wraps the
 * result.
 */
#include "app/reader/completion_celebration_presentation.h"

#include <cmath>
#include <limits>

namespace ls {

std::string CompletionCelebrationPresentation::detailLine(std::int64_t activeMinutes, std::int64_t highlightCount) {
  std::string detail;
  if (activeMinutes >= 1) detail = "专注 " + std::to_string(activeMinutes) + " 分钟";
  // Each part appears only when it has something to count, and the separator only when minutes
  // came before it. Values of 0 and 3 give "摘抄 3 条" alone.
  if (highlightCount > 0) {
    if (!detail.empty()) detail += " · ";
    detail += "摘抄 " + std::to_string(highlightCount) + " 条";
  }
  return detail;
}

std::int64_t CompletionCelebrationPresentation::activeMinutes(std::optional<double> activeSeconds) {
  // Rejects NaN and infinity before any arithmetic; 59.9 gives 0 and 125 gives 2.
  if (!activeSeconds || !std::isfinite(*activeSeconds) || *activeSeconds < 60) return 0;
  double minutes = std::trunc(*activeSeconds / 60);
  // The maximum rounds up to 2^63 as a double, so `>=` catches the first value whose cast would
  // overflow.
  if (minutes >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(minutes);
}

CompletionCelebrationContent CompletionCelebrationPresentation::completedContent(std::string detail) {
  return {"读毕", std::move(detail), "checkmark.seal.fill"};
}

std::vector<CompletionNavigationAction> CompletionCelebrationPresentation::navigationActions(
    std::optional<std::int64_t> nextArticleId) {
  std::vector<CompletionNavigationAction> actions;
  if (nextArticleId) actions.push_back(CompletionNavigationAction::nextArticle(*nextArticleId));
  actions.push_back(CompletionNavigationAction::returnToList());
  return actions;
}

}  // namespace ls
