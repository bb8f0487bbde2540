#pragma once

// Whole-file reads and atomic whole-file writes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ls::fs {

// The whole file's bytes; nothing when it does not exist; throws std::filesystem::filesystem_error
// for any other failure.
std::optional<std::string> readFile(const std::filesystem::path& path);
// Writes to a temporary file beside the target, flushes it to disk and renames it over the
// target, so readers see the old or the new file, never a part. Creates missing parent folders.
// Throws std::filesystem::filesystem_error on failure and leaves the old file as it was.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
// The same without flushing to disk before the rename: readers still see the old or the new file,
// but after a power loss the new one may be empty or missing. Only for files that can be made
// again (caches), where a flush per file would cost more than the file.
void writeFileAtomicallyUnsynced(const std::filesystem::path& path, std::string_view bytes,
                                 std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                                                      std::filesystem::perms::owner_write);
// Creates the folder and its parents with the given mode for the folders it creates.
void createDirectories(const std::filesystem::path& path,
                       std::filesystem::perms permissions = std::filesystem::perms::owner_all);
// Creates the folder (its missing parents too) with mode 0700, and takes from an existing one
// that is this user's every permission of group and others. False when it cannot; never throws.
bool ensurePrivateFolder(const std::filesystem::path& path) noexcept;
// Takes from the file, when it exists and is this user's, every permission of group and others.
// False when there is no such file or it cannot be changed; never throws.
bool makePrivateFile(const std::filesystem::path& path) noexcept;

// $XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_CONFIG_HOME with their standard defaults under $HOME;
// an unset or relative variable falls back to the default; nothing when there is no home.
std::optional<std::filesystem::path> dataHome();
std::optional<std::filesystem::path> cacheHome();
std::optional<std::filesystem::path> configHome();
// A private per-user temporary folder (mode 0700, owned by this user) in place of a shared /tmp
// folder: $XDG_RUNTIME_DIR when usable, else /tmp/tindrel-<uid> created and checked.
std::filesystem::path privateTemporaryDirectory();

}  // namespace ls::fs
