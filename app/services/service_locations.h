#pragma once

// Where the application keeps its files: the "data" folder inside the channel's Application
// Support folder (see core/channel/distribution_channel.h).

#include <filesystem>
#include <string>

namespace ls {

struct ServiceLocations {
  // The "data" folder, created (with its parents) when missing; it, the channel's Application
  // Support folder and its caches folder are made private to the user (mode 0700), also when
  // they exist already. A failure is ignored, and the database open that follows reports the
  // problem.
  static std::filesystem::path dataDirectory();
  // "larkspan.sqlite" in the data folder.
  static std::string defaultDatabasePath();
  static std::filesystem::path defaultFocusSanctuaryPath();           // "focus-sanctuary.json"
  static std::filesystem::path defaultFocusSanctuaryEvolutionPath();  // "focus-sanctuary-evolution.json"
  static std::filesystem::path defaultFocusSanctuaryCompanionPath();  // "focus-sanctuary-companion.json"
  static std::filesystem::path defaultLinkImportQueuePath();          // "link-import-queue.json"
  // The bridge socket, directly in the channel's Application Support folder.
  static std::filesystem::path chromeBridgeSocketPath();

  // The same names below another data folder.
  static std::string databasePath(const std::filesystem::path& dataDirectory);
};

}  // namespace ls
