/*
 * Checks the switches that turn import sources on and off, read from a defaults file in a
 * temporary folder. An unset switch means on, so a test has to store a value to turn a source off.
 * Browsers are told apart by their identifier, and only Chrome's leads to a stored switch.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/defaults/user_defaults.h"
#include "import/settings/import_source_preferences.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// The folder is declared first because the defaults file lives inside it and is opened from its
// path. Each test gets its own fixture, so a stored switch does not carry over to the next test.
class ImportSourcePreferencesTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  UserDefaults defaults{dir / "defaults.json"};
  const ChromiumBrowserSource brave{"Brave Browser", "com.brave.Browser"};
};

TEST_F(ImportSourcePreferencesTest, SwitchesNeverStoredAreOn) {
  EXPECT_TRUE(ImportSourcePreferences::isChromiumBrowserSourceEnabled(ChromiumBrowserSource::chrome(), defaults));
  EXPECT_TRUE(ImportSourcePreferences::isWeChatWindowImportEnabled(defaults));
}

// With Chrome switched off, Brave stays on, and so does an identifier that differs only in the
// case of one letter. The WeChat switch has its own key and is not affected.
TEST_F(ImportSourcePreferencesTest, OnlyChromeHasABrowserSwitch) {
  defaults.set(ImportSourcePreferenceKeys::chromeEnabled, false);
  // The literal key is pinned because a renamed key would no longer find a value already stored,
  // and the switch would read as on again.
  EXPECT_EQ(ImportSourcePreferenceKeys::chromeEnabled, "importSourceChromeEnabled");
  EXPECT_FALSE(ImportSourcePreferences::isChromiumBrowserSourceEnabled(ChromiumBrowserSource::chrome(), defaults));
  EXPECT_TRUE(ImportSourcePreferences::isChromiumBrowserSourceEnabled(brave, defaults));
  // The identifier is compared exactly.
  EXPECT_TRUE(ImportSourcePreferences::isChromiumBrowserSourceEnabled({"Google Chrome", "com.google.chrome"}, defaults));
  EXPECT_TRUE(ImportSourcePreferences::isWeChatWindowImportEnabled(defaults));
}

// Removing the key differs from storing false: the switch returns to its default of on, as if it
// had never been set.
TEST_F(ImportSourcePreferencesTest, TheWeChatWindowSwitchComesBackOnWhenRemoved) {
  defaults.set(ImportSourcePreferenceKeys::weChatWindowEnabled, false);
  EXPECT_EQ(ImportSourcePreferenceKeys::weChatWindowEnabled, "weChatWindowImportEnabled");
  EXPECT_FALSE(ImportSourcePreferences::isWeChatWindowImportEnabled(defaults));
  defaults.remove(ImportSourcePreferenceKeys::weChatWindowEnabled);
  EXPECT_TRUE(ImportSourcePreferences::isWeChatWindowImportEnabled(defaults));
  defaults.set(ImportSourcePreferenceKeys::weChatWindowEnabled, true);
  EXPECT_TRUE(ImportSourcePreferences::isWeChatWindowImportEnabled(defaults));
}

// Numbers are stored in place of booleans: 0 reads as off and 1 as on.
TEST_F(ImportSourcePreferencesTest, AStoredValueIsReadAsAFlagByTheStore) {
  defaults.set(ImportSourcePreferenceKeys::chromeEnabled, 0);
  EXPECT_FALSE(ImportSourcePreferences::isChromiumBrowserSourceEnabled(ChromiumBrowserSource::chrome(), defaults));
  defaults.set(ImportSourcePreferenceKeys::chromeEnabled, 1);
  EXPECT_TRUE(ImportSourcePreferences::isChromiumBrowserSourceEnabled(ChromiumBrowserSource::chrome(), defaults));
}

}  // namespace
}  // namespace ls
