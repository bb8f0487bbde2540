/*
 * Checks the fixed texts of the protocol errors, how two errors compare, and which versions
 * validate lets through. Other tests rely on the comparison when they match a thrown error against
 * an expected one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"

namespace ls {
namespace {

using E = ChromeBridgeProtocolError;

TEST(ChromeBridgeProtocolError, DescriptionsAreTheFixedTexts) {
  auto a = *BridgeUuid::parse("7D444840-9DC0-11D1-B245-5FFDCE74FAD2");
  struct Case {
    E error;
    std::string text;
  };
  // Numbers appear in the text, but the detail of invalidJSON and the two ids of a mismatch do
  // not.
  const std::vector<Case> cases = {
      {E::payloadTooLarge(1048576, 1048577), "chrome_bridge_payload_too_large: limit=1048576 actual=1048577"},
      {E::invalidFrameLength(4, 3), "chrome_bridge_invalid_frame_length: expected=4 actual=3"},
      {E::invalidJSON("anything at all"), "chrome_bridge_invalid_json"},
      {E::invalidJSON(""), "chrome_bridge_invalid_json"},
      {E::unsupportedVersion(1, -2), "chrome_bridge_unsupported_version: expected=1 actual=-2"},
      {E::requestIdMismatch(a, BridgeUuid::random()), "chrome_bridge_request_id_mismatch"},
      {E::ioFailed(32), "chrome_bridge_io_failed: errno=32"},
      {E::endOfStream(), "chrome_bridge_end_of_stream"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.description(), c.text);
    EXPECT_STREQ(c.error.what(), c.text.c_str());
  }
}

TEST(ChromeBridgeProtocolError, EqualityComparesCaseAndPayload) {
  auto a = BridgeUuid::random();
  auto b = BridgeUuid::random();
  // The ids have fixed roles, so swapping them gives a different error, although the next line
  // shows that both read the same. Comparing descriptions would miss this.
  EXPECT_NE(E::requestIdMismatch(a, b), E::requestIdMismatch(b, a));
  EXPECT_EQ(E::requestIdMismatch(a, b).description(), E::requestIdMismatch(b, a).description());
  EXPECT_EQ(E::requestIdMismatch(a, b), E::requestIdMismatch(a, b));
  // Same numbers in different cases: the payload alone does not make two errors equal.
  EXPECT_NE(E::payloadTooLarge(1, 2), E::invalidFrameLength(1, 2));
  EXPECT_NE(E::invalidJSON("x"), E::invalidJSON("y"));
  EXPECT_EQ(E::endOfStream(), E::endOfStream());
}

TEST(ChromeBridgeProtocol, ValidateAcceptsOnlyVersionOne) {
  EXPECT_NO_THROW(ChromeBridgeProtocol::validate(1));
  for (std::int64_t version : {0, 2, -1}) {
    try {
      ChromeBridgeProtocol::validate(version);
      // Reached when validate did not throw; it records a failure and lets the loop go on to the
      // next version.
      ADD_FAILURE() << version;
    } catch (const E& e) {
      EXPECT_EQ(e, E::unsupportedVersion(1, version));
    }
  }
}

}  // namespace
}  // namespace ls
