#include "bridge-host/relay.h"

#include "bridge-protocol/chrome_bridge_host_session.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/length_prefixed_json.h"

namespace ls {
namespace {

// The next request, or nothing when the app has closed the connection.
std::optional<ChromeBridgeRequest> nextRequest(int client) {
  try {
    return LengthPrefixedJSON::read<ChromeBridgeRequest>(client, ChromeBridgeProtocol::localSocketMaximumBytes);
  } catch (const ChromeBridgeProtocolError& e) {
    if (e.is<ChromeBridgeProtocolError::EndOfStream>()) return std::nullopt;
    throw;
  }
}

}  // namespace

void handleClient(int client, ExtensionStreams extension) {
  const ChromeBridgeHostSession session;
  while (auto request = nextRequest(client)) {
    ChromeBridgeResponse response = session.forward(*request, [&](const ChromeBridgeRequest& forwarded) {
      LengthPrefixedJSON::write(forwarded, extension.output, ChromeBridgeProtocol::nativeHostToChromeMaximumBytes);
      return LengthPrefixedJSON::read<ChromeBridgeResponse>(extension.input,
                                                            ChromeBridgeProtocol::chromeToNativeHostMaximumBytes);
    });
    LengthPrefixedJSON::write(response, client, ChromeBridgeProtocol::localSocketMaximumBytes);
  }
}

}  // namespace ls
