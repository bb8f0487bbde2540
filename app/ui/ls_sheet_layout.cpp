/*
 * Works out the sheet card's width and height limit, with a fallback for a covered area whose size
 * is not yet known.
 */
#include "app/ui/ls_sheet_layout.h"

#include <algorithm>

namespace ls::LSSheetLayout {

double tierWidth(LSPanelTier tier) { return tier == LSPanelTier::wide ? 720 : 520; }

double cardWidth(LSPanelTier tier, double containerWidth) {
  const double width = tierWidth(tier);
  // Written as a negation so that NaN also lands here.
  if (!(containerWidth > 0)) return width;
  // Wide in 600 gives 576.
  return std::min(width, std::max(containerWidth - 24, 200.0));
}

std::optional<double> maxCardHeight(double containerHeight) {
  if (!(containerHeight > 0)) return std::nullopt;
  return containerHeight * 0.7;
}

LSPanelTier tierFromName(std::string_view name) { return name == "wide" ? LSPanelTier::wide : LSPanelTier::standard; }

}  // namespace ls::LSSheetLayout
