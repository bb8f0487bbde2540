/*
 * Runs the real host executable and checks it from both sides, with the test acting as the browser
 * extension on the standard streams and as the app on the socket. A host first takes a ready
 * message, then creates its folder and socket, and from then on relays a request from an app
 * connection to the extension and the answer back to the same connection. The tests cover how that
 * ends: bad input, signals, the sentinel file, a closed browser, and clients that fail or stall.
 * Exit code, exact text on standard error and presence of the socket file are the usual evidence,
 * read in that order because the error text is complete only after the exit.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bridge-host/server_socket.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_removal_sentinel.h"
#include "bridge-protocol/length_prefixed_json.h"
#include "tests/bridge-host/host_process.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
namespace lpj = LengthPrefixedJSON;
using test::HostProcess;

constexpr std::int64_t kSocketLimit = ChromeBridgeProtocol::localSocketMaximumBytes;

// Looks at the entry itself and does not follow links, so a dangling link left at the path would
// count as existing too.
bool entryExists(const stdfs::path& path) { return stdfs::exists(stdfs::symlink_status(path)); }

// Gives 0 for a missing path, which matches none of the modes the tests expect.
unsigned modeOf(const stdfs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Every call draws a new random id, so two calls never describe the same request; tests that need
// a wrong id rely on this. Only captureTab carries a tab number.
ChromeBridgeRequest request(ChromeBridgeRequest::Command command = ChromeBridgeRequest::Command::captureTab) {
  return {1, BridgeUuid::random(), command, command == ChromeBridgeRequest::Command::captureTab ? std::optional<std::int64_t>(3) : std::nullopt};
}

// Answers under the id of the given request. The quotes and the characters outside ASCII make the
// text depend on correct escaping and on lengths counted in bytes.
ChromeBridgeResponse page(const ChromeBridgeRequest& r) {
  return {1, r.requestId, std::nullopt, std::string("<article>页面 \"x\"</article>"), std::nullopt, std::nullopt};
}

// The app's next frame on the connection, or nothing when the host closes it first.
std::optional<std::string> appReceives(int fd) {
  // Fewer than 4 bytes means the connection closed. A host that neither answers nor closes makes
  // readWithin throw at its deadline, so silence is not mistaken for a refusal.
  std::string head = test::readWithin(fd, 4);
  if (head.size() < 4) return std::nullopt;
  std::uint32_t length;
  std::memcpy(&length, head.data(), 4);
  return test::readWithin(fd, length);
}

class BridgeHostProcess : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Does not exist at first. The folder, the socket path and the hosts started later all derive
  // from it, so a test may change it before it starts one.
  stdfs::path dataHome_ = dir_ / "share";

  stdfs::path folder() const { return test::hostFolder(dataHome_); }
  stdfs::path socketPath() const { return folder() / "chrome-bridge-v1.sock"; }

  std::unique_ptr<HostProcess> start() { return std::make_unique<HostProcess>(HostProcess::Options{dataHome_, {}}); }

  // A host that has taken the ready message and listens; a first connection that writes nothing
  // proves it.
  std::unique_ptr<HostProcess> startListening() {
    auto host = start();
    host->sendReady();
    // The descriptor returned is a temporary and closes at the end of this statement. The host
    // therefore meets one silent client before any test begins.
    test::connectTo(host->socketPath());
    return host;
  }

  // One request through the host: the test answers as the extension.
  void roundTrip(HostProcess& host, int app, const ChromeBridgeRequest& sent) {
    // The order matters: the request must have come out of the host before the answer goes in,
    // since the host matches answers to the request it waits for.
    lpj::write(sent, app, kSocketLimit);
    EXPECT_EQ(host.readRequest(), sent);
    host.sendResponse(page(sent));
    auto frame = appReceives(app);
    ASSERT_TRUE(frame);
    EXPECT_EQ(ChromeBridgeResponse::fromJson(*frame), page(sent));
  }

  // Ends the host with SIGTERM; nothing may be left on standard error.
  void stop(HostProcess& host) {
    // Waiting for the exit comes before reading the errors, which runs to the end of the stream.
    // An error line that a test did not expect or did not read fails here.
    host.signal(SIGTERM);
    EXPECT_EQ(host.waitForExit(), 0);
    EXPECT_EQ(host.remainingErrors(), "");
    EXPECT_FALSE(entryExists(socketPath()));
  }
};

TEST_F(BridgeHostProcess, AnUnusableReadyMessageEndsTheHostBeforeAnySocketExists) {
  struct Case {
    const char* name;
    std::function<void(HostProcess&)> act;
    std::string line;
  };
  // The limit is 67108864 bytes, 64 times 1024 times 1024. The case above it sends only a header
  // announcing one byte more, so the refusal must come from the length alone. The last case
  // announces 30 bytes and ends after one.
  const std::vector<Case> cases = {
      {"end of input", [](HostProcess& h) { h.closeStdin(); }, "chrome_bridge_end_of_stream"},
      {"ready false", [](HostProcess& h) { h.sendReady(false); }, "chrome_bridge_extension_not_ready"},
      {"version 2", [](HostProcess& h) { h.sendReady(true, 2); }, "chrome_bridge_unsupported_version: expected=1 actual=2"},
      {"not JSON", [](HostProcess& h) { h.writeToStdin(test::header(3) + "rdy"); }, "chrome_bridge_invalid_json"},
      {"over the limit", [](HostProcess& h) { h.writeToStdin(test::header(67108865)); },
       "chrome_bridge_payload_too_large: limit=67108864 actual=67108865"},
      {"end inside the frame", [](HostProcess& h) { h.writeToStdin(test::header(30) + "{"); h.closeStdin(); },
       "chrome_bridge_end_of_stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = start();
    c.act(*host);
    EXPECT_EQ(host->waitForExit(), 1);
    EXPECT_EQ(host->remainingErrors(), c.line + "\n");
    // Not even the folder may exist, which also lets all cases share one data home.
    EXPECT_FALSE(entryExists(folder()));
  }
}

TEST_F(BridgeHostProcess, TheSentinelAtStartEndsTheHostQuietly) {
  stdfs::create_directories(folder());
  // Opening the stream is enough to create the sentinel as an empty file; it has to be there
  // before the host starts.
  std::ofstream(ChromeBridgeRemovalSentinel::url(folder()));
  auto host = start();
  // The ready message is valid, so only the sentinel can be the reason for the exit. It counts as
  // a normal end: code 0 and no line.
  host->sendReady();
  EXPECT_EQ(host->waitForExit(), 0);
  EXPECT_EQ(host->remainingErrors(), "");
  EXPECT_FALSE(entryExists(socketPath()));
  EXPECT_FALSE(host->hasOutput());
}

TEST_F(BridgeHostProcess, RelaysRequestsThroughAPrivateSocket) {
  stdfs::create_directories(folder());
  stdfs::permissions(folder(), stdfs::perms::all);  // made too open by someone: the host tightens it
  auto host = startListening();
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(socketPath()), 0600u);

  // Two requests over one connection and a third over a new one show that the host serves a
  // connection more than once and goes on after it closes.
  auto app = test::connectTo(socketPath());
  roundTrip(*host, app.get(), request());
  roundTrip(*host, app.get(), request(ChromeBridgeRequest::Command::ping));
  app.close();
  auto next = test::connectTo(socketPath());
  roundTrip(*host, next.get(), request(ChromeBridgeRequest::Command::enumerateTabs));
  next.close();
  EXPECT_FALSE(host->hasOutput());
  stop(*host);
}

// A connection that sends nothing (a stuck or idle client) holds no other up: the next app
// connection is served beside it, and the idle one is closed quietly later.
TEST_F(BridgeHostProcess, AnIdleClientHoldsNoOtherUp) {
  auto host = startListening();
  auto idle = test::connectTo(socketPath());
  auto halfFrame = test::connectTo(socketPath());
  // Two of the four header bytes. The length is given because the second is a zero byte, at which
  // a plain literal would end.
  lpj::writeAll(std::string("\x10\x00", 2), halfFrame.get());
  auto app = test::connectTo(socketPath());
  // Both stalled clients are still connected here, so a host that served its connections strictly
  // one after another would run into the deadline.
  roundTrip(*host, app.get(), request());
  auto next = test::connectTo(socketPath());
  roundTrip(*host, next.get(), request(ChromeBridgeRequest::Command::ping));
  EXPECT_FALSE(host->hasOutput());
  idle.close();
  halfFrame.close();
  stop(*host);
}

TEST_F(BridgeHostProcess, AFailingClientCostsOneLineAndTheNextIsServed) {
  // One host serves all cases, so whatever a failing client leaves behind would show in the cases
  // after it.
  auto host = startListening();
  struct Case {
    const char* name;
    std::function<void(HostProcess&, int)> act;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"garbage", [](HostProcess&, int app) { test::writeRaw(app, test::header(9) + "not json!"); }, "chrome_bridge_invalid_json"},
      {"frame over the limit", [](HostProcess&, int app) { test::writeRaw(app, test::header(67108865)); },
       "chrome_bridge_payload_too_large: limit=67108864 actual=67108865"},
      {"answer for another request",
       [](HostProcess& h, int app) {
         lpj::write(request(), app, kSocketLimit);
         h.readRequest();
         // Built from a second request, so its id differs from the one the host has just relayed.
         h.sendResponse(page(request()));
       },
       "chrome_bridge_request_id_mismatch"},
      {"half a frame, then closed", [](HostProcess&, int app) { test::writeRaw(app, test::header(40) + "{\"pro"); ::shutdown(app, SHUT_WR); },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = test::connectTo(socketPath());
    c.act(*host, app.get());
    // An empty line stands for a failure the host does not report. Nothing is read for it here; a
    // line that did appear would surface in a later case or in stop. That case shuts down only its
    // sending side, so it can still watch the host close the connection.
    if (!c.line.empty()) {
      EXPECT_EQ(host->readErrorLine(), c.line);
    }
    EXPECT_EQ(appReceives(app.get()), std::nullopt);  // closed without an answer
    app.close();
    auto next = test::connectTo(socketPath());
    roundTrip(*host, next.get(), request());
  }
  stop(*host);
}

// Once an announced length is refused, the host cannot tell where the next frame begins, so it has
// to end instead of reading on.
TEST_F(BridgeHostProcess, AnAnswerOverTheLimitEndsTheHostBeforeItsBodyIsReadAsFrames) {
  auto host = startListening();
  auto first = request();
  // Never sent. Its id only makes the frame hidden in the body look like a valid answer to a
  // client yet to come.
  auto second = request();
  auto app = test::connectTo(socketPath());
  lpj::write(first, app.get(), kSocketLimit);
  host->readRequest();
  // The unread body holds what looks like a whole frame answering the next client.
  std::string smuggled = R"({"protocolVersion":1,"requestId":")" + second.requestId.toString() + R"(","html":"not yours"})";
  host->writeToStdin(test::header(67108865) + test::header(static_cast<std::uint32_t>(smuggled.size())) + smuggled);
  EXPECT_EQ(appReceives(app.get()), std::nullopt);
  EXPECT_EQ(host->waitForExit(), 1);
  // One line for the length and nothing about the bytes behind it.
  EXPECT_EQ(host->remainingErrors(), "chrome_bridge_payload_too_large: limit=67108864 actual=67108865\n");
  EXPECT_FALSE(entryExists(socketPath()));
}

// An answer to a request nobody waits for any more must be dropped by its id, and without a line
// on standard error, as the final stop checks.
TEST_F(BridgeHostProcess, LateOrRepeatedAnswersAreSkippedSoLaterClientsGetTheirOwn) {
  struct Case {
    const char* name;
    std::function<void(HostProcess&, int)> act;  // one client's exchange that leaves a stray answer
  };
  const std::vector<Case> cases = {
      {"an answer sent twice",
       [this](HostProcess& h, int app) {
         auto sent = request();
         roundTrip(h, app, sent);
         h.sendResponse(page(sent));
       }},
      {"the right answer after a wrong one",
       [](HostProcess& h, int app) {
         auto sent = request();
         lpj::write(sent, app, kSocketLimit);
         h.readRequest();
         h.sendResponse(page(request()));
         // Waiting for this line makes sure the host has dealt with the wrong answer before the
         // right one arrives, which by then is late.
         EXPECT_EQ(h.readErrorLine(), "chrome_bridge_request_id_mismatch");
         EXPECT_EQ(appReceives(app), std::nullopt);
         h.sendResponse(page(sent));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = startListening();
    auto app = test::connectTo(socketPath());
    c.act(*host, app.get());
    app.close();
    // Two clients, because a host that handed out the stray answer would stay one answer behind
    // from then on.
    for (int i = 0; i < 2; ++i) {
      auto next = test::connectTo(socketPath());
      roundTrip(*host, next.get(), request());
    }
    stop(*host);
  }
}

// A browser that closes ends its hosts: standard input ends, idle or in the middle of an answer.
TEST_F(BridgeHostProcess, WhenTheBrowserGoesTheHostEndsAndRemovesItsSocket) {
  for (bool waitingClient : {false, true}) {
    SCOPED_TRACE(waitingClient ? "a client waits for its answer" : "idle");
    auto host = startListening();
    std::optional<test::Descriptor> app;
    if (waitingClient) {
      app = test::connectTo(socketPath());
      auto sent = request();
      lpj::write(sent, app->get(), kSocketLimit);
      // Reading the request proves that the relay is under way; closing the input earlier might
      // catch the host still idle.
      EXPECT_EQ(host->readRequest(), sent);
    }
    host->closeStdin();
    EXPECT_EQ(host->waitForExit(), 0);
    EXPECT_EQ(host->remainingErrors(), "");
    EXPECT_FALSE(entryExists(socketPath()));
    // The waiting app must see its connection close rather than hang or receive a part of an
    // answer.
    if (app) EXPECT_EQ(appReceives(app->get()), std::nullopt);
  }
}

TEST_F(BridgeHostProcess, SignalsEndTheHostAndRemoveItsSocket) {
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    // The idle host has exited and removed its socket before the busy one starts at the same path,
    // so the two do not meet.
    auto idle = startListening();
    idle->signal(number);
    EXPECT_EQ(idle->waitForExit(), 0);
    EXPECT_FALSE(entryExists(socketPath()));

    // In the middle of a relay: the extension never answers.
    auto busy = startListening();
    auto app = test::connectTo(socketPath());
    lpj::write(request(), app.get(), kSocketLimit);
    // Without this read the signal could arrive before the host had taken up the request.
    busy->readRequest();
    busy->signal(number);
    EXPECT_EQ(busy->waitForExit(), 0);
    EXPECT_FALSE(entryExists(socketPath()));
    EXPECT_EQ(busy->remainingErrors(), "");
  }
}

// Removal at exit goes by the identity of the socket file, not by its path alone. Otherwise an
// older host that ends late would take away the socket of the one that replaced it.
TEST_F(BridgeHostProcess, ASocketFileOfANewerHostIsLeftInPlace) {
  auto older = startListening();
  // A second host takes over the path.
  ServerSocket newer = openServerSocket(socketPath());
  older->signal(SIGTERM);
  EXPECT_EQ(older->waitForExit(), 0);
  EXPECT_TRUE(UnixSocketOwnership::pathMatchesIdentity(socketPath(), newer.identity));
  ::close(newer.descriptor);
}

TEST_F(BridgeHostProcess, AStaleSocketFileIsReplaced) {
  stdfs::create_directories(folder());
  // Closing a listening socket does not remove its file, so this leaves what a crashed host would:
  // a path that exists and refuses connections.
  ServerSocket crashed = openServerSocket(socketPath());
  ::close(crashed.descriptor);  // the file stays, nobody listens
  auto host = startListening();
  auto app = test::connectTo(socketPath());
  roundTrip(*host, app.get(), request());
  app.close();
  stop(*host);
}

TEST_F(BridgeHostProcess, TheSentinelWhileListeningEndsTheHost) {
  auto host = startListening();
  // Created while the host already runs, unlike in the earlier sentinel test, so the host has to
  // notice it without a signal or any input.
  std::ofstream(ChromeBridgeRemovalSentinel::url(folder()));
  EXPECT_EQ(host->waitForExit(), 0);
  EXPECT_FALSE(entryExists(socketPath()));
  EXPECT_EQ(host->remainingErrors(), "");
}

TEST_F(BridgeHostProcess, SocketPathsUpTo103BytesAreAccepted) {
  // The parts around the padding: the temporary folder, a slash, then after the padding a slash,
  // the channel folder, a slash and the socket's name. If they came to 60 bytes, the padding would
  // be 43 and 44 letters. They must stay below 103 in total, as the subtraction is unsigned.
  std::size_t fixed = dir_.path().native().size() + 1 + 1 + test::hostFolder("x").filename().native().size() + 1 +
                      std::strlen("chrome-bridge-v1.sock");
  for (std::size_t length : {std::size_t{103}, std::size_t{104}}) {
    SCOPED_TRACE(length);
    dataHome_ = dir_ / std::string(length - fixed, 'd');
    // Also confirms that the channel folder lies directly under the data home, which the sum above
    // takes for granted.
    ASSERT_EQ(socketPath().native().size(), length);
    auto host = start();
    host->sendReady();
    if (length == 103) {
      test::connectTo(socketPath());
      stop(*host);
    } else {
      EXPECT_EQ(host->waitForExit(), 1);
      EXPECT_EQ(host->remainingErrors(), "chrome_bridge_socket_path_too_long\n");
      // The path is refused only after the folder has been made, whereas an unusable ready message
      // leaves no folder at all.
      EXPECT_TRUE(stdfs::is_directory(folder()));
    }
  }
}

TEST_F(BridgeHostProcess, AClientOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the host as another user";
  constexpr uid_t nobody = 65534;
  // The temporary folder is opened for passing through, not for listing, so the other user can
  // reach the data home and the copied host.
  stdfs::permissions(dir_.path(), stdfs::perms::owner_all | stdfs::perms::group_exec | stdfs::perms::others_exec);
  stdfs::create_directories(dataHome_);
  // The host creates its channel folder in here while running as that user, so the user must own
  // it.
  ASSERT_EQ(::chown(dataHome_.c_str(), nobody, nobody), 0);
  stdfs::path executable = test::copyHostInto(dir_ / "host");
  // Folders above the temporary one may still bar the way. Checking first turns that into a skip
  // instead of a host that fails to start.
  if (!test::userCanRun(nobody, executable))
    GTEST_SKIP() << "user " << nobody << " cannot reach the temporary folder " << dir_.path();
  HostProcess host(HostProcess::Options{dataHome_, nobody, executable});
  host.sendReady();
  auto app = test::connectTo(socketPath());  // root passes the file modes, not the host's check
  try {
    lpj::write(request(), app.get(), kSocketLimit);
  } catch (const ChromeBridgeProtocolError&) {
    // The host may refuse and close the connection before the request is written (EPIPE).
  }
  // The uid is that of the connecting test, which is root, while the host runs as 65534.
  EXPECT_EQ(host.readErrorLine(), "chrome_bridge_peer_not_allowed: uid=0");
  EXPECT_EQ(appReceives(app.get()), std::nullopt);
  // The refused request must not have reached the extension either.
  EXPECT_FALSE(host.hasOutput());
  host.signal(SIGTERM);
  EXPECT_EQ(host.waitForExit(), 0);
}

}  // namespace
}  // namespace ls
