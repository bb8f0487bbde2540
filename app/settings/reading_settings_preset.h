#pragma once

// The reader typography's three presets, the settings panel's own copies of the reading values in
// the user defaults, and the one writer of the "reading_settings" row. The panel is the only
// reader of the mirrored keys: the rest of the app reads the row.

#include <array>
#include <optional>
#include <string_view>

#include "app/services/reading_settings.h"

namespace ls {

class SettingsStore;
class UserDefaults;

enum class ReadingSettingsPreset { default_, relaxed, dense };

namespace ReadingSettingsPresets {

inline constexpr std::array<ReadingSettingsPreset, 3> allCases = {
    ReadingSettingsPreset::default_, ReadingSettingsPreset::relaxed, ReadingSettingsPreset::dense};

// "默认", "宽松", "高密度": the label, the stored value and the preset's identity.
std::string_view rawValue(ReadingSettingsPreset preset);
// Exact matches only.
std::optional<ReadingSettingsPreset> fromRaw(std::string_view raw);
// The preset's four numbers; the theme is the default one and is never applied.
ReadingSettings values(ReadingSettingsPreset preset);

}  // namespace ReadingSettingsPresets

namespace ReadingPreferenceKeys {
inline constexpr std::string_view preset = "readerPreset";
inline constexpr std::string_view fontSize = "readerFontSize";
inline constexpr std::string_view lineHeight = "readerLineHeight";
inline constexpr std::string_view paragraphSpacing = "readerParagraphSpacing";
inline constexpr std::string_view contentWidth = "readerContentWidth";
inline constexpr std::string_view theme = "readerTheme";
}  // namespace ReadingPreferenceKeys

namespace ReadingPreferences {

// The mirrored values, each key missing or of another kind taking its default.
ReadingSettings current(const UserDefaults& defaults);
std::string preset(const UserDefaults& defaults);

// Rewrites the whole row. A value that is not finite writes nothing, and a failed write keeps the
// earlier row; false then. Never throws.
bool save(const ReadingSettings& settings, const SettingsStore& store);

// Writes the preset's four numbers into the mirrored keys (the theme stays) and saves the row;
// false, with nothing changed, when `raw` names no preset.
bool applyPreset(std::string_view raw, UserDefaults& defaults, const SettingsStore& store);

}  // namespace ReadingPreferences
}  // namespace ls
