#pragma once

// Sends one bridge request to the browser extension and returns its answer.

#include <stop_token>

#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"

namespace ls {

class ChromeBridgeRequesting {
 public:
  virtual ~ChromeBridgeRequesting() = default;
  // Blocking; throws ChromeBridgeProtocolError for transport, framing and protocol failures (or
  // whatever else a stand-in throws).
  virtual ChromeBridgeResponse send(const ChromeBridgeRequest& request) = 0;
  // The same, given up on when a stop is requested: then it throws whatever the cut-off transport
  // gives, and the caller, seeing the stop, reports a cancellation. A stand-in that cannot be
  // interrupted just sends.
  virtual ChromeBridgeResponse send(const ChromeBridgeRequest& request, std::stop_token /*stop*/) {
    return send(request);
  }
};

}  // namespace ls
