#pragma once

// Sends one bridge request to the browser extension and returns its answer.

#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"

namespace ls {

class ChromeBridgeRequesting {
 public:
  virtual ~ChromeBridgeRequesting() = default;
  // Blocking; throws ChromeBridgeProtocolError for transport, framing and protocol failures (or
  // whatever else a stand-in throws).
  virtual ChromeBridgeResponse send(const ChromeBridgeRequest& request) = 0;
};

}  // namespace ls
