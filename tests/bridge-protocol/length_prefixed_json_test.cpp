/*
 * Tests the framing of JSON messages as a four-byte length in host order followed by the payload,
 * first on strings in memory, then on real descriptors. The descriptor tests run once over a pipe
 * and once over a socket pair, and use a second thread to write where a frame could fill the
 * kernel's buffer before anyone reads. The last groups force system errors and interrupting
 * signals. Throughout, the limit applies to the payload alone, without its header.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_ready.h"
#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"
#include "bridge-protocol/length_prefixed_json.h"
#include "tests/bridge-protocol/descriptors.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

namespace lpj = LengthPrefixedJSON;
using E = ChromeBridgeProtocolError;
using test::DescriptorPair;
using test::header;

constexpr std::int64_t kMiB = 1048576;

// The fixed id makes separate calls return equal requests, so tests can compare a received one
// with a fresh one.
ChromeBridgeRequest framedRequest() {
  return {1, *BridgeUuid::parse("7D444840-9DC0-11D1-B245-5FFDCE74FAD2"), ChromeBridgeRequest::Command::captureTab, 7};
}

// A response whose JSON payload is exactly `size` bytes.
ChromeBridgeResponse responseOfPayloadSize(std::size_t size) {
  ChromeBridgeResponse response{1, framedRequest().requestId, std::nullopt, std::string(), std::nullopt, std::nullopt,
                                std::nullopt};
  // The base size already includes the html key and its empty quotes, and an x needs no escaping,
  // so each one adds exactly one byte. The requested size must be at least the base, since the
  // unsigned subtraction would wrap otherwise.
  std::size_t base = response.toJson().size();
  response.html = std::string(size - base, 'x');
  return response;
}

// A call that throws nothing yields invalidJSON("none"), which differs in kind from the size,
// version, end-of-stream and system errors compared by value below.
template <class F>
E framingErrorOf(F&& f) {
  return test::thrown<E>(f).value_or(E::invalidJSON("none"));
}

TEST(LengthPrefixedJsonInMemory, FrameIsHostOrderLengthThenJson) {
  std::string frame = lpj::encode(framedRequest(), kMiB);
  std::string json = framedRequest().toJson();
  EXPECT_EQ(frame, header(static_cast<std::uint32_t>(json.size())) + json);
  EXPECT_EQ(lpj::decode<ChromeBridgeRequest>(frame, kMiB), framedRequest());
}

// The order shows where a frame has two faults. In the limit case the header says 100 with one
// body byte following and a limit of 99: the result is payloadTooLarge(99, 100), not a frame
// length error of 104 against 5.
TEST(LengthPrefixedJsonInMemory, DecodeChecksLengthLimitJsonAndVersionInThatOrder) {
  std::string json = framedRequest().toJson();
  auto length = static_cast<std::int64_t>(json.size());
  std::string v2 = R"({"protocolVersion":2,"ready":true})";
  struct Case {
    const char* name;
    std::string frame;
    std::int64_t limit;
    E expected;
  };
  const std::vector<Case> cases = {
      {"three bytes", std::string(3, '\0'), kMiB, E::invalidFrameLength(4, 3)},
      {"one byte too many", header(static_cast<std::uint32_t>(length)) + json + "x", kMiB,
       E::invalidFrameLength(length + 4, length + 5)},
      {"one byte short", header(static_cast<std::uint32_t>(length)) + json.substr(1), kMiB,
       E::invalidFrameLength(length + 4, length + 3)},
      {"over the limit before the size check", header(100) + "x", 99, E::payloadTooLarge(99, 100)},
      {"empty payload", header(0), kMiB, E::invalidJSON("")},
      {"version 2", header(static_cast<std::uint32_t>(v2.size())) + v2, kMiB, E::unsupportedVersion(1, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    E error = framingErrorOf([&] { lpj::decode<ChromeBridgeReady>(c.frame, c.limit); });
    // For bad JSON only the kind of error is compared, not its text.
    if (c.expected.is<E::InvalidJSON>()) {
      EXPECT_TRUE(error.is<E::InvalidJSON>()) << error.description();
    } else {
      EXPECT_EQ(error, c.expected) << error.description();
    }
  }
}

TEST(LengthPrefixedJsonInMemory, EncodeRefusesOtherVersionsAndPayloadsOverTheLimit) {
  auto v2 = framedRequest();
  v2.protocolVersion = 2;
  EXPECT_EQ(framingErrorOf([&] { lpj::encode(v2, kMiB); }), E::unsupportedVersion(1, 2));
  EXPECT_EQ(framingErrorOf([&] { lpj::encode(responseOfPayloadSize(kMiB + 1), kMiB); }), E::payloadTooLarge(kMiB, kMiB + 1));
  auto exact = responseOfPayloadSize(kMiB);
  EXPECT_EQ(lpj::decode<ChromeBridgeResponse>(lpj::encode(exact, kMiB), kMiB), exact);
}

// The same cases over a pipe and over a socket pair.
class LengthPrefixedJsonOnDescriptors : public ::testing::TestWithParam<bool> {
 protected:
  // The fixture is built anew for each test, so no bytes carry over from one to the next. A true
  // parameter selects the socket pair.
  DescriptorPair pair_ = DescriptorPair::make(GetParam());
  int in() const { return pair_.reader.get(); }
  int out() const { return pair_.writer.get(); }
};

TEST_P(LengthPrefixedJsonOnDescriptors, WritesAndReadsFramesBackToBack) {
  lpj::write(framedRequest(), out(), kMiB);
  lpj::write(ChromeBridgeReady{1, false}, out(), kMiB);
  EXPECT_EQ(lpj::read<ChromeBridgeRequest>(in(), kMiB), framedRequest());
  // This works only if the first read took exactly its own frame and left the second header
  // untouched.
  EXPECT_EQ(lpj::read<ChromeBridgeReady>(in(), kMiB), (ChromeBridgeReady{1, false}));
  EXPECT_FALSE(test::hasPendingBytes(in()));
}

TEST_P(LengthPrefixedJsonOnDescriptors, APayloadOfExactlyTheLimitPassesAndOneMoreWritesNothing) {
  auto exact = responseOfPayloadSize(kMiB);
  // A frame of this size can exceed what the descriptor buffers, so writing it on the reading
  // thread could block for good.
  std::thread writer([&] { lpj::write(exact, out(), kMiB); });
  EXPECT_EQ(lpj::read<ChromeBridgeResponse>(in(), kMiB), exact);
  writer.join();

  EXPECT_EQ(framingErrorOf([&] { lpj::write(responseOfPayloadSize(kMiB + 1), out(), kMiB); }),
            E::payloadTooLarge(kMiB, kMiB + 1));
  auto v2 = framedRequest();
  v2.protocolVersion = 2;
  EXPECT_EQ(framingErrorOf([&] { lpj::write(v2, out(), kMiB); }), E::unsupportedVersion(1, 2));
  // Both refusals must come before the first byte goes out; a lone header would put the reader out
  // of step.
  EXPECT_FALSE(test::hasPendingBytes(in()));
}

TEST_P(LengthPrefixedJsonOnDescriptors, AnOverLimitHeaderIsRefusedBeforeTheBodyIsRead) {
  test::writeRaw(out(), header(static_cast<std::uint32_t>(kMiB + 1)) + "body bytes");
  EXPECT_EQ(framingErrorOf([&] { lpj::read<ChromeBridgeRequest>(in(), kMiB); }), E::payloadTooLarge(kMiB, kMiB + 1));
  // Only the four header bytes were consumed, so the refused body is still waiting.
  EXPECT_EQ(test::drainPending(in()), "body bytes");
}

TEST_P(LengthPrefixedJsonOnDescriptors, BadFramesAreConsumedWholeSoTheNextOneReadsCleanly) {
  std::string v2 = R"({"protocolVersion":2,"ready":true})";
  test::writeRaw(out(), header(0));
  test::writeRaw(out(), header(5) + "{nope");
  test::writeRaw(out(), header(static_cast<std::uint32_t>(v2.size())) + v2);
  // These four frames are small enough to wait in the buffer, so no writer thread is needed. The
  // reads below take them in the same order.
  lpj::write(ChromeBridgeReady{1, true}, out(), kMiB);
  EXPECT_TRUE(framingErrorOf([&] { lpj::read<ChromeBridgeReady>(in(), kMiB); }).is<E::InvalidJSON>());
  EXPECT_TRUE(framingErrorOf([&] { lpj::read<ChromeBridgeReady>(in(), kMiB); }).is<E::InvalidJSON>());
  EXPECT_EQ(framingErrorOf([&] { lpj::read<ChromeBridgeReady>(in(), kMiB); }), E::unsupportedVersion(1, 2));
  EXPECT_EQ(lpj::read<ChromeBridgeReady>(in(), kMiB), (ChromeBridgeReady{1, true}));
}

TEST_P(LengthPrefixedJsonOnDescriptors, EndOfStreamAnywhereInAFrameIsOneError) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"between frames", ""},
      {"inside the header", std::string(2, '\x14')},
      {"inside the body", header(20) + std::string(10, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DescriptorPair pair = DescriptorPair::make(GetParam());
    test::writeRaw(pair.writer.get(), c.bytes);
    // Closing the writer is what ends the stream; with it open, the read would wait for the
    // missing bytes. Hence each case has its own pair.
    pair.writer.close();
    EXPECT_EQ(framingErrorOf([&] { lpj::read<ChromeBridgeRequest>(pair.reader.get(), kMiB); }), E::endOfStream());
  }
}

TEST_P(LengthPrefixedJsonOnDescriptors, AFrameArrivingInSmallPiecesIsAssembled) {
  std::string frame = lpj::encode(framedRequest(), kMiB);
  std::thread writer([&] {
    // Single bytes with pauses split both the header and the body, so a reader that trusted one
    // read call to fill its buffer would fail.
    for (char byte : frame) {
      test::writeRaw(out(), std::string(1, byte));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  EXPECT_EQ(lpj::read<ChromeBridgeRequest>(in(), kMiB), framedRequest());
  writer.join();
}

TEST_P(LengthPrefixedJsonOnDescriptors, ALargeFrameSurvivesShortWritesAndReads) {
  ChromeBridgeResponse big{1, framedRequest().requestId, std::nullopt, std::string(3 * kMiB, 'y'), std::nullopt,
                           std::nullopt, std::nullopt};
  // Each quote is escaped to two bytes. With 3145728 characters and a step of 997 there are 3156
  // quotes, so the html takes 3148884 bytes, still below the 4 MiB limit.
  for (std::size_t i = 0; i < big.html->size(); i += 997) (*big.html)[i] = '"';
  std::thread writer([&] { lpj::write(big, out(), 4 * kMiB); });
  EXPECT_EQ(lpj::read<ChromeBridgeResponse>(in(), 4 * kMiB), big);
  writer.join();
}

INSTANTIATE_TEST_SUITE_P(Transports, LengthPrefixedJsonOnDescriptors, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SocketPair" : "Pipe"; });

TEST(LengthPrefixedJsonFailures, SystemErrorsBecomeIoFailed) {
  EXPECT_EQ(framingErrorOf([] { lpj::readExactly(4, -1); }), E::ioFailed(EBADF));
  EXPECT_EQ(framingErrorOf([] { lpj::writeAll("x", -1); }), E::ioFailed(EBADF));
  // A vanished socket peer gives EPIPE without a signal ending the test process.
  DescriptorPair pair = DescriptorPair::socketPair();
  pair.reader.close();
  EXPECT_EQ(framingErrorOf([&] { lpj::write(framedRequest(), pair.writer.get(), kMiB); }), E::ioFailed(EPIPE));
  // Asking for zero bytes must succeed without using the descriptor, which is invalid here.
  EXPECT_TRUE(lpj::readExactly(0, -1).empty());
}

// Interrupting signals: a handler installed without SA_RESTART makes blocked calls fail with EINTR.
class LengthPrefixedJsonInterrupted : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = [](int) { ++signals; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_), 0);
    // The counter is static because a plain signal handler has no object to work on, so it must be
    // reset for each test.
    signals = 0;
  }
  void TearDown() override { ::sigaction(SIGUSR1, &previous_, nullptr); }

  // Signals the thread a few times while it is (most likely) blocked.
  static void interrupt(std::thread& thread) {
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::pthread_kill(thread.native_handle(), SIGUSR1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  static inline std::atomic<int> signals{0};
  struct sigaction previous_ {};
};

TEST_F(LengthPrefixedJsonInterrupted, ABlockedReadIsRepeated) {
  DescriptorPair pair = DescriptorPair::pipe();
  std::optional<ChromeBridgeRequest> received;
  std::string failure;
  // An exception leaving a thread's function would end the process, so the error is kept as text
  // and checked after the join.
  std::thread reader([&] {
    try {
      received = lpj::read<ChromeBridgeRequest>(pair.reader.get(), kMiB);
    } catch (const E& e) {
      failure = e.description();
    }
  });
  interrupt(reader);
  lpj::write(framedRequest(), pair.writer.get(), kMiB);
  reader.join();
  // Without at least one delivered signal the test would show nothing about interruption.
  EXPECT_GT(signals.load(), 0);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(received, framedRequest());
}

TEST_F(LengthPrefixedJsonInterrupted, ABlockedWriteIsRepeated) {
  DescriptorPair pair = DescriptorPair::socketPair();
  auto big = responseOfPayloadSize(4 * kMiB);  // far more than the socket buffers hold
  std::string failure;
  std::thread writer([&] {
    try {
      lpj::write(big, pair.writer.get(), 8 * kMiB);
    } catch (const E& e) {
      failure = e.description();
      // Closing the writer gives the main thread end of stream, so its read does not wait forever
      // after a failed write.
      pair.writer.close();
    }
  });
  // Reading starts only after the signals, so the writer stays stuck on a full buffer while they
  // arrive.
  interrupt(writer);
  std::optional<ChromeBridgeResponse> received;
  // A read error must not skip the join below, as destroying a joinable thread ends the process.
  // It still shows, because received stays empty and the last check fails.
  try {
    received = lpj::read<ChromeBridgeResponse>(pair.reader.get(), 8 * kMiB);
  } catch (const E&) {
  }
  writer.join();
  EXPECT_GT(signals.load(), 0);
  EXPECT_EQ(failure, "");
  EXPECT_EQ(received, big);
}

}  // namespace
}  // namespace ls
