#pragma once

// The host's checks around one request's trip to the extension and back.

#include <functional>

#include "bridge-protocol/chrome_bridge_relayed_response.h"
#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"

namespace ls {

struct ChromeBridgeHostSession {
  using SendToExtension = std::function<ChromeBridgeResponse(const ChromeBridgeRequest&)>;

  // Refuses a request of another protocol version without calling the extension, then refuses a
  // response of another version or for another request; returns the response unchanged.
  // Throws ChromeBridgeProtocolError, or whatever sendToExtension throws.
  ChromeBridgeResponse forward(const ChromeBridgeRequest& request, const SendToExtension& sendToExtension) const;

  // The same checks for the host's relay, whose responses keep their page text escaped.
  using RelayToExtension = std::function<ChromeBridgeRelayedResponse(const ChromeBridgeRequest&)>;
  ChromeBridgeRelayedResponse forward(const ChromeBridgeRequest& request, const RelayToExtension& sendToExtension) const;
};

}  // namespace ls
