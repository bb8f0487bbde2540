/*
 * Maps named reading presets to sets of values and moves reading settings between two places: the
 * user defaults, which hold one key per value, and the settings store, which holds them encoded
 * together under a single key. applyPreset() joins the parts: it finds the preset by its raw name,
 * writes its numbers to the defaults, then reads the full settings back and saves them to the
 * store.
 */
#include "app/settings/reading_settings_preset.h"

#include <cmath>
#include <exception>

#include "core/defaults/user_defaults.h"
#include "core/storage/settings_store.h"

namespace ls {

namespace ReadingSettingsPresets {

std::string_view rawValue(ReadingSettingsPreset preset) {
  switch (preset) {
    case ReadingSettingsPreset::default_: return "默认";
    case ReadingSettingsPreset::relaxed: return "宽松";
    case ReadingSettingsPreset::dense: return "高密度";
  }
  return "默认";
}

// The match is exact, so anything but the three raw names, an empty text included, gives nothing.
std::optional<ReadingSettingsPreset> fromRaw(std::string_view raw) {
  for (ReadingSettingsPreset preset : allCases)
    if (rawValue(preset) == raw) return preset;
  return std::nullopt;
}

ReadingSettings values(ReadingSettingsPreset preset) {
  // Starts from the struct's own defaults: the default preset is just those, and the other two
  // replace the four numbers but leave the theme at its default.
  ReadingSettings settings;
  switch (preset) {
    case ReadingSettingsPreset::default_: break;
    case ReadingSettingsPreset::relaxed:
      settings.fontSize = 20;
      settings.lineHeight = 2.05;
      settings.paragraphSpacing = 1.6;
      settings.contentWidth = 860;
      break;
    case ReadingSettingsPreset::dense:
      settings.fontSize = 17;
      settings.lineHeight = 1.55;
      settings.paragraphSpacing = 0.95;
      settings.contentWidth = 680;
      break;
  }
  return settings;
}

}  // namespace ReadingSettingsPresets

namespace ReadingPreferences {

ReadingSettings current(const UserDefaults& defaults) {
  // A default-built value supplies the fallback for each key separately, so a user who changed
  // only the font size gets the standard values for the rest.
  const ReadingSettings fallback;
  ReadingSettings settings;
  settings.fontSize = defaults.doubleValue(ReadingPreferenceKeys::fontSize, fallback.fontSize);
  settings.lineHeight = defaults.doubleValue(ReadingPreferenceKeys::lineHeight, fallback.lineHeight);
  settings.paragraphSpacing = defaults.doubleValue(ReadingPreferenceKeys::paragraphSpacing, fallback.paragraphSpacing);
  settings.contentWidth = defaults.doubleValue(ReadingPreferenceKeys::contentWidth, fallback.contentWidth);
  settings.theme = defaults.string(ReadingPreferenceKeys::theme, fallback.theme);
  return settings;
}

std::string preset(const UserDefaults& defaults) {
  return defaults.string(ReadingPreferenceKeys::preset, ReadingSettingsPresets::rawValue(ReadingSettingsPreset::default_));
}

bool save(const ReadingSettings& settings, const SettingsStore& store) {
  // One NaN or infinite number refuses the whole save before anything is encoded, and the earlier
  // stored value remains.
  for (double value : {settings.fontSize, settings.lineHeight, settings.paragraphSpacing, settings.contentWidth})
    if (!std::isfinite(value)) return false;
  try {
    store.set(ReadingSettings::kSettingsKey, settings.encode());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Writes the four numbers and leaves the theme alone: "高密度" sets 17, 1.55, 0.95 and 680. An
// unknown name returns false before anything is written; true says that the name was known.
bool applyPreset(std::string_view raw, UserDefaults& defaults, const SettingsStore& store) {
  const auto preset = ReadingSettingsPresets::fromRaw(raw);
  if (!preset) return false;
  const ReadingSettings values = ReadingSettingsPresets::values(*preset);
  defaults.set(ReadingPreferenceKeys::fontSize, values.fontSize);
  defaults.set(ReadingPreferenceKeys::lineHeight, values.lineHeight);
  defaults.set(ReadingPreferenceKeys::paragraphSpacing, values.paragraphSpacing);
  defaults.set(ReadingPreferenceKeys::contentWidth, values.contentWidth);
  // Saves what the defaults now hold, not the preset's values, because those carry the default
  // theme and would replace the user's own in the store.
  save(current(defaults), store);
  return true;
}

}  // namespace ReadingPreferences
}  // namespace ls
