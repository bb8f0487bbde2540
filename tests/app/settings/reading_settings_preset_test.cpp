// The reading presets, the mirrored user defaults and the one writer of the reading row.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/settings/reading_settings_preset.h"
#include "tests/app/settings/settings_test_support.h"

namespace ls {
namespace {

using settings_test::SettingsFixture;

TEST(ReadingSettingsPresetTest, PresetsAreNamedByTheirExactLabels) {
  struct Row {
    const char* raw;
    ReadingSettings expected;
  };
  const Row rows[] = {
      {"默认", {19, 1.88, 1.28, 780, "warm"}},
      {"宽松", {20, 2.05, 1.6, 860, "warm"}},
      {"高密度", {17, 1.55, 0.95, 680, "warm"}},
  };
  for (const Row& row : rows) {
    const auto preset = ReadingSettingsPresets::fromRaw(row.raw);
    ASSERT_TRUE(preset) << row.raw;
    EXPECT_EQ(ReadingSettingsPresets::rawValue(*preset), row.raw);
    EXPECT_EQ(ReadingSettingsPresets::values(*preset), row.expected) << row.raw;
  }
  for (const char* other : {"", "默认 ", "relaxed", "Dense"}) EXPECT_FALSE(ReadingSettingsPresets::fromRaw(other)) << other;
}

TEST(ReadingSettingsPresetTest, ApplyingAPresetWritesTheFourValuesAndKeepsTheTheme) {
  SettingsFixture f;
  f.defaults->set(ReadingPreferenceKeys::theme, "dark");
  ASSERT_TRUE(ReadingPreferences::applyPreset("宽松", *f.defaults, *f.settings));
  EXPECT_EQ(ReadingPreferences::current(*f.defaults), (ReadingSettings{20, 2.05, 1.6, 860, "dark"}));
  EXPECT_EQ(ReadingSettings::load(*f.settings), (ReadingSettings{20, 2.05, 1.6, 860, "dark"}));

  ASSERT_TRUE(ReadingPreferences::applyPreset("默认", *f.defaults, *f.settings));
  EXPECT_EQ(ReadingSettings::load(*f.settings), (ReadingSettings{19, 1.88, 1.28, 780, "dark"}));
}

TEST(ReadingSettingsPresetTest, AnUnknownPresetChangesNothing) {
  SettingsFixture f;
  f.defaults->set(ReadingPreferenceKeys::fontSize, 21.0);
  EXPECT_FALSE(ReadingPreferences::applyPreset("紧凑", *f.defaults, *f.settings));
  EXPECT_EQ(ReadingPreferences::current(*f.defaults).fontSize, 21.0);
  EXPECT_FALSE(f.stored("reading_settings"));
}

TEST(ReadingSettingsPresetTest, SavingWritesTheWholeRowAndDropsExtraKeys) {
  SettingsFixture f;
  f.settings->set("reading_settings",
                  R"({"fontSize":20,"lineHeight":2,"paragraphSpacing":1,"contentWidth":700,"theme":"dark","x":1})");
  const ReadingSettings loaded = ReadingSettings::load(*f.settings);
  EXPECT_EQ(loaded, (ReadingSettings{20, 2, 1, 700, "dark"}));
  ASSERT_TRUE(ReadingPreferences::save(loaded, *f.settings));
  EXPECT_EQ(f.stored("reading_settings")->find("\"x\""), std::string::npos);
  EXPECT_EQ(ReadingSettings::load(*f.settings), loaded);
}

TEST(ReadingSettingsPresetTest, AValueThatIsNotFiniteOrAFailedWriteKeepsTheEarlierRow) {
  SettingsFixture f;
  ASSERT_TRUE(ReadingPreferences::save({21, 1.9, 1.3, 800, "warm"}, *f.settings));
  const auto earlier = f.stored("reading_settings");

  ReadingSettings broken{std::numeric_limits<double>::quiet_NaN(), 1.9, 1.3, 800, "warm"};
  EXPECT_FALSE(ReadingPreferences::save(broken, *f.settings));
  broken = {21, 1.9, 1.3, std::numeric_limits<double>::infinity(), "warm"};
  EXPECT_FALSE(ReadingPreferences::save(broken, *f.settings));
  EXPECT_EQ(f.stored("reading_settings"), earlier);

  f.refuseSettingsWrites();
  EXPECT_FALSE(ReadingPreferences::save({17, 1.5, 1, 600, "warm"}, *f.settings));
  EXPECT_EQ(f.stored("reading_settings"), earlier);
}

TEST(ReadingSettingsPresetTest, MirroredValuesOfTheWrongKindReadAsDefaults) {
  SettingsFixture f;
  f.defaults->set(ReadingPreferenceKeys::fontSize, "big");
  f.defaults->set(ReadingPreferenceKeys::preset, 3);
  EXPECT_EQ(ReadingPreferences::current(*f.defaults), ReadingSettings{});
  EXPECT_EQ(ReadingPreferences::preset(*f.defaults), "默认");
}

}  // namespace
}  // namespace ls
