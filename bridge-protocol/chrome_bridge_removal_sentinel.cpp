/*
 * Builds the marker's path and asks lstat about the entry itself; any lstat failure, whatever its
 * cause, reads as absent.
 */
#include "bridge-protocol/chrome_bridge_removal_sentinel.h"

#include <sys/stat.h>

namespace ls::ChromeBridgeRemovalSentinel {

std::filesystem::path url(const std::filesystem::path& folder) { return folder / fileName; }

bool isPresent(const std::filesystem::path& folder) {
  struct stat info {};
  return ::lstat(url(folder).c_str(), &info) == 0;
}

}  // namespace ls::ChromeBridgeRemovalSentinel
