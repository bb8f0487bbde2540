#pragma once

// What the running app knows of its own version and build, read from the bundle's Info.plist and
// the process, with readable labels for machine-made values, and the one-line version text.

#include <optional>
#include <string>
#include <string_view>

#include "core/channel/property_list.h"

namespace ls {

struct AppVersionInfo {
  std::string appVersion;
  std::string buildNumber;
  std::string macosVersion;  // the operating system's version as major.minor.patch
  std::string buildIdentity;
  std::string baselineSHA;
  std::string channel;

  // buildIdentity defaults to the build number.
  AppVersionInfo(std::string appVersion, std::string buildNumber, std::string macosVersion,
                 std::optional<std::string> buildIdentity, std::string baselineSHA, std::string channel);

  // From an Info.plist dictionary (none: every default) and the operating-system version.
  static AppVersionInfo current(const PlistDictionary* info, std::string osVersion);
  // The main bundle's Info.plist and this machine's kernel version.
  static AppVersionInfo current();

  // "版本 1.2 · 构建 <label> (git abcdef1) · <channel>"
  std::string displayString() const;

  static std::string humanBuildLabel(std::string_view buildNumber, std::string_view buildIdentity);
  // A build number that counts minutes since 1970 (20 000 000 to 99 999 999) as
  // "yyyy-MM-dd HH:mm" in the given time zone (empty: the process's own).
  static std::optional<std::string> formatEpochMinuteBuild(std::string_view buildNumber, std::string_view zoneId = {});
  // Known artifact channels get their Chinese names; none reads "unknown".
  static std::string channelLabel(std::optional<std::string_view> artifactChannel);
  // "major.minor.patch" of the running kernel, as the platform reports the system version here.
  static std::string operatingSystemVersion();

  friend bool operator==(const AppVersionInfo&, const AppVersionInfo&) = default;
};

}  // namespace ls
