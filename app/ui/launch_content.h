#pragma once

// What the main window shows for a start-up outcome: the library, or one of three messages that
// explain why the app cannot start normally. Pure.

#include <filesystem>
#include <optional>
#include <string>

#include "core/channel/legacy_app_bundle_name_migration.h"

namespace ls {

struct LaunchContent {
  enum class Kind { normal, databaseFailure, movedBundle, migrationBlocked };

  Kind kind = Kind::normal;
  std::string headline;
  std::string text;
  bool showsProgress = false;
  bool textSelectable = false;
  bool textCentred = false;
  int spacing = 8;

  friend bool operator==(const LaunchContent&, const LaunchContent&) = default;
};

namespace LaunchContentRules {

// `canonicalBundle` is where the bundle belongs (the migration's destination).
LaunchContent content(const LegacyAppBundleMigrationOutcome& outcome, bool hasServices,
                      const std::optional<std::string>& initErrorText, bool migrationRelaunchFailed,
                      const std::filesystem::path& canonicalBundle);
std::string migrationBlockedText(const LegacyAppBundleMigrationFailure& failure,
                                 const std::filesystem::path& canonicalBundle);

}  // namespace LaunchContentRules
}  // namespace ls
