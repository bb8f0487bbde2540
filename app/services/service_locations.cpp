#include "app/services/service_locations.h"

#include <system_error>

#include "core/channel/distribution_channel.h"

namespace ls {

namespace stdfs = std::filesystem;

stdfs::path ServiceLocations::dataDirectory() {
  stdfs::path folder = DistributionChannel::current().dataDirectory();
  std::error_code ignored;
  stdfs::create_directories(folder, ignored);
  return folder;
}

std::string ServiceLocations::databasePath(const stdfs::path& dataDirectory) {
  return (dataDirectory / "larkspan.sqlite").string();
}

std::string ServiceLocations::defaultDatabasePath() { return databasePath(dataDirectory()); }

stdfs::path ServiceLocations::defaultFocusSanctuaryPath() { return dataDirectory() / "focus-sanctuary.json"; }

stdfs::path ServiceLocations::defaultFocusSanctuaryEvolutionPath() {
  return defaultFocusSanctuaryPath().parent_path() / "focus-sanctuary-evolution.json";
}

stdfs::path ServiceLocations::defaultFocusSanctuaryCompanionPath() {
  return defaultFocusSanctuaryPath().parent_path() / "focus-sanctuary-companion.json";
}

stdfs::path ServiceLocations::defaultLinkImportQueuePath() {
  return defaultFocusSanctuaryPath().parent_path() / "link-import-queue.json";
}

stdfs::path ServiceLocations::chromeBridgeSocketPath() { return DistributionChannel::current().chromeBridgeSocketURL(); }

}  // namespace ls
