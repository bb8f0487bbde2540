/*
 * Checks the file helpers on real temporary folders: atomic replacement, reads of missing files,
 * the XDG folders, and private folders and files. Modes and owners are read back with stat, so the
 * result on disk is tested as well as the return value.
 */
#include "core/fs/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace ls::fs {
namespace {

TEST(Files, AtomicWriteReplacesWholeFileAndCreatesParents) {
  test::TempDir dir;
  auto path = dir / "a" / "b" / "state.json";
  writeFileAtomically(path, "first");
  writeFileAtomically(path, "second, longer");
  EXPECT_EQ(readFile(path), "second, longer");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask leaves out the file type bits of st_mode. No permissions were passed, so 0600 is the
  // default.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // No temporary file is left beside the target.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path.parent_path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Files, ReadingAMissingFileGivesNothingButAFolderThrows) {
  test::TempDir dir;
  EXPECT_EQ(readFile(dir / "missing"), std::nullopt);
  EXPECT_THROW(readFile(dir.path()), std::filesystem::filesystem_error);
}

TEST(Files, WriteIntoAFileAsFolderFailsAndLeavesNothing) {
  test::TempDir dir;
  writeFileAtomically(dir / "plain", "x");
  EXPECT_THROW(writeFileAtomically(dir / "plain" / "child", "y"), std::filesystem::filesystem_error);
  EXPECT_EQ(readFile(dir / "plain"), "x");
}

TEST(Files, XdgFoldersFallBackToHomeForUnsetOrRelativeValues) {
  test::TempDir dir;
  ::setenv("HOME", dir.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", "relative/path", 1);
  ::unsetenv("XDG_CACHE_HOME");
  ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  // The XDG rules ask for absolute paths, so the relative value counts as unset and HOME is used;
  // the absolute config path is taken as given.
  EXPECT_EQ(dataHome(), dir / ".local/share");
  EXPECT_EQ(cacheHome(), dir / ".cache");
  EXPECT_EQ(configHome(), dir / "cfg");
}

TEST(Files, PrivateTemporaryDirectoryIsOursAndClosed) {
  ::unsetenv("XDG_RUNTIME_DIR");
  auto path = privateTemporaryDirectory();
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR check
  // below.
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, ::getuid());
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(Files, PrivateFoldersAndFilesLoseEveryPermissionOfOthers) {
  test::TempDir dir;
  // 07777 also covers the setuid, setgid and sticky bits. A failed stat gives 0, which matches
  // none of the expected modes.
  const auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  const auto made = dir / "new" / "folder";
  EXPECT_TRUE(ensurePrivateFolder(made));
  EXPECT_EQ(mode(made), 0700u);
  // The parent created on the way is closed to others as well, not just the last folder.
  EXPECT_EQ(mode(dir / "new"), 0700u);

  // An existing library an older build left open to others.
  const auto open = dir / "open";
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0755);
  writeFileAtomically(open / "larkspan.sqlite", "x", std::filesystem::perms(0644));
  ::chmod((open / "larkspan.sqlite").c_str(), 0664);
  EXPECT_TRUE(ensurePrivateFolder(open));
  EXPECT_TRUE(makePrivateFile(open / "larkspan.sqlite"));
  EXPECT_EQ(mode(open), 0700u);
  EXPECT_EQ(mode(open / "larkspan.sqlite"), 0600u);
  EXPECT_FALSE(makePrivateFile(open / "missing"));
  // Nothing else of its mode changes.
  ::chmod((open / "larkspan.sqlite").c_str(), 0400);
  EXPECT_TRUE(makePrivateFile(open / "larkspan.sqlite"));
  // Permissions are taken away, not set to a fixed value: 0664 loses 064 and becomes 0600, while
  // 0400 has nothing to lose and does not gain owner write.
  EXPECT_EQ(mode(open / "larkspan.sqlite"), 0400u);
  // A path through a file cannot be made a folder.
  EXPECT_FALSE(ensurePrivateFolder(open / "larkspan.sqlite" / "child"));
}

}  // namespace
}  // namespace ls::fs
