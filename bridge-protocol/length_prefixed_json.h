#pragma once

// One bridge message as one frame: a 4-byte payload length in host byte order, then the JSON
// payload. The same frame travels on the host's standard streams and on the app's socket.
// Every operation either returns or throws ChromeBridgeProtocolError.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bridge-protocol/chrome_bridge_versioned_message.h"

namespace ls::LengthPrefixedJSON {

inline constexpr std::size_t headerBytes = 4;

// Blocking reads until count bytes have arrived; endOfStream when the peer closes first, retried on
// EINTR, ioFailed on any other failure.
std::string readExactly(std::int64_t count, int descriptor);
// Blocking writes until every byte is out, retried on EINTR, ioFailed on any failure. On a socket
// a vanished peer gives EPIPE, never SIGPIPE; other descriptors rely on the process ignoring it.
void writeAll(std::string_view bytes, int descriptor);

namespace detail {
void checkVersion(std::int64_t version);
// Fills in the header of a frame whose payload follows the 4 reserved bytes; throws
// payloadTooLarge when the payload is over the limit or past 32 bits.
void sealFrame(std::string& frame, std::int64_t maximumPayloadBytes);
// The payload of one complete frame, after the length checks.
std::string_view framePayload(std::string_view frame, std::int64_t maximumPayloadBytes);
// A payload as read from a descriptor, in a buffer that the reads fill without zeroing it first.
class Payload {
 public:
  Payload(std::unique_ptr<char[]> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};
// Reads one frame's payload from the descriptor; the body is not read (nor a buffer made for it)
// when the header announces more than the limit.
Payload readPayload(int descriptor, std::int64_t maximumPayloadBytes);
}  // namespace detail

template <ChromeBridgeVersionedMessage M>
std::string encode(const M& message, std::int64_t maximumPayloadBytes) {
  detail::checkVersion(message.protocolVersion);
  std::string frame(headerBytes, '\0');
  message.appendJson(frame);
  detail::sealFrame(frame, maximumPayloadBytes);
  return frame;
}

template <ChromeBridgeVersionedMessage M>
M decode(std::string_view frame, std::int64_t maximumPayloadBytes) {
  M message = M::fromJson(detail::framePayload(frame, maximumPayloadBytes));
  detail::checkVersion(message.protocolVersion);
  return message;
}

template <ChromeBridgeVersionedMessage M>
M read(int descriptor, std::int64_t maximumPayloadBytes) {
  detail::Payload payload = detail::readPayload(descriptor, maximumPayloadBytes);
  M message = M::fromJson(payload.view());
  detail::checkVersion(message.protocolVersion);
  return message;
}

// Every failure is thrown before a single byte is written.
template <ChromeBridgeVersionedMessage M>
void write(const M& message, int descriptor, std::int64_t maximumPayloadBytes) {
  std::string frame = encode(message, maximumPayloadBytes);
  writeAll(frame, descriptor);
}

}  // namespace ls::LengthPrefixedJSON
