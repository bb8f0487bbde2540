#pragma once

// The user's choice of a light, dark or system-following look, stored as its Chinese label, and
// the reader page theme that follows from it.

#include <array>
#include <optional>
#include <string_view>

namespace ls {

enum class AppAppearance { light, dark, system };

enum class ColorScheme { light, dark };

namespace AppAppearances {

inline constexpr std::string_view storageKey = "appAppearance";
inline constexpr std::array<AppAppearance, 3> allCases = {AppAppearance::light, AppAppearance::dark,
                                                          AppAppearance::system};

// "浅色", "深色", "跟随系统": the stored text and the picker's label.
std::string_view rawValue(AppAppearance appearance);
std::optional<AppAppearance> fromRaw(std::string_view raw);
// What a reader of the stored value uses: anything unknown or missing follows the system.
AppAppearance fromStored(std::optional<std::string_view> stored);
// None for system.
std::optional<ColorScheme> colorScheme(AppAppearance appearance);
// The scheme in effect once the system's own is known.
ColorScheme effectiveScheme(AppAppearance appearance, bool systemIsDark);

}  // namespace AppAppearances

namespace ReaderThemeResolver {
// "dark" or "warm".
std::string_view resolve(AppAppearance appearance, bool systemIsDark);
}

}  // namespace ls
