#pragma once

// Lets the host remove its socket file only while the path still names the socket it bound, never
// an entry that a newer host has since put there.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace ls {

// The file's device and inode numbers as lstat reports them (kept at the system's own widths).
struct UnixSocketIdentity {
  std::uint64_t device;
  std::uint64_t inode;

  friend bool operator==(const UnixSocketIdentity&, const UnixSocketIdentity&) = default;
};

namespace UnixSocketOwnership {

// The identity of the entry itself (a final symbolic link is not followed); nothing when the
// path cannot be examined.
std::optional<UnixSocketIdentity> identity(const std::filesystem::path& path);
bool pathMatchesIdentity(const std::filesystem::path& path, const UnixSocketIdentity& identity);
// Unlinks the entry only while it still has that identity; true when it was removed. Never throws.
bool unlinkIfOwned(const std::filesystem::path& path, const UnixSocketIdentity& identity);

}  // namespace UnixSocketOwnership
}  // namespace ls
