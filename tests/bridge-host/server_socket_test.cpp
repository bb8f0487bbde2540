/*
 * Checks how the host's listening socket is created, protected and removed, using real socket
 * files in temporary folders. openServerSocket returns a descriptor together with the identity of
 * the file it bound, and ServerSocketCleanup later uses that identity to decide whether the file
 * at the path is still its own to delete.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bridge-host/chrome_bridge_host_error.h"
#include "bridge-host/server_socket.h"
#include "tests/bridge-host/host_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;

// A socket path of exactly `length` bytes inside the folder.
stdfs::path pathOfLength(const stdfs::path& folder, std::size_t length) {
  // The extra one is the separator: in a folder of 20 bytes, length 103 leaves 82 for the name.
  // The length must be greater than used, or the unsigned subtraction wraps.
  std::size_t used = folder.native().size() + 1;
  return folder / std::string(length - used, 's');
}

template <class F>
ChromeBridgeHostError hostErrorOf(F&& f) {
  // If nothing is thrown the result is extensionNotReady, which equals none of the errors expected
  // below, so the comparison fails.
  return test::thrown<ChromeBridgeHostError>(f).value_or(ChromeBridgeHostError::extensionNotReady());
}

TEST(ChromeBridgeHostError, DescriptionsAreTheFixedTexts) {
  EXPECT_EQ(ChromeBridgeHostError::systemCall("bind", 48).description(), "chrome_bridge_bind_failed: errno=48");
  EXPECT_EQ(ChromeBridgeHostError::systemCall("chmod_directory", 1).description(),
            "chrome_bridge_chmod_directory_failed: errno=1");
  EXPECT_STREQ(ChromeBridgeHostError::socketPathTooLong().what(), "chrome_bridge_socket_path_too_long");
  EXPECT_STREQ(ChromeBridgeHostError::extensionNotReady().what(), "chrome_bridge_extension_not_ready");
  EXPECT_STREQ(ChromeBridgeHostError::peerNotAllowed(1000).what(), "chrome_bridge_peer_not_allowed: uid=1000");
}

TEST(ServerSocket, ListensOnAPrivateSocketFileReplacingAStaleOne) {
  test::TempDir dir;
  stdfs::path path = dir / "chrome-bridge-v1.sock";
  ServerSocket stale = openServerSocket(path);
  ::close(stale.descriptor);  // a crashed run leaves its file behind

  ServerSocket server = openServerSocket(path);
  EXPECT_TRUE(UnixSocketOwnership::pathMatchesIdentity(path, server.identity));
  struct stat info {};
  // lstat does not follow links, so this examines the entry at the path itself.
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // The mask leaves the permission bits: read and write for the owner, nothing for group and
  // others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A listening socket queues the connection, so one thread can connect first and accept
  // afterwards.
  auto client = test::connectTo(path);
  int accepted = ::accept(server.descriptor, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  EXPECT_NO_THROW(requireSameUserPeer(accepted));
  ::close(accepted);
  ::close(server.descriptor);
}

TEST(ServerSocket, PathsPast103BytesAreRefused) {
  test::TempDir dir;
  ServerSocket accepted = openServerSocket(pathOfLength(dir.path(), 103));
  ::close(accepted.descriptor);
  stdfs::path tooLong = pathOfLength(dir.path(), 104);
  EXPECT_EQ(hostErrorOf([&] { openServerSocket(tooLong); }), ChromeBridgeHostError::socketPathTooLong());
  // The length is refused before a file appears at the path.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(tooLong)));
  // The parent folder does not exist, so the error names the bind step and carries its errno.
  EXPECT_EQ(hostErrorOf([&] { openServerSocket(dir / "missing" / "s.sock"); }),
            ChromeBridgeHostError::systemCall("bind", ENOENT));
}

TEST(ServerSocketCleanup, RunsOnceHoweverManyCallersRace) {
  test::TempDir dir;
  stdfs::path path = dir / "s.sock";
  ServerSocketCleanup cleanup(openServerSocket(path), path);
  std::atomic<int> winners{0};
  std::vector<std::thread> callers;
  // All eight threads share one cleanup; closeOnce returns true to the caller that did the work.
  for (int i = 0; i < 8; ++i) callers.emplace_back([&] { winners += cleanup.closeOnce() ? 1 : 0; });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(path)));
  // F_GETFD fails on a closed descriptor. Nothing may open a file between the cleanup and this
  // line, as the number could be reused.
  EXPECT_EQ(::fcntl(cleanup.server().descriptor, F_GETFD), -1);
}

TEST(ServerSocketCleanup, LeavesASocketFileThatAnotherHostPutThere) {
  test::TempDir dir;
  stdfs::path path = dir / "s.sock";
  ServerSocketCleanup cleanup(openServerSocket(path), path);
  ServerSocket newer = openServerSocket(path);  // unlinks ours and binds anew
  // Still true: the cleanup did its one run, but the file's identity is now that of the newer
  // socket, so the file stays.
  EXPECT_TRUE(cleanup.closeOnce());
  EXPECT_TRUE(UnixSocketOwnership::pathMatchesIdentity(path, newer.identity));
  ::close(newer.descriptor);
}

}  // namespace
}  // namespace ls
