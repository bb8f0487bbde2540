/*
 * Renames an application folder from an older name to the current one beside it and hands the
 * result back as a value. migrateIfNeeded first compares the two paths as text, which settles the
 * cases with nothing to do, then asks the file manager what is on disk, moves the folder and looks
 * again. Disk access goes through the BundleFileManager argument, so a substitute can stand in for
 * both the checks and the move.
 */
#include "core/channel/legacy_app_bundle_name_migration.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// "." and ".." removed, symbolic links left alone, no trailing separator.
stdfs::path standardized(const stdfs::path& path) {
  stdfs::path normal = path.lexically_normal();
  // "/Apps/X.app/" normalizes with an empty last part, so its parent "/Apps/X.app" is taken and
  // compares equal to the form without the slash. A bare root is kept as it is.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

BundleFileManager::Entry BundleFileManager::entryAt(const stdfs::path& path) const {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Entry::none;
  return S_ISDIR(info.st_mode) ? Entry::folder : Entry::other;
}

void BundleFileManager::moveItem(const stdfs::path& from, const stdfs::path& to) const {
#ifdef RENAME_NOREPLACE
  // Whatever appears at the destination after the check is never replaced.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // These two codes say that the file system or kernel lacks the flag, and only they go on to the
  // plain rename below; a refusal such as EEXIST is thrown.
  if (errno != EINVAL && errno != ENOSYS)
    throw stdfs::filesystem_error("cannot move bundle", from, to, std::error_code(errno, std::generic_category()));
#endif
  stdfs::rename(from, to);
}

const BundleFileManager& BundleFileManager::standard() {
  static const BundleFileManager manager;
  return manager;
}

namespace LegacyAppBundleNameMigration {

LegacyAppBundleMigrationOutcome migrateIfNeeded(const stdfs::path& currentBundleURL,
                                                const stdfs::path& canonicalBundleURL,
                                                const BundleFileManager& fileManager) {
  using Outcome = LegacyAppBundleMigrationOutcome;
  using Failure = LegacyAppBundleMigrationFailure;
  stdfs::path current = standardized(currentBundleURL);
  stdfs::path canonical = standardized(canonicalBundleURL);

  if (current == canonical) return Outcome::notNeeded();
  if (canonical.filename() != currentBundleName) return Outcome::notNeeded();
  // /Apps/Larkspan.app beside /Apps/Tindrel.app goes on, while a copy in another folder is left
  // where it is.
  if (current.parent_path() != canonical.parent_path()) return Outcome::notNeeded();
  std::string currentName = current.filename().string();
  if (std::find(legacyBundleNames.begin(), legacyBundleNames.end(), currentName) == legacyBundleNames.end())
    return Outcome::notNeeded();

  using Entry = BundleFileManager::Entry;
  if (fileManager.entryAt(current) != Entry::folder) return Outcome::blocked(Failure::sourceMissing());
  if (fileManager.entryAt(canonical) != Entry::none) return Outcome::blocked(Failure::destinationExists());
  try {
    fileManager.moveItem(current, canonical);
  } catch (const stdfs::filesystem_error& e) {
    return Outcome::blocked(Failure::moveFailed(e.what()));
  }
  if (fileManager.entryAt(current) != Entry::none) return Outcome::blocked(Failure::verificationFailed());
  if (fileManager.entryAt(canonical) != Entry::folder) return Outcome::blocked(Failure::verificationFailed());
  return Outcome::migrated(canonical);
}

}  // namespace LegacyAppBundleNameMigration
}  // namespace ls
