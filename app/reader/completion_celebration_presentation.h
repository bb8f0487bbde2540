#pragma once

// The completion banner of the reader: its content after an article is completed, and the
// buttons that lead on from it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ls {

struct CompletionCelebrationContent {
  std::string message;
  std::string detail;
  std::string systemImage;
  friend bool operator==(const CompletionCelebrationContent&, const CompletionCelebrationContent&) = default;
};

struct CompletionNavigationAction {
  enum class Kind { nextArticle, returnToList };
  Kind kind = Kind::returnToList;
  std::int64_t articleId = 0;  // nextArticle only
  friend bool operator==(const CompletionNavigationAction&, const CompletionNavigationAction&) = default;

  static CompletionNavigationAction nextArticle(std::int64_t id) { return {Kind::nextArticle, id}; }
  static CompletionNavigationAction returnToList() { return {Kind::returnToList, 0}; }
};

namespace CompletionCelebrationPresentation {
// "专注 N 分钟" when there is at least a minute, "摘抄 N 条" when there are highlights, joined by
// " · ", minutes first; empty when neither.
std::string detailLine(std::int64_t activeMinutes, std::int64_t highlightCount);
// Whole minutes of the session's active seconds (truncated); 0 without a summary.
std::int64_t activeMinutes(std::optional<double> activeSeconds);
// The banner of a completed article: "读毕" with the detail.
CompletionCelebrationContent completedContent(std::string detail);
// The next article first when there is one, then always the return to the list.
std::vector<CompletionNavigationAction> navigationActions(std::optional<std::int64_t> nextArticleId);
}  // namespace CompletionCelebrationPresentation

}  // namespace ls
