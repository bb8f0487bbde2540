#include "bridge-host/relay.h"

#include <cstdlib>  // defines __GLIBC__ where it applies
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "bridge-protocol/chrome_bridge_host_session.h"
#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/length_prefixed_json.h"

namespace ls {
namespace {

// Whether the client starts a frame (or closes) within the idle limit.
bool nextFrameStarts(int client) {
  pollfd entry{client, POLLIN, 0};
  const int waitMs = static_cast<int>(std::chrono::milliseconds(kClientIdleLimit).count());
  for (;;) {
    const int ready = ::poll(&entry, 1, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

// Every read or write on the connection gives up once it has stalled that long.
void limitStalls(int client) {
  timeval limit{static_cast<time_t>(kClientStallLimit.count()), 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// The next request, or nothing when the app has closed the connection or left it idle.
std::optional<ChromeBridgeRequest> nextRequest(int client) {
  if (!nextFrameStarts(client)) return std::nullopt;
  try {
    return LengthPrefixedJSON::read<ChromeBridgeRequest>(client, ChromeBridgeProtocol::localSocketMaximumBytes);
  } catch (const ChromeBridgeProtocolError& e) {
    if (e.is<ChromeBridgeProtocolError::EndOfStream>()) return std::nullopt;
    throw;
  }
}

void remember(ExtensionStreams& extension, const BridgeUuid& id) {
  extension.forwarded.push_back(id);
  if (extension.forwarded.size() > ExtensionStreams::rememberedRequests) extension.forwarded.pop_front();
}

ChromeBridgeRelayedResponse readAnswer(int input) {
  try {
    return LengthPrefixedJSON::read<ChromeBridgeRelayedResponse>(input, ChromeBridgeProtocol::chromeToNativeHostMaximumBytes);
  } catch (const ChromeBridgeProtocolError& e) {
    if (e.is<ChromeBridgeProtocolError::PayloadTooLarge>() || e.is<ChromeBridgeProtocolError::EndOfStream>()) {
      throw ExtensionStreamLost(e);
    }
    throw;
  }
}

// The extension's answer to the request just written. Answers to earlier requests are passed over;
// one for a request the host never sent is returned for the caller to refuse, so that a wrong
// answer fails its client instead of leaving it waiting for ever.
ChromeBridgeRelayedResponse answerTo(const ChromeBridgeRequest& request, const ExtensionStreams& extension) {
  const auto& sent = extension.forwarded;
  for (;;) {
    ChromeBridgeRelayedResponse response = readAnswer(extension.input);
    if (response.requestId == request.requestId || std::find(sent.begin(), sent.end(), response.requestId) == sent.end())
      return response;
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

void handleClient(int client, ExtensionStreams& extension) {
  const ChromeBridgeHostSession session;
  limitStalls(client);
  while (auto request = nextRequest(client)) {
    // The answer is checked and re-encoded in full, its page text passed on in escaped form.
    auto response = session.forward(*request, [&](const ChromeBridgeRequest& forwarded) {
      const std::lock_guard turn(*extension.turn);
      LengthPrefixedJSON::write(forwarded, extension.output, ChromeBridgeProtocol::nativeHostToChromeMaximumBytes);
      remember(extension, forwarded.requestId);
      return answerTo(forwarded, extension);
    });
    LengthPrefixedJSON::write(response, client, ChromeBridgeProtocol::localSocketMaximumBytes);
  }
}

}  // namespace ls
