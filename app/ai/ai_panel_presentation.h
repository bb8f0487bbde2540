#pragma once

// The drawer's width rule and the selection bubble's quick asks with the estimate that decides
// whether their chip row fits beside the article.

#include <string>
#include <string_view>
#include <vector>

namespace ls {

struct AiPanelPresentation {
  static constexpr double minimumWidth = 520;
  static constexpr double widthCap = 760;
  static constexpr double maximumShare = 0.58;
  static constexpr double defaultShare = 0.45;

  // The widest the drawer may be beside a column of this width.
  static double maximumDrawerWidth(double readerColumnWidth);
  // The stored width (none when 0, negative or not a number) within the column's bounds, never
  // below 520; the stored value itself is left alone, so it returns when the column widens.
  static double resolvedDrawerWidth(double stored, double readerColumnWidth);
  // The width a resize drag gives: the width at its start minus the horizontal translation.
  static double draggedDrawerWidth(double widthAtDragStart, double translationX, double readerColumnWidth);
};

struct AiSelectionQuickAsk {
  std::string label;
  friend bool operator==(const AiSelectionQuickAsk&, const AiSelectionQuickAsk&) = default;
};

struct AiSelectionQuickAskPresentation {
  static const std::vector<AiSelectionQuickAsk>& baseChips();
  static constexpr std::string_view translateLabel = "翻译并解释";

  // Some ASCII letter and no Han character or CJK punctuation.
  static bool isEnglishSelection(std::string_view text);
  static std::vector<AiSelectionQuickAsk> chips(std::string_view selectedText);
  static double estimatedChipWidth(std::string_view label);
  static double estimatedRowWidth(const std::vector<AiSelectionQuickAsk>& chips);
  static bool chipRowFits(std::string_view selectedText, double availableWidth);
};

}  // namespace ls
