#pragma once

// The update journey's states and texts, the rule for when a scheduled update may interrupt the
// user, and the check of the bundle's update configuration. Pure.

#include <optional>
#include <string>
#include <string_view>

#include "core/channel/property_list.h"

namespace ls {

struct AppUpdateJourneyStatus {
  enum class Kind {
    unavailable,
    ready,
    checking,
    upToDate,
    updateAvailable,
    downloading,
    readyToInstall,
    installing,
    failed,
  };

  Kind kind = Kind::unavailable;
  std::string version;  // the four cases with a version only

  static AppUpdateJourneyStatus unavailable() { return {Kind::unavailable, {}}; }
  static AppUpdateJourneyStatus ready() { return {Kind::ready, {}}; }
  static AppUpdateJourneyStatus checking() { return {Kind::checking, {}}; }
  static AppUpdateJourneyStatus upToDate() { return {Kind::upToDate, {}}; }
  static AppUpdateJourneyStatus updateAvailable(std::string v) { return {Kind::updateAvailable, std::move(v)}; }
  static AppUpdateJourneyStatus downloading(std::string v) { return {Kind::downloading, std::move(v)}; }
  static AppUpdateJourneyStatus readyToInstall(std::string v) { return {Kind::readyToInstall, std::move(v)}; }
  static AppUpdateJourneyStatus installing(std::string v) { return {Kind::installing, std::move(v)}; }
  static AppUpdateJourneyStatus failed() { return {Kind::failed, {}}; }

  // The Chinese status line shown in the settings and the update alert.
  std::string message() const;

  friend bool operator==(const AppUpdateJourneyStatus&, const AppUpdateJourneyStatus&) = default;
};

enum class AppUpdateReminderDecision { showWithUpdater, deferUntilIdle };

namespace AppUpdateReminderPolicy {
// A user-initiated check always shows at once; a scheduled one only while the app is frontmost
// and no article is open.
AppUpdateReminderDecision decision(bool isReading, bool userInitiated, bool isAppActive);
}  // namespace AppUpdateReminderPolicy

namespace AppUpdateConfiguration {
// "SUFeedURL" must be https (or http to this machine only) and "SUPublicEDKey" standard Base64
// of exactly 32 bytes; a missing or non-text value fails.
bool isValid(const PlistDictionary* info);
bool isValid(std::optional<std::string_view> feedURLString, std::optional<std::string_view> publicEDKey);
// Standard Base64 as the platform decodes it without options: padded to a multiple of four, no
// blanks, nothing outside the alphabet.
std::optional<std::string> decodeBase64Strict(std::string_view text);
}  // namespace AppUpdateConfiguration

}  // namespace ls
