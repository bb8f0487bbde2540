/*
 * Carries frames between memory and a descriptor, and does the work that the header's templates
 * share. Going out, the payload is appended behind four reserved bytes, sealFrame writes the
 * length into them, and writeAll sends the finished frame. Coming in, readPayload takes the
 * header, holds the announced length against the limit and then reads the body, while framePayload
 * makes its checks on a frame already in memory.
 */
#include "bridge-protocol/length_prefixed_json.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"

namespace ls::LengthPrefixedJSON {
namespace {

// Fills the buffer from the descriptor: endOfStream when it ends first, EINTR retried.
void readInto(char* buffer, std::size_t count, int descriptor) {
  // One read may deliver fewer bytes than asked for, so the loop goes on from where the last one
  // stopped. A count of 0 never touches the descriptor, so an empty payload ends with its header.
  std::size_t filled = 0;
  while (filled < count) {
    ssize_t n = ::read(descriptor, buffer + filled, count - filled);
    if (n > 0) {
      filled += static_cast<std::size_t>(n);
    } else if (n == 0) {
      throw ChromeBridgeProtocolError::endOfStream();
    } else if (errno != EINTR) {
      throw ChromeBridgeProtocolError::ioFailed(errno);
    }
  }
}

std::uint32_t lengthOf(std::string_view header) {
  std::uint32_t length = 0;
  // Copied rather than read through a cast pointer, because the header may sit at any alignment.
  // The caller must supply at least 4 bytes.
  std::memcpy(&length, header.data(), sizeof length);
  return length;
}

}  // namespace

namespace detail {

void checkVersion(std::int64_t version) { ChromeBridgeProtocol::validate(version); }

void sealFrame(std::string& frame, std::int64_t maximumPayloadBytes) {
  // The 4 reserved bytes must already be there, since the subtraction is unsigned: a frame of 10
  // bytes has a payload of 6.
  auto payload = static_cast<std::int64_t>(frame.size() - headerBytes);
  if (payload > maximumPayloadBytes || payload > std::int64_t{std::numeric_limits<std::uint32_t>::max()})
    throw ChromeBridgeProtocolError::payloadTooLarge(maximumPayloadBytes, payload);
  auto length = static_cast<std::uint32_t>(payload);
  std::memcpy(frame.data(), &length, sizeof length);
}

std::string_view framePayload(std::string_view frame, std::int64_t maximumPayloadBytes) {
  if (frame.size() < headerBytes)
    throw ChromeBridgeProtocolError::invalidFrameLength(headerBytes, static_cast<std::int64_t>(frame.size()));
  // Held in 64 bits, so adding the header size below cannot wrap. The match must be exact: a
  // length of 10 needs a frame of 14 bytes, and trailing bytes are refused as well as missing
  // ones.
  std::int64_t length = lengthOf(frame);
  if (length > maximumPayloadBytes) throw ChromeBridgeProtocolError::payloadTooLarge(maximumPayloadBytes, length);
  if (static_cast<std::int64_t>(frame.size()) != length + static_cast<std::int64_t>(headerBytes))
    throw ChromeBridgeProtocolError::invalidFrameLength(length + headerBytes, static_cast<std::int64_t>(frame.size()));
  return frame.substr(headerBytes);
}

Payload readPayload(int descriptor, std::int64_t maximumPayloadBytes) {
  char header[headerBytes];
  readInto(header, headerBytes, descriptor);
  std::int64_t length = lengthOf(std::string_view(header, headerBytes));
  if (length > maximumPayloadBytes) throw ChromeBridgeProtocolError::payloadTooLarge(maximumPayloadBytes, length);
  auto size = static_cast<std::size_t>(length);
  auto bytes = std::make_unique_for_overwrite<char[]>(size);
  readInto(bytes.get(), size, descriptor);
  return Payload(std::move(bytes), size);
}

}  // namespace detail

std::string readExactly(std::int64_t count, int descriptor) {
  if (count <= 0) return {};
  std::string buffer(static_cast<std::size_t>(count), '\0');
  readInto(buffer.data(), buffer.size(), descriptor);
  return buffer;
}

void writeAll(std::string_view bytes, int descriptor) {
#ifdef MSG_NOSIGNAL
  bool socket = true;  // until the descriptor says otherwise
#else
  bool socket = false;
#endif
  std::size_t written = 0;
  while (written < bytes.size()) {
    const char* from = bytes.data() + written;
    std::size_t remaining = bytes.size() - written;
    ssize_t n;
#ifdef MSG_NOSIGNAL
    if (socket) {
      // ENOTSOCK means nothing was sent, so the same bytes go out again through write, which then
      // serves for the rest of the call.
      n = ::send(descriptor, from, remaining, MSG_NOSIGNAL);
      if (n < 0 && errno == ENOTSOCK) {
        socket = false;
        continue;
      }
    } else {
      n = ::write(descriptor, from, remaining);
    }
#else
    n = ::write(descriptor, from, remaining);
#endif
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ChromeBridgeProtocolError::ioFailed(errno);
    }
    // A blocking descriptor never takes nothing; were it to, looping would spin for ever.
    if (n == 0) throw ChromeBridgeProtocolError::ioFailed(EIO);
    written += static_cast<std::size_t>(n);
  }
  (void)socket;
}

}  // namespace ls::LengthPrefixedJSON
