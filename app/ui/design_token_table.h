#pragma once

// The design tokens: every interface colour as a light and a dark sRGB value, the three fonts,
// the two animation curves, and the spacing and corner radii the views share. Pure data; the
// QML singleton (DesignTokens) resolves it against the appearance in effect.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/ui/app_appearance.h"

namespace ls {

struct ColorToken {
  std::string_view name;
  std::uint32_t light;  // 0xRRGGBB
  std::uint32_t dark;
  double opacity = 1.0;

  std::uint32_t resolve(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
};

struct FontToken {
  std::string_view name;
  int pointSize;
  bool semibold;
};

struct AnimationToken {
  std::string_view name;
  int durationMs;  // ease-in-out
};

namespace DesignTokenTable {

inline constexpr std::array<ColorToken, 29> colors = {{
    {"lsBgApp", 0xFFFFFF, 0x1E1E1E},
    {"lsBgReader", 0xFFFFFF, 0x1E1E1E},
    {"lsBgDrawer", 0xF5F5F7, 0x2A2A2A},
    {"lsBgOverlay", 0xFCFCFD, 0x2C2C2E},
    {"lsBgElevated", 0xFCFCFD, 0x323234},
    {"lsBgScrim", 0x000000, 0x000000, 0.32},
    {"lsBgHover", 0xF0F0F2, 0x38383A},
    {"lsSurfaceHover", 0xECECEF, 0x3A3A3C},
    {"lsBgSelected", 0xE8E8EC, 0x3A3A3C},
    {"lsTextPrimary", 0x1D1D1F, 0xE5E5E7},
    {"lsTextSecondary", 0x6E6E73, 0x98989D},
    {"lsTextMuted", 0x86868B, 0x8E8E93},
    {"lsBorderDefault", 0xE5E5EA, 0x38383A},
    {"lsBorderSubtle", 0xEDEDF0, 0x2C2C2E},
    {"lsBorderElevated", 0xE5E5EA, 0x48484A},
    {"lsAccent", 0x1D1D1F, 0xF5F5F7},
    {"lsAccentFill", 0x1D1D1F, 0x2C2C2E},
    {"lsAccentSubtle", 0xF0F0F2, 0x2C2C2E},
    {"lsAccentBorder", 0xD1D1D6, 0x48484A},
    {"lsAccentLink", 0x007AFF, 0x0A84FF},
    {"lsDanger", 0xFF3B30, 0xFF453A},
    {"lsSuccess", 0x34C759, 0x30D158},
    {"lsSuccessBg", 0xECFBF1, 0x1B3A24},
    {"lsSuccessBorder", 0xC7EFD4, 0x2A5038},
    {"lsWarning", 0xFF9500, 0xFF9F0A},
    {"lsWarningBg", 0xFFF6E8, 0x3A2E16},
    {"lsWarningBorder", 0xF3D9A8, 0x5A4622},
    {"lsImportReview", 0xFF9500, 0xFF9F0A},
    {"lsReviewItemBg", 0xFFF6E8, 0x3A2E16},
}};

inline constexpr std::array<FontToken, 3> fonts = {{
    {"lsCaption", 11, false},
    {"lsBody", 13, false},
    {"lsHeadline", 15, true},
}};

inline constexpr std::array<AnimationToken, 2> animations = {{
    {"lsFast", 150},
    {"lsNormal", 180},
}};

// Our own additions, so that views share one rhythm instead of literal numbers.
inline constexpr int spacingXS = 4;
inline constexpr int spacingS = 8;
inline constexpr int spacingM = 12;
inline constexpr int spacingL = 16;
inline constexpr int spacingXL = 24;
inline constexpr int radiusS = 6;
inline constexpr int radiusM = 8;
inline constexpr int radiusL = 12;

// Font stacks: a Latin face first, so that Latin text keeps its own letters and punctuation (a
// CJK face draws ’ and — full-width), then the Chinese face for everything the Latin one lacks,
// Chinese punctuation among it. The first installed family names the font; the rest stand in for
// its missing glyphs, in order.
inline constexpr std::array<std::string_view, 3> fontFamilies = {"Noto Sans", "Noto Sans CJK SC", "Noto Sans SC"};
inline constexpr std::array<std::string_view, 2> serifFontFamilies = {"Noto Serif", "Noto Serif CJK SC"};
// For a text that is an emoji: left to the system's fallback, a symbol font that carries the same
// code point draws it black (and lost on a dark background) before the colour font is asked.
inline constexpr std::array<std::string_view, 2> emojiFontFamilies = {"Noto Color Emoji", "Twemoji"};

std::optional<ColorToken> color(std::string_view name);

}  // namespace DesignTokenTable
}  // namespace ls
