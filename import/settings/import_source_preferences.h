#pragma once

// The two capture-source switches in the user defaults: Google Chrome as a browser source and the
// WeChat window import. A switch that was never stored is on.

#include <memory>
#include <string_view>

#include "core/defaults/user_defaults.h"
#include "import/capture/chromium_browser_source.h"

namespace ls {

namespace ImportSourcePreferenceKeys {
inline constexpr std::string_view chromeEnabled = "importSourceChromeEnabled";
inline constexpr std::string_view weChatWindowEnabled = "weChatWindowImportEnabled";
}  // namespace ImportSourcePreferenceKeys

namespace ImportSourcePreferences {

// Chrome's switch for Google Chrome ("com.google.Chrome", compared exactly); every other browser
// has no switch and is on.
bool isChromiumBrowserSourceEnabled(const ChromiumBrowserSource& source, const UserDefaults& defaults);
bool isWeChatWindowImportEnabled(const UserDefaults& defaults);

// The standard user defaults: the shared store of the running bundle's identifier.
std::shared_ptr<UserDefaults> standardDefaults();

}  // namespace ImportSourcePreferences
}  // namespace ls
