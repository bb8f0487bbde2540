/*
 * Tests three checks around the bridge host. A session passes a request to a callback, which plays
 * the other side, and returns the reply only if version and id agree. The socket tests bind real
 * sockets in a temporary folder and compare recorded file identities, so that an entry which has
 * since been replaced is not unlinked. The removal marker counts by its mere presence in a folder,
 * whatever kind of entry it is.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "bridge-protocol/chrome_bridge_host_session.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_removal_sentinel.h"
#include "bridge-protocol/unix_socket_ownership.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

namespace fs = std::filesystem;
using E = ChromeBridgeProtocolError;

ChromeBridgeRequest request(std::int64_t version = 1) {
  return {version, BridgeUuid::random(), ChromeBridgeRequest::Command::enumerateTabs, std::nullopt};
}

ChromeBridgeResponse fullResponse(const BridgeUuid& id, std::int64_t version = 1) {
  return {version, id, std::vector<ChromeBridgeWindow>{{1, 0, {{2, 0, "t", "https://a"}}}}, "<p>x</p>",
          ChromeBridgeErrorPayload{"c", "m"}, "development", std::nullopt};
}

// Turns a thrown protocol error into a value that can be compared. A call that throws nothing
// yields endOfStream, which differs from the version and id errors, so a missing refusal fails
// those checks.
template <class F>
E errorOf(F&& f) {
  return test::thrown<E>(f).value_or(E::endOfStream());
}

TEST(ChromeBridgeHostSession, ReturnsAMatchingResponseUnchanged) {
  auto req = request();
  int calls = 0;
  auto response = ChromeBridgeHostSession{}.forward(req, [&](const ChromeBridgeRequest& sent) {
    ++calls;
    EXPECT_EQ(sent, req);
    return fullResponse(sent.requestId);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(response, fullResponse(req.requestId));
}

TEST(ChromeBridgeHostSession, RefusesOtherVersionsAndForeignIds) {
  int calls = 0;
  EXPECT_EQ(errorOf([&] {
              ChromeBridgeHostSession{}.forward(request(2), [&](const ChromeBridgeRequest& r) {
                ++calls;
                return fullResponse(r.requestId);
              });
            }),
            E::unsupportedVersion(1, 2));
  // The request's own version is checked before the callback runs, so a refused request is never
  // sent.
  EXPECT_EQ(calls, 0);

  // From here the request is acceptable and the reply is at fault: this one carries the right id,
  // so version 3 alone causes the refusal.
  auto req = request();
  EXPECT_EQ(errorOf([&] {
              ChromeBridgeHostSession{}.forward(req, [](const ChromeBridgeRequest& r) { return fullResponse(r.requestId, 3); });
            }),
            E::unsupportedVersion(1, 3));

  auto other = BridgeUuid::random();
  EXPECT_EQ(errorOf([&] { ChromeBridgeHostSession{}.forward(req, [&](const ChromeBridgeRequest&) { return fullResponse(other); }); }),
            E::requestIdMismatch(req.requestId, other));

  // The lambda needs its explicit return type: with only a throw in its body, void would be
  // deduced.
  EXPECT_EQ(errorOf([&] {
              ChromeBridgeHostSession{}.forward(req, [](const ChromeBridgeRequest&) -> ChromeBridgeResponse {
                throw E::endOfStream();
              });
            }),
            E::endOfStream());
}

// Leaves a socket entry at the path: bind creates it, and closing the descriptor does not remove
// it. The zeroed address and the copy of at most size minus one bytes keep sun_path terminated.
void bindSocketAt(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(UnixSocketOwnership, UnlinksOnlyTheEntryItRecorded) {
  test::TempDir dir;
  fs::path path = dir / "s.sock";
  EXPECT_FALSE(UnixSocketOwnership::identity(path));
  bindSocketAt(path);
  auto original = UnixSocketOwnership::identity(path);
  ASSERT_TRUE(original);
  EXPECT_TRUE(UnixSocketOwnership::pathMatchesIdentity(path, *original));

  // Another process replaces the entry: a new inode at the same path.
  fs::remove(path);
  { std::ofstream(dir / "keep") << "x"; }  // holds the old inode number from being reused at once
  bindSocketAt(path);
  auto replacement = UnixSocketOwnership::identity(path);
  ASSERT_TRUE(replacement);
  // With equal identities the checks below could not tell the two entries apart, so the test stops
  // here in that case.
  ASSERT_NE(*replacement, *original);
  EXPECT_FALSE(UnixSocketOwnership::pathMatchesIdentity(path, *original));
  EXPECT_FALSE(UnixSocketOwnership::unlinkIfOwned(path, *original));
  EXPECT_TRUE(fs::exists(fs::symlink_status(path)));

  EXPECT_TRUE(UnixSocketOwnership::unlinkIfOwned(path, *replacement));
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  // The entry is already gone, so a second unlink reports false.
  EXPECT_FALSE(UnixSocketOwnership::unlinkIfOwned(path, *replacement));
}

TEST(UnixSocketOwnership, ASymbolicLinkHasItsOwnIdentity) {
  test::TempDir dir;
  { std::ofstream(dir / "target") << "x"; }
  fs::create_symlink(dir / "target", dir / "link");
  struct stat target {};
  // stat follows links, so target holds the inode of the file pointed to; identity must report a
  // different one, that of the link itself.
  ASSERT_EQ(::stat((dir / "target").c_str(), &target), 0);
  auto link = UnixSocketOwnership::identity(dir / "link");
  ASSERT_TRUE(link);
  EXPECT_NE(link->inode, static_cast<std::uint64_t>(target.st_ino));
  EXPECT_TRUE(UnixSocketOwnership::unlinkIfOwned(dir / "link", *link));
  EXPECT_TRUE(fs::exists(dir / "target"));
}

TEST(ChromeBridgeRemovalSentinel, AnyEntryOfThatNameCounts) {
  test::TempDir dir;
  EXPECT_EQ(ChromeBridgeRemovalSentinel::url(dir.path()), dir / ".tindrel-removal-in-progress");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool present;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const fs::path&) {}, false},
      {"empty file", [](const fs::path& p) { std::ofstream{p}; }, true},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, true},
      {"dangling link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "missing", p); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = dir / c.name;
    fs::create_directory(folder);
    c.make(ChromeBridgeRemovalSentinel::url(folder));
    // The dangling link is the telling case: a lookup that followed it would find nothing, yet the
    // entry must count.
    EXPECT_EQ(ChromeBridgeRemovalSentinel::isPresent(folder), c.present);
  }
  EXPECT_FALSE(ChromeBridgeRemovalSentinel::isPresent(dir / "no such folder"));
}

}  // namespace
}  // namespace ls
