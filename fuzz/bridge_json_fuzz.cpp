// The bridge messages as the extension or the app may send them: any bytes either decode or give
// invalidJSON, never anything else; whatever decodes encodes again, and that text decodes to the
// same message and encodes to the same text. The host's relayed response must accept exactly what
// the app's response accepts and stand for the same message. The JSON reader itself accepts
// nothing that a general-purpose parser refuses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge-protocol/bridge_json.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_ready.h"
#include "bridge-protocol/chrome_bridge_relayed_response.h"
#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

template <class M>
std::optional<M> decode(std::string_view text) {
  try {
    return M::fromJson(text);
  } catch (const ls::ChromeBridgeProtocolError& e) {
    require(e.is<ls::ChromeBridgeProtocolError::InvalidJSON>());
    return std::nullopt;
  }
}

template <class M>
std::optional<M> roundTrip(std::string_view text) {
  std::optional<M> message = decode<M>(text);
  if (!message) return message;
  const std::string json = message->toJson();
  const std::optional<M> again = decode<M>(json);
  require(again && *again == *message);
  require(again->toJson() == json);
  return message;
}

bool acceptedByOurReader(std::string_view text) {
  try {
    ls::bridge_json::Reader reader(text);
    reader.skipValue();
    reader.finish();
    return true;
  } catch (const ls::bridge_json::ReadError&) {
    return false;
  }
}

bool acceptedByAGeneralParser(std::string_view text) {
  try {
    (void)nlohmann::json::parse(text);
    return true;
  } catch (const nlohmann::json::out_of_range&) {
    return true;  // a number past the range of a double is still JSON
  } catch (const nlohmann::json::parse_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  roundTrip<ls::ChromeBridgeRequest>(text);
  roundTrip<ls::ChromeBridgeReady>(text);
  const auto response = roundTrip<ls::ChromeBridgeResponse>(text);
  const auto relayed = roundTrip<ls::ChromeBridgeRelayedResponse>(text);
  require(response.has_value() == relayed.has_value());
  if (relayed) {
    require(relayed->decoded() == *response);
    require(ls::ChromeBridgeResponse::fromJson(relayed->toJson()) == *response);
  }
  if (acceptedByOurReader(text)) require(acceptedByAGeneralParser(text));
  return 0;
}
