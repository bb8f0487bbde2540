/*
 * Supplies the update controller with its status texts, its rule for reminders and its test of the
 * bundle's settings. The dictionary form of isValid pulls out two texts and hands them to the text
 * form, which checks the feed address first and then decodes the key. Nothing here keeps state,
 * and bad input gives false or no value.
 */
#include "app/ui/app_update_rules.h"

#include "core/net/url.h"
#include "core/text/text.h"

using namespace ::ls::text;  // the text measures

namespace ls {

std::string AppUpdateJourneyStatus::message() const {
  switch (kind) {
    case Kind::unavailable: return "这个版本不能在应用内更新，请通过系统的软件包管理器更新。";
    case Kind::ready: return "启动时会在后台静默检查；阅读期间不会弹出计划更新提醒。";
    case Kind::checking: return "正在检查更新…";
    case Kind::upToDate: return "当前已是最新版本。";
    case Kind::updateAvailable: return "发现新版本 " + version + "，可立即下载。";
    case Kind::downloading: return "正在下载版本 " + version + "…";
    case Kind::readyToInstall: return "版本 " + version + " 已下载完成，等待安装。";
    case Kind::installing: return "正在安装版本 " + version + "，完成后将重新启动。";
    case Kind::failed: return "暂时没能检查到更新，不影响继续使用。请稍后再试。";
  }
  // Reached only by a kind outside the enumeration; a new kind needs its own case above, or its
  // status line is empty.
  return {};
}

namespace AppUpdateReminderPolicy {
AppUpdateReminderDecision decision(bool isReading, bool userInitiated, bool isAppActive) {
  if (userInitiated) return AppUpdateReminderDecision::showWithUpdater;
  if (isAppActive && !isReading) return AppUpdateReminderDecision::showWithUpdater;
  // Scheduled updates end here when the app is in the background, an article is open, or both.
  return AppUpdateReminderDecision::deferUntilIdle;
}
}  // namespace AppUpdateReminderPolicy

namespace AppUpdateConfiguration {
namespace {

// The sign '=' gives -1 like any foreign character, so padding is accepted only where
// decodeBase64Strict skips this lookup.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// A null dictionary and a missing key both give null, which isValid passes on as no value.
const std::string* stringValue(const PlistDictionary* info, const char* key) {
  if (!info) return nullptr;
  auto it = info->find(key);
  return it == info->end() ? nullptr : it->second.string();
}

}  // namespace

// Empty text passes the length test and decodes to an empty string, not to a failure; isValid then
// refuses it by its size.
std::optional<std::string> decodeBase64Strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    for (std::size_t j = 0; j < 4; ++j) {
      // Only the last padding places of the final group may be '='. In "TQ=" the length already
      // fails, and in "A=BC" the sign is looked up and refused.
      const bool isPad = last && j >= 4 - padding;
      v[j] = isPad ? 0 : base64Value(text[i + j]);
      if (v[j] < 0) return std::nullopt;
    }
    // Four values of 6 bits make 24 bits, or three bytes, less one for each padding sign. "TQ=="
    // gives 19, 16, 0, 0, so bits is 0x4D0000 and only the byte 0x4D, "M", is written.
    const unsigned bits = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (!last || padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (!last || padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

bool isValid(std::optional<std::string_view> feedURLString, std::optional<std::string_view> publicEDKey) {
  if (!feedURLString) return false;
  auto url = Url::parse(*feedURLString);
  if (!url || !url->scheme()) return false;
  const std::string scheme = asciiLower(*url->scheme());
  if (scheme == "http") {
    if (!url->host()) return false;
    const std::string host = asciiLower(*url->host());
    if (host != "localhost" && host != "127.0.0.1") return false;
  } else if (scheme != "https") {
    return false;
  }
  if (!publicEDKey) return false;
  auto key = decodeBase64Strict(*publicEDKey);
  // The size is that of the decoded bytes: 32 bytes take 44 characters, the last of them one '='.
  return key && key->size() == 32;
}

bool isValid(const PlistDictionary* info) {
  const std::string* feed = stringValue(info, "SUFeedURL");
  const std::string* key = stringValue(info, "SUPublicEDKey");
  return isValid(feed ? std::optional<std::string_view>(*feed) : std::nullopt,
                 key ? std::optional<std::string_view>(*key) : std::nullopt);
}

}  // namespace AppUpdateConfiguration
}  // namespace ls
