#pragma once

// The reading typography the reader page is built from, stored as JSON under the settings key
// "reading_settings". The reader treats the themes "dark" and "light" specially and every other
// value as warm.

#include <string>

namespace ls {

class SettingsStore;

struct ReadingSettings {
  double fontSize = 19;
  double lineHeight = 1.88;
  double paragraphSpacing = 1.28;
  double contentWidth = 780;
  std::string theme = "warm";

  static constexpr const char* kSettingsKey = "reading_settings";

  // The stored settings; a missing, unreadable or undecodable value gives the defaults.
  static ReadingSettings load(const SettingsStore& store);
  // Decodes the stored JSON; the defaults when any field is missing or of the wrong type.
  static ReadingSettings decode(const std::string& json);
  std::string encode() const;

  // Four CSS custom-property declarations, one per line, each ending in ";". A font size or width
  // that is not a finite number within the integer range is written as its default.
  std::string cssVars() const;

  friend bool operator==(const ReadingSettings&, const ReadingSettings&) = default;
};

}  // namespace ls
