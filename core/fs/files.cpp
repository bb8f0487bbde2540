/*
 * Reads whole files, replaces files in one step and finds or makes the folders they live in. Both
 * public writers go through writeReplacing, which makes missing parents, fills a temporary file
 * beside the target and renames it over the target. Failures of the reads, the writes and folder
 * creation throw through fail; the noexcept functions answer false instead.
 */
#include "core/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace ls::fs {
namespace {

namespace stdfs = std::filesystem;

[[noreturn]] void fail(const char* what, const stdfs::path& path, int error) {
  throw stdfs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

bool writeAll(int fd, std::string_view bytes) {
  // write may take fewer bytes than it was given: of 10 bytes it may take 4, and the next round
  // offers the other 6. On false, errno still holds the reason for the caller.
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<stdfs::path> xdgFolder(const char* variable, const char* fallbackBelowHome) {
  if (const char* value = std::getenv(variable); value && *value) {
    stdfs::path path(value);
    if (path.is_absolute()) return path;
  }
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return stdfs::path(home) / fallbackBelowHome;
}

// A folder we own, of mode 0700, that is not a link: safe to keep private files in.
bool isPrivateFolder(const stdfs::path& path) {
  struct stat info {};
  // lstat does not follow a link, so a link to a folder fails S_ISDIR. Mode 0750 fails too, as
  // 0750 & 077 is 050.
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

void writeReplacing(const stdfs::path& path, std::string_view bytes, stdfs::perms permissions, bool sync);

}  // namespace

std::optional<std::string> readFile(const stdfs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as nothing. One that exists but cannot be opened must throw,
    // because UserDefaults::load would otherwise start empty and write over it.
    if (errno == ENOENT) return std::nullopt;
    fail("cannot open file", path, errno);
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept now, because close may change errno.
      int error = errno;
      ::close(fd);
      fail("cannot read file", path, error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void writeFileAtomically(const stdfs::path& path, std::string_view bytes, stdfs::perms permissions) {
  writeReplacing(path, bytes, permissions, true);
}

void writeFileAtomicallyUnsynced(const stdfs::path& path, std::string_view bytes, stdfs::perms permissions) {
  writeReplacing(path, bytes, permissions, false);
}

namespace {

void writeReplacing(const stdfs::path& path, std::string_view bytes, stdfs::perms permissions, bool sync) {
  static std::atomic<unsigned> counter{0};
  if (path.has_parent_path()) createDirectories(path.parent_path());
  stdfs::path temporary = path;
  // The process id and the counter keep writers apart, as in a.json.tmp-4711-0. Being in the
  // target's folder keeps the rename within one file system.
  temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  static_cast<mode_t>(permissions) & 07777);
  if (fd < 0) fail("cannot create temporary file", temporary, errno);
  // fsync comes before the rename, or a power loss could leave the new name on a file without its
  // contents.
  if (!writeAll(fd, bytes) || (sync && ::fsync(fd) != 0)) {
    int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    fail("cannot write file", path, error);
  }
  // close can report a late write error, so the rename runs only after it succeeds.
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    fail("cannot replace file", path, error);
  }
}

}  // namespace

void createDirectories(const stdfs::path& path, stdfs::perms permissions) {
  if (path.empty()) return;
  std::error_code ec;
  if (stdfs::is_directory(path, ec)) return;
  // Parents come first, since mkdir makes one level only; the root is its own parent and ends the
  // recursion.
  if (path.has_parent_path() && path.parent_path() != path) createDirectories(path.parent_path(), permissions);
  if (::mkdir(path.c_str(), static_cast<mode_t>(permissions) & 07777) != 0 && errno != EEXIST)
    fail("cannot create folder", path, errno);
}

namespace {

// Drops group's and others' permissions from what the path names, when it is this user's.
bool dropOthersPermissions(const stdfs::path& path) noexcept {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & 077) == 0) return true;
  // Keeps the owner's bits as they were: 0754 becomes 0700 and 0644 becomes 0600.
  return ::chmod(path.c_str(), info.st_mode & 07700) == 0;
}

}  // namespace

bool ensurePrivateFolder(const stdfs::path& path) noexcept {
  try {
    createDirectories(path, stdfs::perms::owner_all);
  } catch (const std::exception&) {
    return false;
  }
  return dropOthersPermissions(path);
}

bool makePrivateFile(const stdfs::path& path) noexcept { return dropOthersPermissions(path); }

std::optional<stdfs::path> dataHome() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::optional<stdfs::path> cacheHome() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
std::optional<stdfs::path> configHome() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

stdfs::path privateTemporaryDirectory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    stdfs::path path(runtime);
    if (path.is_absolute() && isPrivateFolder(path)) return path;
  }
  stdfs::path path = stdfs::path("/tmp") / ("tindrel-" + std::to_string(::getuid()));
  // EEXIST is usual after the first run but says nothing about who owns the folder, so the check
  // below follows either way.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail("cannot create private folder", path, errno);
  // Someone else's folder (or a link) at our name must not receive our files.
  if (!isPrivateFolder(path)) fail("private folder is not ours alone", path, EPERM);
  return path;
}

}  // namespace ls::fs
