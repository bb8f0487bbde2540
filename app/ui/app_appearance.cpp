/*
 * Turns the appearance choice into its stored label and back, and reduces it to a light or dark
 * scheme and from there to a reader theme name. fromRaw searches allCases by way of rawValue, so
 * the labels are written in one switch only. Changing a label there makes values saved under the
 * old one read back as the system choice.
 */
#include "app/ui/app_appearance.h"

namespace ls {
namespace AppAppearances {

std::string_view rawValue(AppAppearance appearance) {
  switch (appearance) {
    case AppAppearance::light: return "浅色";
    case AppAppearance::dark: return "深色";
    case AppAppearance::system: return "跟随系统";
  }
  return {};
}

std::optional<AppAppearance> fromRaw(std::string_view raw) {
  for (AppAppearance a : allCases) {
    if (rawValue(a) == raw) return a;
  }
  return std::nullopt;
}

AppAppearance fromStored(std::optional<std::string_view> stored) {
  if (!stored) return AppAppearance::system;
  return fromRaw(*stored).value_or(AppAppearance::system);
}

std::optional<ColorScheme> colorScheme(AppAppearance appearance) {
  switch (appearance) {
    case AppAppearance::light: return ColorScheme::light;
    case AppAppearance::dark: return ColorScheme::dark;
    case AppAppearance::system: return std::nullopt;
  }
  return std::nullopt;
}

// An explicit choice ignores systemIsDark: light on a dark system stays light, while system has no
// scheme of its own and gives dark.
ColorScheme effectiveScheme(AppAppearance appearance, bool systemIsDark) {
  return colorScheme(appearance).value_or(systemIsDark ? ColorScheme::dark : ColorScheme::light);
}

}  // namespace AppAppearances

namespace ReaderThemeResolver {
std::string_view resolve(AppAppearance appearance, bool systemIsDark) {
  return AppAppearances::effectiveScheme(appearance, systemIsDark) == ColorScheme::dark ? "dark" : "warm";
}
}  // namespace ReaderThemeResolver

}  // namespace ls
