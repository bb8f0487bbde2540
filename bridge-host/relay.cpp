#include "bridge-host/relay.h"

#include <cstdlib>  // defines __GLIBC__ where it applies
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <optional>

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

void keepFrameMemoryBetweenFrames() {
#if defined(__GLIBC__)
  // Blocks up to the largest size the allocator allows come from the heap, and the heap is not
  // trimmed below a few such frames.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

void handleClient(int client, ExtensionStreams extension) {
  const ChromeBridgeHostSession session;
  while (auto request = nextRequest(client)) {
    // The answer is checked and re-encoded in full, its page text passed on in escaped form.
    auto response = session.forward(*request, [&](const ChromeBridgeRequest& forwarded) {
      LengthPrefixedJSON::write(forwarded, extension.output, ChromeBridgeProtocol::nativeHostToChromeMaximumBytes);
      return LengthPrefixedJSON::read<ChromeBridgeRelayedResponse>(extension.input,
                                                                   ChromeBridgeProtocol::chromeToNativeHostMaximumBytes);
    });
    LengthPrefixedJSON::write(response, client, ChromeBridgeProtocol::localSocketMaximumBytes);
  }
}

}  // namespace ls
