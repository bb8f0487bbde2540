/*
 * Checks the step that gives an app bundle found under an old name its canonical name. Each test
 * builds real folders in a temporary directory, calls migrateIfNeeded with the current and
 * canonical paths, and compares the outcome with what is left on disk. An outcome is a completed
 * move, no need for one, or a block with a failure. Faults that a plain rename would not give are
 * produced by passing a scripted file manager as the third argument.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/channel/legacy_app_bundle_name_migration.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using Outcome = LegacyAppBundleMigrationOutcome;
using Failure = LegacyAppBundleMigrationFailure;

// The marker holds the bundle's own folder name, so a test can read it after a move and tell which
// bundle arrived.
void makeBundle(const stdfs::path& bundle) {
  stdfs::create_directories(bundle / "Contents");
  std::ofstream(bundle / "Contents" / "marker") << bundle.filename().string();
}

class LegacyAppBundleNameMigrationTest : public ::testing::Test {
 protected:
  // Must stay first: members are initialised in declaration order, and both paths below are built
  // from it.
  test::TempDir dir_;
  stdfs::path applications_ = dir_ / "Applications";
  stdfs::path canonical_ = applications_ / "Tindrel.app";
  // Makes the parent folder but not canonical_, so a test that wants an occupied destination has
  // to create one.
  void SetUp() override { stdfs::create_directories(applications_); }
};

TEST_F(LegacyAppBundleNameMigrationTest, MovesALegacyBundleBesideItsCanonicalPlace) {
  for (const char* legacy : {"Larkspan.app", "Larkspan Beta.app"}) {
    SCOPED_TRACE(legacy);
    makeBundle(applications_ / legacy);
    auto outcome = LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / legacy, canonical_);
    EXPECT_EQ(outcome, Outcome::migrated(canonical_));
    EXPECT_FALSE(outcome.allowsNormalLaunch());
    EXPECT_FALSE(stdfs::exists(applications_ / legacy));
    std::ifstream marker(canonical_ / "Contents" / "marker");
    std::string name;
    std::getline(marker, name);
    EXPECT_EQ(name, legacy);
    // Clears the destination for the second name, which would otherwise be blocked with
    // destinationExists.
    stdfs::remove_all(canonical_);
  }
}

TEST_F(LegacyAppBundleNameMigrationTest, LeavesEverythingElseAlone) {
  stdfs::create_directories(dir_ / "Downloads");
  makeBundle(dir_ / "Downloads" / "Larkspan.app");
  makeBundle(applications_ / "larkspan.app");
  makeBundle(applications_ / "Other.app");
  struct Case {
    const char* name;
    stdfs::path current;
    stdfs::path canonical;
  };
  // Neither canonical_ nor the x folder exists on disk, so the first two rows must be settled from
  // the paths and not from a file being present.
  const std::vector<Case> cases = {
      {"already canonical", canonical_, canonical_},
      {"same place spelled with dots", applications_ / "." / "x" / ".." / "Tindrel.app", canonical_},
      {"legacy name in another folder", dir_ / "Downloads" / "Larkspan.app", canonical_},
      {"other letter case", applications_ / "larkspan.app", canonical_},
      {"unrelated name", applications_ / "Other.app", canonical_},
      {"canonical not named Tindrel.app", applications_ / "Larkspan.app", applications_ / "Tindrel2.app"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = LegacyAppBundleNameMigration::migrateIfNeeded(c.current, c.canonical);
    EXPECT_EQ(outcome, Outcome::notNeeded());
    EXPECT_TRUE(outcome.allowsNormalLaunch());
  }
  EXPECT_TRUE(stdfs::exists(dir_ / "Downloads" / "Larkspan.app"));
  EXPECT_FALSE(stdfs::exists(canonical_));
}

TEST_F(LegacyAppBundleNameMigrationTest, BlocksWhenTheMoveCannotHappen) {
  // A plain file under a legacy name is not a bundle, so it gives the same failure as a name that
  // is absent.
  std::ofstream(applications_ / "Larkspan Beta.app") << "a plain file";
  EXPECT_EQ(LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / "Larkspan.app", canonical_),
            Outcome::blocked(Failure::sourceMissing()));
  EXPECT_EQ(LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / "Larkspan Beta.app", canonical_),
            Outcome::blocked(Failure::sourceMissing()));

  makeBundle(applications_ / "Larkspan.app");
  makeBundle(canonical_);
  // With both bundles in place the move is refused, and both markers must survive: nothing is
  // overwritten or merged.
  EXPECT_EQ(LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / "Larkspan.app", canonical_),
            Outcome::blocked(Failure::destinationExists()));
  EXPECT_TRUE(stdfs::exists(applications_ / "Larkspan.app" / "Contents" / "marker"));
  EXPECT_TRUE(stdfs::exists(canonical_ / "Contents" / "marker"));
}

// A file manager whose move does something other than a plain rename.
class ScriptedFileManager : public BundleFileManager {
 public:
  explicit ScriptedFileManager(std::function<void(const stdfs::path&, const stdfs::path&)> move) : move_(std::move(move)) {}
  void moveItem(const stdfs::path& from, const stdfs::path& to) const override { move_(from, to); }

 private:
  std::function<void(const stdfs::path&, const stdfs::path&)> move_;
};

TEST_F(LegacyAppBundleNameMigrationTest, ReportsARefusedMoveAndAFailedVerification) {
  makeBundle(applications_ / "Larkspan.app");
  // Fails as a real move does when permission is denied. The message and the source name must both
  // reach moveError, and the bundle must stay where it was.
  ScriptedFileManager refusing([](const stdfs::path& from, const stdfs::path& to) {
    throw stdfs::filesystem_error("cannot move bundle", from, to, std::make_error_code(std::errc::permission_denied));
  });
  auto refused = LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / "Larkspan.app", canonical_, refusing);
  ASSERT_EQ(refused.kind, Outcome::Kind::blocked);
  ASSERT_EQ(refused.failure->kind, Failure::Kind::moveFailed);
  EXPECT_NE(refused.failure->moveError.find("cannot move bundle"), std::string::npos);
  EXPECT_NE(refused.failure->moveError.find("Larkspan.app"), std::string::npos);
  EXPECT_FALSE(refused.allowsNormalLaunch());
  EXPECT_TRUE(stdfs::exists(applications_ / "Larkspan.app" / "Contents" / "marker"));

  // Copies and leaves the source behind. The move itself returns without error, so the failure has
  // to come from checking the disk afterwards.
  ScriptedFileManager copying([](const stdfs::path& from, const stdfs::path& to) {
    stdfs::copy(from, to, stdfs::copy_options::recursive);
  });
  EXPECT_EQ(LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / "Larkspan.app", canonical_, copying),
            Outcome::blocked(Failure::verificationFailed()));
  // Without this the next call would stop at destinationExists before it reached its file manager.
  stdfs::remove_all(canonical_);

  // The source is gone this time, but a file rather than a folder stands at the destination.
  ScriptedFileManager replacingWithAFile([](const stdfs::path& from, const stdfs::path& to) {
    stdfs::remove_all(from);
    std::ofstream(to) << "not a folder";
  });
  EXPECT_EQ(LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / "Larkspan.app", canonical_, replacingWithAFile),
            Outcome::blocked(Failure::verificationFailed()));
}

TEST_F(LegacyAppBundleNameMigrationTest, SymbolicLinksAreFollowedForExistence) {
  makeBundle(dir_ / "Real.app");
  stdfs::create_symlink(dir_ / "Real.app", applications_ / "Larkspan.app");
  auto outcome = LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / "Larkspan.app", canonical_);
  EXPECT_EQ(outcome, Outcome::migrated(canonical_));
  EXPECT_TRUE(stdfs::is_symlink(canonical_));
  // A dangling link counts as missing. canonical_ still exists from the step above, so a missing
  // source is reported ahead of an occupied destination.
  stdfs::create_symlink(dir_ / "missing", applications_ / "Larkspan Beta.app");
  EXPECT_EQ(LegacyAppBundleNameMigration::migrateIfNeeded(applications_ / "Larkspan Beta.app", canonical_),
            Outcome::blocked(Failure::sourceMissing()));
}

}  // namespace
}  // namespace ls
