/*
 * Gathers the app's version facts into plain strings once and renders them as one line of text.
 * Both current() overloads end in the constructor, with a default for each missing Info.plist key,
 * so displayString() never meets an absent value. The build label is chosen in humanBuildLabel(),
 * which tries the number as a date first and falls back to the identity.
 */
#include "app/ui/app_version_info.h"

#include <sys/utsname.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <memory>

#include "app/ui/main_bundle_info.h"
#include "core/text/text.h"

using namespace ::ls::text;  // the text measures

namespace ls {
namespace {

// Null for a missing dictionary or a missing key; current() turns each null into that field's own
// default.
const std::string* stringValue(const PlistDictionary* info, const char* key) {
  if (!info) return nullptr;
  auto it = info->find(key);
  return it == info->end() ? nullptr : it->second.string();
}

// Every scalar carries a numeric value of some kind (digits of any script, fractions, numerals).
bool allNumeric(std::string_view text) {
  // Read by code point, so a digit outside the basic plane, a surrogate pair in UTF-16, counts as
  // one character. Empty text passes, which is why the callers test the length as well.
  std::u16string units = toUtf16(text);
  int32_t i = 0;
  const auto length = static_cast<int32_t>(units.size());
  while (i < length) {
    UChar32 c;
    U16_NEXT(units.data(), i, length, c);
    if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) return false;
  }
  return true;
}

}  // namespace

// The identity's default reads the member buildNumber, since the parameter of that name has been
// moved from by then. This relies on buildNumber being declared before buildIdentity in the
// struct.
AppVersionInfo::AppVersionInfo(std::string appVersion, std::string buildNumber, std::string macosVersion,
                               std::optional<std::string> buildIdentity, std::string baselineSHA, std::string channel)
    : appVersion(std::move(appVersion)),
      buildNumber(std::move(buildNumber)),
      macosVersion(std::move(macosVersion)),
      buildIdentity(buildIdentity ? std::move(*buildIdentity) : this->buildNumber),
      baselineSHA(std::move(baselineSHA)),
      channel(std::move(channel)) {}

AppVersionInfo AppVersionInfo::current(const PlistDictionary* info, std::string osVersion) {
  const std::string* version = stringValue(info, "CFBundleShortVersionString");
  const std::string* build = stringValue(info, "CFBundleVersion");
  const std::string* identity = stringValue(info, "TindrelBuildIdentity");
  const std::string* revision = stringValue(info, "TindrelSourceRevision");
  const std::string* artifact = stringValue(info, "TindrelArtifactChannel");
  std::string buildNumber = build ? *build : "0";
  std::string sha = "unknown";
  // Seven characters as in a short git hash: "abcdef1234" becomes "abcdef1", and a shorter
  // revision stays whole.
  if (revision) sha = graphemeCount(*revision) >= 7 ? graphemePrefix(*revision, 7) : *revision;
  return AppVersionInfo(version ? *version : "0.0.0", buildNumber, std::move(osVersion),
                        identity ? std::optional<std::string>(*identity) : std::nullopt, sha,
                        channelLabel(artifact ? std::optional<std::string_view>(*artifact) : std::nullopt));
}

AppVersionInfo AppVersionInfo::current() {
  auto info = mainBundleInfoDictionary();
  // The local optional keeps the dictionary alive while current() reads through the pointer.
  return current(info ? &*info : nullptr, operatingSystemVersion());
}

std::string AppVersionInfo::displayString() const {
  return "版本 " + appVersion + " · 构建 " + humanBuildLabel(buildNumber, buildIdentity) + " (git " + baselineSHA +
         ") · " + channel;
}

std::string AppVersionInfo::humanBuildLabel(std::string_view buildNumber, std::string_view buildIdentity) {
  if (auto formatted = formatEpochMinuteBuild(buildNumber)) return *formatted;
  // For a long number that is no plausible date and has no identity of its own: "1234567" is below
  // the date range and has seven digits, so it reads "内部 1234567".
  if (buildIdentity == buildNumber && graphemeCount(buildNumber) > 6 && allNumeric(buildNumber)) {
    return "内部 " + std::string(buildNumber);
  }
  return std::string(buildIdentity);
}

std::optional<std::string> AppVersionInfo::formatEpochMinuteBuild(std::string_view buildNumber,
                                                                  std::string_view zoneId) {
  const std::size_t count = graphemeCount(buildNumber);
  // allNumeric also lets fractions and numerals through, so the parse below keeps its own check.
  if (count < 1 || count > 9 || !allNumeric(buildNumber)) return std::nullopt;
  auto minutes = parseInt64(buildNumber);
  if (!minutes || *minutes < 20'000'000 || *minutes >= 100'000'000) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  // The fixed locale keeps the digits and the calendar independent of the user's settings.
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8("yyyy-MM-dd HH:mm"), icu::Locale("en_US_POSIX"), status);
  if (U_FAILURE(status)) return std::nullopt;
  if (!zoneId.empty()) {
    // The formatter takes ownership of the new zone.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(zoneId.data(), static_cast<int32_t>(zoneId.size())))));
  }
  icu::UnicodeString text;
  // UDate is milliseconds since 1970 as a double: 29000000 minutes become 1.74e12, which is
  // 2025-02-19 21:20 in UTC.
  format.format(static_cast<UDate>(*minutes) * 60.0 * 1000.0, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string AppVersionInfo::channelLabel(std::optional<std::string_view> artifactChannel) {
  if (!artifactChannel) return "unknown";
  if (*artifactChannel == "pr-acceptance") return "PR 验收";
  if (*artifactChannel == "official-beta") return "正式 Beta";
  if (*artifactChannel == "local-dev") return "本地开发";
  // An unrecognised channel is shown under its raw name.
  return std::string(*artifactChannel);
}

std::string AppVersionInfo::operatingSystemVersion() {
  struct utsname name {};
  if (::uname(&name) != 0) return "0.0.0";
  // "6.1.0-18-amd64" gives 6.1.0; missing parts count as 0.
  long parts[3] = {0, 0, 0};
  const char* p = name.release;
  // Each round reads one number and steps over the dot after it; anything else ends the parse.
  // "6.8-rc1" stops at the hyphen and gives 6.8.0. The bound on value keeps an overlong run of
  // digits from overflowing.
  for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i) {
    long value = 0;
    while (*p >= '0' && *p <= '9' && value < 1'000'000) value = value * 10 + (*p++ - '0');
    parts[i] = value;
    if (*p != '.') break;
    ++p;
  }
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

}  // namespace ls
