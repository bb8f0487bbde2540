// The version line and the readable build labels.
#include "app/ui/app_version_info.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

// Checks how the version line is built from the bundle's info dictionary: fields are read,
// replaced by a default when missing or not a text, and joined by displayString(). The rules for
// build and channel labels are also tested directly, without a dictionary. text() wraps a string
// as the kind of value these fields should hold.
PlistValue text(const char* value) { return PlistValue{std::string(value)}; }

TEST(AppVersionInfo, EpochMinuteBuildsShowAsDateAndTime) {
  // The build number counts minutes since 1970: 29000000 x 60 = 1740000000 seconds, which is 21:20
  // UTC. Shanghai is eight hours ahead, so the date moves on a day as well.
  EXPECT_EQ(AppVersionInfo::formatEpochMinuteBuild("29000000", "UTC"), "2025-02-19 21:20");
  EXPECT_EQ(AppVersionInfo::formatEpochMinuteBuild("29000000", "Asia/Shanghai"), "2025-02-20 05:20");
  // Numbers outside the accepted range are refused rather than shown as an unlikely date.
  EXPECT_EQ(AppVersionInfo::formatEpochMinuteBuild("19999999", "UTC"), std::nullopt);
  EXPECT_EQ(AppVersionInfo::formatEpochMinuteBuild("100000000", "UTC"), std::nullopt);
  EXPECT_EQ(AppVersionInfo::formatEpochMinuteBuild("2900000a", "UTC"), std::nullopt);
  EXPECT_EQ(AppVersionInfo::formatEpochMinuteBuild("", "UTC"), std::nullopt);
}

TEST(AppVersionInfo, BuildLabelRules) {
  // Eight digits that are no accepted minute count get the prefix, while six digits stay bare.
  // Once the identity differs from the build number, the identity is shown.
  EXPECT_EQ(AppVersionInfo::humanBuildLabel("19999999", "19999999"), "内部 19999999");
  EXPECT_EQ(AppVersionInfo::humanBuildLabel("123456", "123456"), "123456");
  EXPECT_EQ(AppVersionInfo::humanBuildLabel("1234", "nightly-7"), "nightly-7");
  EXPECT_EQ(AppVersionInfo::humanBuildLabel("19999999", "rc1"), "rc1");
}

TEST(AppVersionInfo, AnEmptyInfoListGivesEveryDefault) {
  PlistDictionary empty;
  const auto info = AppVersionInfo::current(&empty, "6.1.0");
  EXPECT_EQ(info.displayString(), "版本 0.0.0 · 构建 0 (git unknown) · unknown");
  // A null dictionary reads exactly like an empty one.
  EXPECT_EQ(AppVersionInfo::current(nullptr, "6.1.0"), info);
}

TEST(AppVersionInfo, ReadsTheBundleKeysAndCutsTheRevision) {
  PlistDictionary plist{{"CFBundleShortVersionString", text("1.4.2")},
                        {"CFBundleVersion", text("1234")},
                        {"TindrelBuildIdentity", text("nightly")},
                        {"TindrelSourceRevision", text("0123456789abcdef0123456789abcdef01234567")},
                        {"TindrelArtifactChannel", text("official-beta")}};
  auto info = AppVersionInfo::current(&plist, "6.1.0");
  // The first seven characters are kept; a shorter revision, as below, stays whole.
  EXPECT_EQ(info.baselineSHA, "0123456");
  EXPECT_EQ(info.displayString(), "版本 1.4.2 · 构建 nightly (git 0123456) · 正式 Beta");

  plist["TindrelSourceRevision"] = text("abcde");
  plist["TindrelArtifactChannel"] = text("nightly-lab");
  plist["CFBundleVersion"] = PlistValue{std::int64_t{42}};  // not text: the default
  info = AppVersionInfo::current(&plist, "6.1.0");
  EXPECT_EQ(info.baselineSHA, "abcde");
  // A channel without a label of its own is passed through unchanged.
  EXPECT_EQ(info.channel, "nightly-lab");
  EXPECT_EQ(info.buildNumber, "0");
}

TEST(AppVersionInfo, ChannelLabels) {
  EXPECT_EQ(AppVersionInfo::channelLabel("pr-acceptance"), "PR 验收");
  EXPECT_EQ(AppVersionInfo::channelLabel("local-dev"), "本地开发");
  EXPECT_EQ(AppVersionInfo::channelLabel(std::nullopt), "unknown");
}

TEST(AppVersionInfo, BuildIdentityDefaultsToTheBuildNumber) {
  AppVersionInfo info("1.0", "77", "6.1.0", std::nullopt, "unknown", "unknown");
  EXPECT_EQ(info.buildIdentity, "77");
}

}  // namespace
}  // namespace ls
