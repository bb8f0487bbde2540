#include "app/services/service_locations.h"

#include "core/channel/distribution_channel.h"
#include "core/fs/files.h"

namespace ls {

namespace stdfs = std::filesystem;

stdfs::path ServiceLocations::dataDirectory() {
  const DistributionChannel channel = DistributionChannel::current();
  // The library and everything kept beside it are the user's alone, also where an older build
  // left the folders open to others.
  fs::ensurePrivateFolder(channel.applicationSupportDirectory());
  fs::ensurePrivateFolder(channel.cachesDirectory());
  stdfs::path folder = channel.dataDirectory();
  fs::ensurePrivateFolder(folder);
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
