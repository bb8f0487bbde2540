/*
 * Reads the capture-source switches from the user defaults, treating a switch that was never
 * stored as on.
 */
#include "import/settings/import_source_preferences.h"

#include "core/channel/distribution_channel.h"

namespace ls::ImportSourcePreferences {
namespace {

// Presence is checked first because boolValue is given false as its fallback, which alone would
// turn a switch that was never stored off.
bool enabledValue(const UserDefaults& defaults, std::string_view key) {
  if (!defaults.contains(key)) return true;
  return defaults.boolValue(key, false);
}

}  // namespace

bool isChromiumBrowserSourceEnabled(const ChromiumBrowserSource& source, const UserDefaults& defaults) {
  if (source.bundleId == "com.google.Chrome") return enabledValue(defaults, ImportSourcePreferenceKeys::chromeEnabled);
  return true;
}

bool isWeChatWindowImportEnabled(const UserDefaults& defaults) {
  return enabledValue(defaults, ImportSourcePreferenceKeys::weChatWindowEnabled);
}

std::shared_ptr<UserDefaults> standardDefaults() {
  return UserDefaults::shared(DistributionChannel::current().bundleIdentifier());
}

}  // namespace ls::ImportSourcePreferences
