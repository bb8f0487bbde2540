#pragma once

// Moves a bundle installed under an older name, once, to the current name in the same folder.
// One operation over the file system that reports what it did; it never throws.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

struct LegacyAppBundleMigrationFailure {
  enum class Kind { moveFailed, destinationExists, sourceMissing, verificationFailed };

  Kind kind;
  std::string moveError;  // moveFailed only: the move error's full description

  static LegacyAppBundleMigrationFailure moveFailed(std::string description) {
    return {Kind::moveFailed, std::move(description)};
  }
  static LegacyAppBundleMigrationFailure destinationExists() { return {Kind::destinationExists, {}}; }
  static LegacyAppBundleMigrationFailure sourceMissing() { return {Kind::sourceMissing, {}}; }
  static LegacyAppBundleMigrationFailure verificationFailed() { return {Kind::verificationFailed, {}}; }

  friend bool operator==(const LegacyAppBundleMigrationFailure&, const LegacyAppBundleMigrationFailure&) = default;
};

struct LegacyAppBundleMigrationOutcome {
  enum class Kind { migrated, blocked, notNeeded };

  Kind kind;
  std::filesystem::path destination;                       // migrated only
  std::optional<LegacyAppBundleMigrationFailure> failure;  // blocked only

  static LegacyAppBundleMigrationOutcome migrated(std::filesystem::path destination) {
    return {Kind::migrated, std::move(destination), std::nullopt};
  }
  static LegacyAppBundleMigrationOutcome blocked(LegacyAppBundleMigrationFailure failure) {
    return {Kind::blocked, {}, std::move(failure)};
  }
  static LegacyAppBundleMigrationOutcome notNeeded() { return {Kind::notNeeded, {}, std::nullopt}; }

  // Only when nothing had to be moved may the app start as usual.
  bool allowsNormalLaunch() const { return kind == Kind::notNeeded; }

  friend bool operator==(const LegacyAppBundleMigrationOutcome&, const LegacyAppBundleMigrationOutcome&) = default;
};

// The file operations the migration needs; tests put in refusals of their own.
class BundleFileManager {
 public:
  enum class Entry { none, folder, other };

  virtual ~BundleFileManager() = default;
  // What is at the path, following symbolic links (a dangling link is nothing).
  virtual Entry entryAt(const std::filesystem::path& path) const;
  // Renames within one folder without replacing anything already there; throws
  // std::filesystem::filesystem_error when refused.
  virtual void moveItem(const std::filesystem::path& from, const std::filesystem::path& to) const;

  static const BundleFileManager& standard();
};

namespace LegacyAppBundleNameMigration {

inline constexpr std::array<std::string_view, 2> legacyBundleNames = {"Larkspan.app", "Larkspan Beta.app"};
inline constexpr std::string_view currentBundleName = "Tindrel.app";

LegacyAppBundleMigrationOutcome migrateIfNeeded(const std::filesystem::path& currentBundleURL,
                                                const std::filesystem::path& canonicalBundleURL,
                                                const BundleFileManager& fileManager = BundleFileManager::standard());

}  // namespace LegacyAppBundleNameMigration
}  // namespace ls
