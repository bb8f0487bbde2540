/*
 * Plays both the app and the extension against handleClient, and checks which frames come out at
 * each end and how the connection ends. A fixture runs handleClient on a thread: a test starts it,
 * writes a request on the socket, reads what arrives on the pipe to the extension, answers on the
 * other pipe and joins the thread to learn the error. Tests that serve several connections put a
 * fresh socket pair in place before each start, while the two extension pipes stay the same for
 * the whole test.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "bridge-host/relay.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/length_prefixed_json.h"
#include "tests/bridge-host/host_process.h"
#include "tests/bridge-protocol/descriptors.h"

namespace ls {
namespace {

namespace lpj = LengthPrefixedJSON;
using E = ChromeBridgeProtocolError;
constexpr std::int64_t kRelaySocketLimit = ChromeBridgeProtocol::localSocketMaximumBytes;

ChromeBridgeRequest relayedRequest(ChromeBridgeRequest::Command command = ChromeBridgeRequest::Command::ping) {
  return {1, BridgeUuid::random(), command, std::nullopt};
}

// Echoes the request's id, because an answer with another id is refused with requestIdMismatch.
ChromeBridgeResponse answer(const ChromeBridgeRequest& r) {
  return {1, r.requestId, std::nullopt, std::nullopt, std::nullopt, std::string("normal")};
}

// handleClient on its own thread, between an app end (a socket pair) and an extension end (two
// pipes); the test plays both ends.
class Relay : public ::testing::Test {
 protected:
  test::DescriptorPair socket_ = test::DescriptorPair::socketPair();
  test::DescriptorPair toExtension_ = test::DescriptorPair::pipe();
  test::DescriptorPair fromExtension_ = test::DescriptorPair::pipe();
  // Holds raw descriptors taken from the two pipes, so it must be declared after them: members are
  // initialised in declaration order.
  ExtensionStreams streams_{fromExtension_.reader.get(), toExtension_.writer.get()};
  std::thread thread_;
  // Written on the relay thread and read after join, which orders the two accesses, so it needs no
  // lock.
  std::exception_ptr failure_;

  // Both halves of a socket pair read and write; the one named reader is the app's end and
  // handleClient gets the other.
  int app() const { return socket_.reader.get(); }

  void start() {
    thread_ = std::thread([this] {
      // An exception that left the thread function would call std::terminate, so it is kept here
      // for finish to rethrow.
      try {
        handleClient(socket_.writer.get(), streams_);
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  }

  // Waits for handleClient to end; the error it threw, if any.
  std::optional<E> finish() {
    thread_.join();
    if (!failure_) return std::nullopt;
    try {
      // An exception of another type is not caught below and so fails the test.
      std::rethrow_exception(failure_);
    } catch (const E& e) {
      return e;
    }
  }

  ChromeBridgeRequest extensionReceives() {
    return lpj::read<ChromeBridgeRequest>(toExtension_.reader.get(), ChromeBridgeProtocol::nativeHostToChromeMaximumBytes);
  }
  void extensionSends(const std::string& json) {
    // Takes the JSON as text, so a test can send members and escapes that encoding a
    // ChromeBridgeResponse would not produce.
    test::writeRaw(fromExtension_.writer.get(), test::header(static_cast<std::uint32_t>(json.size())) + json);
  }
  // The app's next frame, or nothing when the host ends the connection first.
  std::optional<std::string> appReceives() {
    std::string head = test::readWithin(app(), 4);
    if (head.size() < 4) return std::nullopt;
    std::uint32_t length;
    // Copies the four bytes as they are, so the length is read in the machine's own byte order.
    std::memcpy(&length, head.data(), 4);
    return test::readWithin(app(), length);
  }

  void TearDown() override {
    // Still joinable when an ASSERT left the test before finish; destroying such a thread would
    // end the process. Closing both test ends gives handleClient an end of stream whether it waits
    // for the app or for the extension, so the join returns.
    if (thread_.joinable()) {
      socket_.reader.close();
      fromExtension_.writer.close();
      thread_.join();
    }
  }
};

TEST_F(Relay, ServesRequestsOneAfterAnotherOnOneConnection) {
  start();
  for (auto command : {ChromeBridgeRequest::Command::enumerateTabs, ChromeBridgeRequest::Command::captureTab}) {
    auto sent = relayedRequest(command);
    lpj::write(sent, app(), kRelaySocketLimit);
    EXPECT_EQ(extensionReceives(), sent);
    lpj::write(answer(sent), fromExtension_.writer.get(), kRelaySocketLimit);
    auto frame = appReceives();
    ASSERT_TRUE(frame);
    EXPECT_EQ(ChromeBridgeResponse::fromJson(*frame), answer(sent));
  }
  // Closing between two requests is the normal way to end a connection, so no error is expected.
  socket_.reader.close();
  EXPECT_EQ(finish(), std::nullopt);
  EXPECT_FALSE(test::hasPendingBytes(toExtension_.reader.get()));
}

TEST_F(Relay, ResponsesAreDecodedAndEncodedAgainSoUnknownMembersDrop) {
  start();
  auto sent = relayedRequest();
  lpj::write(sent, app(), kRelaySocketLimit);
  extensionReceives();
  extensionSends(R"({"protocolVersion":1,"requestId":")" + sent.requestId.toString() +
                 R"(","html":null,"extra":{"nested":[1]},"extensionInstallType":"admin"})");
  // The whole text is compared: the unknown member is gone, and so is html, since a null member
  // decodes as absent and absent members are not written.
  EXPECT_EQ(appReceives(), R"({"protocolVersion":1,"requestId":")" + sent.requestId.toString() +
                               R"(","extensionInstallType":"admin"})");
}

TEST_F(Relay, APageComesThroughAsTheSameText) {
  start();
  auto sent = relayedRequest(ChromeBridgeRequest::Command::captureTab);
  std::string page;
  // Each paragraph mixes quotes, a backslash, a newline, a tab and non-ASCII text, so escaping
  // occurs all through a page of at least 300000 bytes.
  for (int i = 0; page.size() < 300000; ++i) page += "<p class=\"c" + std::to_string(i) + "\">栖铃 \\ é\n</p>\t";
  ChromeBridgeResponse response{1, sent.requestId, std::nullopt, page, std::nullopt, std::nullopt};
  lpj::write(sent, app(), kRelaySocketLimit);
  extensionReceives();
  // Needs its own thread: a frame this large can fill the pipe and the socket, and then the write
  // would block until appReceives below drains them.
  std::thread extension([&] { lpj::write(response, fromExtension_.writer.get(), kRelaySocketLimit); });
  auto frame = appReceives();
  // Joined before the ASSERT, which may return from the test; a joinable thread must not be
  // destroyed.
  extension.join();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(ChromeBridgeResponse::fromJson(*frame) == response);
  // Escapes the extension chose pass through as they are and still mean the same text.
  sent = relayedRequest(ChromeBridgeRequest::Command::captureTab);
  lpj::write(sent, app(), kRelaySocketLimit);
  extensionReceives();
  extensionSends(R"({"protocolVersion":1,"requestId":")" + sent.requestId.toString() + R"(","html":"caf\u00e9\/"})");
  frame = appReceives();
  ASSERT_TRUE(frame);
  EXPECT_EQ(ChromeBridgeResponse::fromJson(*frame).html, "café/");
}

TEST_F(Relay, AnAppThatClosesEarlyEndsTheConnectionQuietly) {
  // The app leaves before writing anything, after two of the four header bytes, and after 10 of
  // the 20 body bytes its header announced. The explicit length 2 keeps the NUL byte in the
  // string.
  for (std::string written : {std::string(), std::string("\x10\0", 2), test::header(20) + "{\"protocol"}) {
    SCOPED_TRACE(written.size());
    // The previous round closed its app end, so each round needs a new pair. The old thread has
    // been joined by then and no longer uses the old descriptors.
    socket_ = test::DescriptorPair::socketPair();
    start();
    test::writeRaw(app(), written);
    socket_.reader.close();
    EXPECT_EQ(finish(), std::nullopt);
  }
  EXPECT_FALSE(test::hasPendingBytes(toExtension_.reader.get()));
}

TEST_F(Relay, RefusedRequestsNeverReachTheExtension) {
  struct Case {
    const char* name;
    std::string frame;
    E expected;
  };
  std::string v2 = R"({"protocolVersion":2,"requestId":"7D444840-9DC0-11D1-B245-5FFDCE74FAD2","command":"ping"})";
  // The first frame is a header alone: 67108865 is one more than the limit of 67108864, so it is
  // refused without any body being sent. The second is well-formed JSON that fails on its version
  // number.
  const std::vector<Case> cases = {
      {"header over the socket limit", test::header(67108865), E::payloadTooLarge(67108864, 67108865)},
      {"version 2", test::header(static_cast<std::uint32_t>(v2.size())) + v2, E::unsupportedVersion(1, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    socket_ = test::DescriptorPair::socketPair();
    start();
    test::writeRaw(app(), c.frame);
    // The app end is still open here, so it is the refusal that ends handleClient, not an end of
    // stream.
    EXPECT_EQ(finish(), c.expected);
  }
  EXPECT_FALSE(test::hasPendingBytes(toExtension_.reader.get()));
}

TEST_F(Relay, AnswersForAnotherRequestOrVersionAreNotPassedOn) {
  struct Case {
    const char* name;
    // Functions rather than fixed values, because the request id is random and known only once the
    // request has been made.
    std::function<std::string(const ChromeBridgeRequest&)> reply;
    std::function<E(const ChromeBridgeRequest&, const std::string&)> expected;
  };
  auto other = BridgeUuid::random();
  const std::vector<Case> cases = {
      {"another id",
       [&](const ChromeBridgeRequest&) { return R"({"protocolVersion":1,"requestId":")" + other.toString() + "\"}"; },
       [&](const ChromeBridgeRequest& r, const std::string&) { return E::requestIdMismatch(r.requestId, other); }},
      {"version 3",
       [](const ChromeBridgeRequest& r) { return R"({"protocolVersion":3,"requestId":")" + r.requestId.toString() + "\"}"; },
       [](const ChromeBridgeRequest&, const std::string&) { return E::unsupportedVersion(1, 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    socket_ = test::DescriptorPair::socketPair();
    start();
    auto sent = relayedRequest();
    lpj::write(sent, app(), kRelaySocketLimit);
    extensionReceives();
    std::string reply = c.reply(sent);
    extensionSends(reply);
    EXPECT_EQ(finish(), c.expected(sent, reply));
    socket_.writer.close();  // what the host's accept loop does next
    // With the host's end closed, the read meets the end of the stream at once if nothing was
    // passed on; a forwarded answer would show up here as a frame.
    EXPECT_EQ(appReceives(), std::nullopt);
  }
}

TEST_F(Relay, TheExtensionGoneFailsEachRequest) {
  // The pipe for requests stays open, so a request is still forwarded and the failure comes when
  // the answer is read. The second client shows that the first failure does not keep later
  // requests from being tried.
  fromExtension_.writer.close();
  for (int client = 0; client < 2; ++client) {
    socket_ = test::DescriptorPair::socketPair();
    start();
    auto sent = relayedRequest();
    lpj::write(sent, app(), kRelaySocketLimit);
    EXPECT_EQ(finish(), E::endOfStream());
    // The frame waits in the pipe after handleClient has ended, so it can be read after finish.
    EXPECT_EQ(extensionReceives(), sent);
  }
  // Standard output closed as well: as in the host, SIGPIPE is ignored and the write fails.
  auto previous = ::signal(SIGPIPE, SIG_IGN);
  // With no reader left, the write to the extension fails with EPIPE. Under the default action
  // SIGPIPE would kill the test process instead.
  toExtension_.reader.close();
  socket_ = test::DescriptorPair::socketPair();
  start();
  lpj::write(relayedRequest(), app(), kRelaySocketLimit);
  EXPECT_EQ(finish(), E::ioFailed(EPIPE));
  ::signal(SIGPIPE, previous);
}

}  // namespace
}  // namespace ls
