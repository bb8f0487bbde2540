#pragma once

// Sizes of the in-window sheet card: the width class and how the card fits the covered area.

#include <array>
#include <optional>
#include <string_view>

namespace ls {

enum class LSPanelTier { standard, wide };

namespace LSSheetLayout {

inline constexpr std::array<LSPanelTier, 2> allTiers = {LSPanelTier::standard, LSPanelTier::wide};

double tierWidth(LSPanelTier tier);  // 520 or 720
// The tier's width, narrowed to leave 12 points each side once the covered width is known
// (greater than 0), but never below 200.
double cardWidth(LSPanelTier tier, double containerWidth);
// 0.7 of the covered height once it is known; none (no limit) before.
std::optional<double> maxCardHeight(double containerHeight);
// "standard" and "wide", as the interface names the tiers; anything else is standard.
LSPanelTier tierFromName(std::string_view name);

}  // namespace LSSheetLayout
}  // namespace ls
