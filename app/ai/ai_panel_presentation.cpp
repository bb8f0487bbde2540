/*
 * Computes the drawer's width from the stored width and the reader column, and estimates whether
 * the quick-ask chips for a selection fit in a given space. Both are pure calculations without
 * shared mutable state: resolving and dragging use the same maximum, and the fit test sums
 * estimated chip widths instead of measuring text.
 */
#include "app/ai/ai_panel_presentation.h"

#include <algorithm>
#include <cmath>

#include "core/text/utf8.h"

namespace ls {

double AiPanelPresentation::maximumDrawerWidth(double readerColumnWidth) {
  // Written as a negation so that not-a-number also counts as an unknown column.
  if (!(readerColumnWidth > 0)) return widthCap;
  // A column of 1000 allows 580; 800 gives 464, raised to 520; 1400 gives 812, cut to 760.
  return std::min(std::max(readerColumnWidth * maximumShare, minimumWidth), widthCap);
}

double AiPanelPresentation::resolvedDrawerWidth(double stored, double readerColumnWidth) {
  const double maximum = maximumDrawerWidth(readerColumnWidth);
  double preferred = minimumWidth;
  if (stored > 0)  // false for not-a-number too
    preferred = stored;
  else if (readerColumnWidth > 0)
    preferred = readerColumnWidth * defaultShare;
  return std::max(std::min(preferred, maximum), minimumWidth);
}

double AiPanelPresentation::draggedDrawerWidth(double widthAtDragStart, double translationX, double readerColumnWidth) {
  return std::max(std::min(widthAtDragStart - translationX, maximumDrawerWidth(readerColumnWidth)), minimumWidth);
}

const std::vector<AiSelectionQuickAsk>& AiSelectionQuickAskPresentation::baseChips() {
  static const std::vector<AiSelectionQuickAsk> chips = {
      {"解释这段"}, {"这个观点站得住吗"}, {"补充背景"}, {"相关数据和来源"}};
  return chips;
}

bool AiSelectionQuickAskPresentation::isEnglishSelection(std::string_view text) {
  bool letter = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // nextScalar moves i past the character it decodes, which is what ends the loop.
    const char32_t c = text::detail::nextScalar(text, i);
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x3000 && c <= 0x303F)) return false;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) letter = true;
  }
  return letter;
}

std::vector<AiSelectionQuickAsk> AiSelectionQuickAskPresentation::chips(std::string_view selectedText) {
  auto out = baseChips();
  if (isEnglishSelection(selectedText)) out.push_back({std::string(translateLabel)});
  return out;
}

double AiSelectionQuickAskPresentation::estimatedChipWidth(std::string_view label) {
  // 12 × 0.55 in double arithmetic, one unit above the double nearest 6.6.
  const double narrow = 12 * 0.55;
  double width = 20;
  std::size_t i = 0;
  while (i < label.size()) width += text::detail::nextScalar(label, i) < 0x2E80 ? narrow : 12;
  return width;
}

double AiSelectionQuickAskPresentation::estimatedRowWidth(const std::vector<AiSelectionQuickAsk>& chips) {
  if (chips.empty()) return 0;
  double width = 6.0 * static_cast<double>(chips.size() - 1);
  for (const auto& chip : chips) width += estimatedChipWidth(chip.label);
  return width;
}

bool AiSelectionQuickAskPresentation::chipRowFits(std::string_view selectedText, double availableWidth) {
  // The four base chips estimate to 68, 116, 68 and 104, plus three gaps of 6, so 374; with the 48
  // they need 422. The translate chip adds 86, making 508.
  return availableWidth >= estimatedRowWidth(chips(selectedText)) + 48;
}

}  // namespace ls
