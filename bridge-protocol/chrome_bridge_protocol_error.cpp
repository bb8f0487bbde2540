/*
 * Builds the bridge errors and their texts. Each factory wraps its struct in the variant, and the
 * constructor makes the description from it once, so what() only hands out stored text.
 */
#include "bridge-protocol/chrome_bridge_protocol_error.h"

#include <utility>

namespace ls {
namespace {

std::string describe(const ChromeBridgeProtocolError::Case& value) {
  using E = ChromeBridgeProtocolError;
  // One overload for each alternative and no catch-all: a case added to the variant without one
  // here stops std::visit from compiling.
  struct Visitor {
    std::string operator()(const E::PayloadTooLarge& e) const {
      // For example, limit 1048576 and actual 2000000 give "chrome_bridge_payload_too_large:
      // limit=1048576 actual=2000000".
      return "chrome_bridge_payload_too_large: limit=" + std::to_string(e.limit) +
             " actual=" + std::to_string(e.actual);
    }
    std::string operator()(const E::InvalidFrameLength& e) const {
      return "chrome_bridge_invalid_frame_length: expected=" + std::to_string(e.expected) +
             " actual=" + std::to_string(e.actual);
    }
    std::string operator()(const E::InvalidJSON&) const { return "chrome_bridge_invalid_json"; }
    std::string operator()(const E::UnsupportedVersion& e) const {
      return "chrome_bridge_unsupported_version: expected=" + std::to_string(e.expected) +
             " actual=" + std::to_string(e.actual);
    }
    // The two ids stay out of the text; a handler that needs them takes them from value().
    std::string operator()(const E::RequestIdMismatch&) const { return "chrome_bridge_request_id_mismatch"; }
    std::string operator()(const E::IoFailed& e) const {
      // The number as it stands, not the system's message for it.
      return "chrome_bridge_io_failed: errno=" + std::to_string(e.code);
    }
    std::string operator()(const E::EndOfStream&) const { return "chrome_bridge_end_of_stream"; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace

// describe reads the member value_, not the parameter, which has been moved from by then. This
// depends on value_ being declared before description_, since members are initialised in
// declaration order.
ChromeBridgeProtocolError::ChromeBridgeProtocolError(Case value)
    : value_(std::move(value)), description_(describe(value_)) {}

ChromeBridgeProtocolError ChromeBridgeProtocolError::payloadTooLarge(std::int64_t limit, std::int64_t actual) {
  return ChromeBridgeProtocolError(PayloadTooLarge{limit, actual});
}
ChromeBridgeProtocolError ChromeBridgeProtocolError::invalidFrameLength(std::int64_t expected, std::int64_t actual) {
  return ChromeBridgeProtocolError(InvalidFrameLength{expected, actual});
}
ChromeBridgeProtocolError ChromeBridgeProtocolError::invalidJSON(std::string detail) {
  return ChromeBridgeProtocolError(InvalidJSON{std::move(detail)});
}
ChromeBridgeProtocolError ChromeBridgeProtocolError::unsupportedVersion(std::int64_t expected, std::int64_t actual) {
  return ChromeBridgeProtocolError(UnsupportedVersion{expected, actual});
}
// Both arguments have the same type, so swapping them would compile: the request's id comes first,
// then the one in the response, as checkedForward passes them.
ChromeBridgeProtocolError ChromeBridgeProtocolError::requestIdMismatch(const BridgeUuid& expected,
                                                                       const BridgeUuid& actual) {
  return ChromeBridgeProtocolError(RequestIdMismatch{expected, actual});
}
ChromeBridgeProtocolError ChromeBridgeProtocolError::ioFailed(std::int32_t code) {
  return ChromeBridgeProtocolError(IoFailed{code});
}
ChromeBridgeProtocolError ChromeBridgeProtocolError::endOfStream() { return ChromeBridgeProtocolError(EndOfStream{}); }

}  // namespace ls
