/*
 * Tests how the app reaches the browser extension over a Unix socket, and which error comes out
 * when it cannot. One group runs a host from the harness, with a lambda playing the extension, and
 * follows the path from connection check through tab listing to page capture. The other puts a
 * listener thread of its own on the socket, to send answers that must be refused or none at all.
 * Page reads depend on an earlier listing, so the tests list the tabs before they read one.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/length_prefixed_json.h"
#include "import/capture/browser_source_failure.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/chrome_extension_connection_checker.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
#include "import/watchdog/cancellation_error.h"
#include "tests/import/capture/bridge_host_harness.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using Command = ChromeBridgeRequest::Command;
using test::BridgeHost;

ChromeBridgeRequest request(Command command = Command::ping, std::optional<std::int64_t> tabId = std::nullopt) {
  return {1, BridgeUuid::random(), command, tabId};
}

// Echoes the request id, which the requester checks; the caller fills in the fields its answer
// needs.
ChromeBridgeResponse reply(const ChromeBridgeRequest& to) {
  return {1, to.requestId, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// The protocol error one request ends with.
ChromeBridgeProtocolError errorOf(const stdfs::path& socket, double timeout = 12) {
  try {
    UnixSocketChromeBridgeRequester(socket, timeout).send(request());
  } catch (const ChromeBridgeProtocolError& error) {
    return error;
  }
  // Reached when the request got an answer; throwing makes the test fail instead of comparing a
  // made-up error.
  throw std::runtime_error("the request did not fail");
}

// An extension with two tabs in one window; the second tab's page cannot be captured.
ChromeBridgeResponse extension(const ChromeBridgeRequest& received, const std::string& page) {
  auto response = reply(received);
  switch (received.command) {
    case Command::ping:
      response.extensionInstallType = "normal";
      break;
    case Command::enumerateTabs:
      response.windows = {ChromeBridgeWindow{
          77, 0, {ChromeBridgeTab{901, 0, "文章 \"一\"", "https://a.example/1"}, ChromeBridgeTab{902, 1, "二", "https://a.example/2"}}}};
      break;
    case Command::captureTab:
      if (received.tabId == 901) {
        response.html = page;
      } else {
        response.error = ChromeBridgeErrorPayload{"tab_discarded", "the tab was discarded"};
      }
      break;
  }
  return response;
}

class RealHostTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  stdfs::path dataHome = dir / "share";
};

TEST_F(RealHostTest, TheExtensionIsReachedThroughTheHost) {
  // A page of several megabytes with every kind of character the JSON framing has to carry.
  std::string page = "<article data-x=\"1\">";
  while (page.size() < 3'000'000) page += "段落 \"引号\" \\ 斜杠 \t tab \x01 <p>é</p>\n";
  page += "</article>";
  // Takes `page` by reference, which holds because the host is declared later and so is destroyed
  // first.
  BridgeHost host(dataHome, [&](const ChromeBridgeRequest& received) { return extension(received, page); });
  auto requester = std::make_shared<UnixSocketChromeBridgeRequester>(host.socketPath());

  EXPECT_EQ(ChromeExtensionConnectionChecker(requester).status(), ChromeExtensionConnectionStatus::connected());

  ChromeExtensionCapture capture(requester, [] { return true; });
  const auto windows = capture.enumerateAllWindowTabs();
  ASSERT_EQ(windows.size(), 1u);
  // Positions count from 0 on the bridge and from 1 here, so tab 901 is read below as window 77,
  // tab 1.
  EXPECT_EQ(windows[0].tabs.at(0), (ChromeCaptureTabSnapshot{77, 1, 1, "文章 \"一\"", "https://a.example/1"}));
  EXPECT_EQ(capture.readTabHtml(77, 1, "unused"), page);
  try {
    capture.readTabHtml(77, 2, "unused");
    FAIL() << "expected the extension's error";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error.message(), "chrome_extension_bridge_failed: tab_discarded");
  }

  const auto received = host.received();
  // Four requests for one ping, one listing and two reads: the reads took ids 901 and 902 from the
  // remembered listing and did not list again.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].command, Command::ping);
  EXPECT_EQ(received[1].command, Command::enumerateTabs);
  EXPECT_EQ(received[2].command, Command::captureTab);
  EXPECT_EQ(received[2].tabId, 901);
  EXPECT_EQ(received[3].tabId, 902);
}

TEST_F(RealHostTest, NoHostMeansTheBridgeIsUnavailable) {
  std::shared_ptr<UnixSocketChromeBridgeRequester> requester;
  std::unique_ptr<ChromeExtensionCapture> capture;
  {
    BridgeHost host(dataHome, [](const ChromeBridgeRequest& received) { return extension(received, "<p/>"); });
    requester = std::make_shared<UnixSocketChromeBridgeRequester>(host.socketPath());
    capture = std::make_unique<ChromeExtensionCapture>(requester, [] { return true; });
    capture->enumerateAllWindowTabs();  // the tabs a read needs
  }
  // The host was killed: its socket file may remain, but nobody listens.
  EXPECT_TRUE(errorOf(requester->socketPath()).is<ChromeBridgeProtocolError::IoFailed>());
  // With the file gone the errno is certain; before that it depended on whether the file was left
  // behind.
  stdfs::remove(requester->socketPath());
  EXPECT_EQ(errorOf(requester->socketPath()), ChromeBridgeProtocolError::ioFailed(ENOENT));

  EXPECT_EQ(ChromeExtensionConnectionChecker(requester).status(),
            ChromeExtensionConnectionStatus::disconnected("chrome_extension_bridge_unavailable"));
  try {
    capture->enumerateAllWindowTabs();
    FAIL() << "expected the bridge to be unavailable";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::automationFailed("chrome_extension_bridge_unavailable"));
  }
  try {
    // The listing above reported this as a ChromeCaptureError; a read reports it as a
    // BrowserSourceOperationFailure that also names the browser.
    capture->readTabHtml(77, 1, "");
    FAIL() << "expected the Chrome source failure";
  } catch (const BrowserSourceOperationFailure& failure) {
    EXPECT_EQ(failure.failure().diagnosticCode, "chrome_extension_bridge_unavailable");
    EXPECT_EQ(failure.failure().sourceBundleId, "com.google.Chrome");
  }
}

TEST_F(RealHostTest, AnAnswerTheHostRefusesOrNeverGetsLooksUnavailable) {
  struct Case {
    std::string name;
    BridgeHost::Extension extension;
  };
  // Both failures happen behind the host, so the app sees only that no usable answer came. A wrong
  // id sent straight to the requester is told apart as RequestIdMismatch, as the listener's cases
  // below show.
  const std::vector<Case> cases = {
      {"answer to another request",
       [](const ChromeBridgeRequest& received) {
         auto response = reply(received);
         response.requestId = BridgeUuid::random();
         return response;
       }},
      {"the extension goes away",
       [](const ChromeBridgeRequest&) -> ChromeBridgeResponse { throw std::runtime_error("gone"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BridgeHost host(dataHome, c.extension);
    auto requester = std::make_shared<UnixSocketChromeBridgeRequester>(host.socketPath());
    EXPECT_EQ(ChromeExtensionConnectionChecker(requester).status(),
              ChromeExtensionConnectionStatus::disconnected("chrome_extension_bridge_unavailable"));
  }
}

TEST_F(RealHostTest, OnlyASocketOfThisUserIsTalkedTo) {
  BridgeHost host(dataHome, [](const ChromeBridgeRequest& received) { return extension(received, "<p/>"); });

  const stdfs::path link = dir / "link.sock";
  // The link leads to a working socket and is still refused, so the check looks at the path itself
  // and does not follow links.
  stdfs::create_symlink(host.socketPath(), link);
  EXPECT_EQ(errorOf(link), ChromeBridgeProtocolError::ioFailed(ENOTSOCK));
  const stdfs::path file = dir / "file.sock";
  std::ofstream(file) << "not a socket";
  EXPECT_EQ(errorOf(file), ChromeBridgeProtocolError::ioFailed(ENOTSOCK));
  EXPECT_TRUE(host.received().empty());

  if (::geteuid() != 0) GTEST_SKIP() << "handing the socket to another user needs root";
  // File permissions would not stop root from connecting, so EACCES here comes from the check of
  // the owner.
  ASSERT_EQ(::chown(host.socketPath().c_str(), 65534, 65534), 0);
  EXPECT_EQ(errorOf(host.socketPath()), ChromeBridgeProtocolError::ioFailed(EACCES));
  EXPECT_TRUE(host.received().empty());
}

// A listener of the test's own, for answers the real host never gives: it takes one
// connection, reads one request and hands the connection to the case.
class OneShotServer {
 public:
  using Action = std::function<void(int client, const ChromeBridgeRequest& received)>;

  // Binding and listening are done before the thread starts, so a client may connect as soon as
  // the constructor returns, and a failure to listen is thrown on the test's own thread. The path
  // must fit into sun_path with its terminating zero.
  OneShotServer(const stdfs::path& path, Action action) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 1) != 0)
      throw std::runtime_error("could not listen at " + path.string());
    thread_ = std::thread([this, action = std::move(action)] {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      // A client that leaves early or sends a bad frame just ends the action; an exception that
      // left the thread would end the process.
      try {
        action(client, LengthPrefixedJSON::read<ChromeBridgeRequest>(client, ChromeBridgeProtocol::localSocketMaximumBytes));
      } catch (const ChromeBridgeProtocolError&) {
      }
      ::close(client);
    });
  }
  ~OneShotServer() {
    ::shutdown(listener_, SHUT_RDWR);  // ends an accept that never got a client
    // Joined before the close, because the thread may still be using the descriptor. The join also
    // waits for the action, so one that sits in `untilClosed` needs the app to drop its connection
    // first.
    thread_.join();
    ::close(listener_);
  }

  // Waits until the app closes its side.
  static void untilClosed(int client) {
    char byte;
    // Incoming bytes are thrown away; read gives 0 once the other side closes and -1 on an error,
    // and either ends the loop.
    while (::read(client, &byte, 1) > 0) {
    }
  }

 private:
  int listener_ = -1;
  std::thread thread_;
};

class RequesterTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  stdfs::path socket = dir / "s.sock";
};

TEST_F(RequesterTest, AnswersThatMustBeRefused) {
  struct Case {
    std::string name;
    OneShotServer::Action action;
    std::function<bool(const ChromeBridgeProtocolError&)> expected;
  };
  const std::vector<Case> cases = {
      {"answer to another request",
       [](int client, const ChromeBridgeRequest& received) {
         auto response = reply(received);
         response.requestId = BridgeUuid::random();
         LengthPrefixedJSON::write(response, client, ChromeBridgeProtocol::localSocketMaximumBytes);
       },
       [](const ChromeBridgeProtocolError& error) { return error.is<ChromeBridgeProtocolError::RequestIdMismatch>(); }},
      {"answer over the frame limit",
       [](int client, const ChromeBridgeRequest&) {
         // Only the length is sent, one byte over the limit, and no body follows. A requester that
         // tried to read the body would wait until its time-out and report a different error.
         const std::uint32_t length = ChromeBridgeProtocol::localSocketMaximumBytes + 1;
         ASSERT_EQ(::write(client, &length, sizeof length), static_cast<ssize_t>(sizeof length));
         OneShotServer::untilClosed(client);  // the app must give up without waiting for the body
       },
       [](const ChromeBridgeProtocolError& error) {
         return error == ChromeBridgeProtocolError::payloadTooLarge(ChromeBridgeProtocol::localSocketMaximumBytes,
                                                                     ChromeBridgeProtocol::localSocketMaximumBytes + 1);
       }},
      {"no answer within the time-out",
       [](int client, const ChromeBridgeRequest&) { OneShotServer::untilClosed(client); },
       [](const ChromeBridgeProtocolError& error) {
         // A receive that times out on the socket may set either errno, and POSIX lets the two
         // differ.
         return error == ChromeBridgeProtocolError::ioFailed(EAGAIN) ||
                error == ChromeBridgeProtocolError::ioFailed(EWOULDBLOCK);
       }},
      {"closed before answering", [](int, const ChromeBridgeRequest&) {},
       [](const ChromeBridgeProtocolError& error) { return error.is<ChromeBridgeProtocolError::EndOfStream>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server does not remove its socket file, and bind fails on a path that already exists.
    stdfs::remove(socket);
    OneShotServer server(socket, c.action);
    // One second is the shortest time-out the requester accepts, so the silent case costs about
    // that long.
    const auto error = errorOf(socket, 1);
    EXPECT_TRUE(c.expected(error)) << error.description();
  }
}

// Pressing the import ring again while the extension keeps the listing to itself: the wait ends
// at once as a cancellation, not after the bridge's time-out (here longer than any test) as an
// unreachable extension.
TEST_F(RequesterTest, AStopEndsAListingTheExtensionNeverAnswers) {
  const Command commands[] = {Command::enumerateTabs, Command::captureTab};
  for (const Command command : commands) {
    SCOPED_TRACE(static_cast<int>(command));
    stdfs::remove(socket);
    auto requester = std::make_shared<UnixSocketChromeBridgeRequester>(socket, 1e6);
    ChromeExtensionCapture capture(requester, [] { return true; });
    if (command == Command::captureTab) {
      // The tab a read needs, listed once.
      OneShotServer listing(socket, [](int client, const ChromeBridgeRequest& received) {
        LengthPrefixedJSON::write(extension(received, ""), client, ChromeBridgeProtocol::localSocketMaximumBytes);
      });
      capture.enumerateAllWindowTabs();
      stdfs::remove(socket);
    }
    // Declared before the server, whose thread uses both: the server is destroyed first and joins
    // that thread.
    std::stop_source stop;
    std::atomic<int> held{-1};
    OneShotServer server(socket, [&](int client, const ChromeBridgeRequest&) {
      // The connection is noted before the stop, and the stop comes only once the request has
      // arrived, so it hits the wait for an answer and not the connecting.
      held = client;
      stop.request_stop();
      OneShotServer::untilClosed(client);
    });
    auto request = std::async(std::launch::async, [&] {
      if (command == Command::enumerateTabs) {
        capture.enumerateAllWindowTabs(stop.get_token());
      } else {
        capture.readTabHtml(77, 1, "", stop.get_token());
      }
    });
    // The bound only keeps a broken request from hanging the test; past it the test lets go.
    const bool ended = request.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the stop did not end the request";
    // Cutting the connection lets a request that ignored the stop end; otherwise `get` below would
    // go on blocking.
    if (!ended && held >= 0) ::shutdown(held, SHUT_RDWR);
    EXPECT_THROW(request.get(), CancellationError);
  }
}

TEST_F(RequesterTest, SocketPathLimitAndTimeOutFloor) {
  const std::size_t limit = UnixSocketChromeBridgeRequester::maximumSocketPathBytes;
  // One is added for the slash. With a limit of 108 and a folder of 20 counted this way, for
  // example, the longest name has 87 characters and gives a path of 107 bytes plus the zero.
  const std::size_t folder = dir.path().native().size() + 1;
  ASSERT_LT(folder, limit - 10);

  // The longest path the address holds (with its terminating zero) is used.
  const stdfs::path longest = dir / std::string(limit - 1 - folder, 'p');
  OneShotServer server(longest, [](int client, const ChromeBridgeRequest& received) {
    auto response = reply(received);
    response.extensionInstallType = "admin";
    LengthPrefixedJSON::write(response, client, ChromeBridgeProtocol::localSocketMaximumBytes);
  });
  EXPECT_EQ(UnixSocketChromeBridgeRequester(longest).send(request()).extensionInstallType, "admin");

  // One character longer than the path above, which leaves no room for the terminating zero.
  const stdfs::path tooLong = dir / std::string(limit - folder, 'p');
  // Nothing exists at this path, yet the error is not ENOENT: the length is checked before
  // connecting.
  EXPECT_EQ(errorOf(tooLong), ChromeBridgeProtocolError::ioFailed(ENAMETOOLONG));

  // 0.2 is raised to the floor of 1 second; without an argument the time-out is 12.
  EXPECT_EQ(UnixSocketChromeBridgeRequester(socket, 0.2).timeout(), 1);
  EXPECT_EQ(UnixSocketChromeBridgeRequester(socket).timeout(), 12);
}

}  // namespace
}  // namespace ls
