/*
 * Identifies a path's entry by the device and inode numbers from lstat, and unlinks it only when
 * both equal the expected pair.
 */
#include "bridge-protocol/unix_socket_ownership.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ls::UnixSocketOwnership {

std::optional<UnixSocketIdentity> identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return UnixSocketIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool pathMatchesIdentity(const std::filesystem::path& path, const UnixSocketIdentity& expected) {
  auto actual = identity(path);
  return actual && *actual == expected;
}

bool unlinkIfOwned(const std::filesystem::path& path, const UnixSocketIdentity& expected) {
  // A path that cannot be examined counts as no match, so an entry already gone gives false.
  if (!pathMatchesIdentity(path, expected)) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace ls::UnixSocketOwnership
