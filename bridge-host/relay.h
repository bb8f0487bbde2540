#pragma once

// Serves one app connection: each request frame goes to the extension on the host's standard
// output, the extension's answer comes back on standard input and goes to the app. Connections
// may be served side by side, each on its thread: the extension still gets one request at a
// time, and a client that sends nothing holds no one else up.

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "bridge-protocol/bridge_uuid.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"

namespace ls {

// The host's ends of the extension's streams, kept from one connection to the next.
struct ExtensionStreams {
  ExtensionStreams() = default;
  ExtensionStreams(int input, int output) : input(input), output(output) {}

  int input = 0;   // frames from the extension
  int output = 1;  // frames to the extension

  // The requests last handed to the extension. An answer carrying one of their ids while a later
  // request waits is a repeated or late answer: it is skipped, so the next answer read is again
  // the one for the waiting request.
  static constexpr std::size_t rememberedRequests = 32;
  std::deque<BridgeUuid> forwarded;
  // Held from writing a request to the extension until its answer has been read; copies share it.
  std::shared_ptr<std::mutex> turn = std::make_shared<std::mutex>();
};

// How long a connection may wait before its next request starts (an app writes its request as
// soon as it has connected); it is then closed quietly. And how long a read or write of one
// frame may stall.
inline constexpr std::chrono::seconds kClientIdleLimit{10};
inline constexpr std::chrono::seconds kClientStallLimit{30};

// Standard input ended (the browser has gone), or stopped at a place from which no later frame can
// be found (a header over the limit leaves it inside a body that is never read): the host has to
// end, and the browser starts a fresh one. Its description is the framing error's.
class ExtensionStreamLost : public ChromeBridgeProtocolError {
 public:
  explicit ExtensionStreamLost(const ChromeBridgeProtocolError& cause) : ChromeBridgeProtocolError(cause) {}
};

// Keeps the memory of large frames for the next ones instead of handing it back to the system
// after each: otherwise every buffer of a captured page of many megabytes (the frame read, the page
// text, the frame written) starts on fresh pages again, which costs more than all the copying.
void keepFrameMemoryBetweenFrames();

// Returns when the app closes the connection (between frames or inside one) or leaves it idle for
// kClientIdleLimit; throws ExtensionStreamLost when standard input can no longer be read, and any
// other failure as it came (a frame stalled past kClientStallLimit fails as ioFailed). Does not
// close the client's descriptor.
void handleClient(int client, ExtensionStreams& extension);

}  // namespace ls
