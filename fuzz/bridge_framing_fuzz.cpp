// Length-prefixed frames as they arrive on the host's standard input or the app's socket: any
// bytes give messages or ChromeBridgeProtocolError, each read leaves the stream where the framing
// promises (a whole frame consumed, or only the header of one over the limit, or everything at
// the end), no buffer is made larger than the limit allows, and every message read is written
// and read back unchanged. The first input byte picks the limit and the message type.
#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_ready.h"
#include "bridge-protocol/chrome_bridge_relayed_response.h"
#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"
#include "bridge-protocol/length_prefixed_json.h"

namespace {

namespace lpj = ls::LengthPrefixedJSON;
using Error = ls::ChromeBridgeProtocolError;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// No single allocation while reading may exceed this: the limit plus room for the decoded message.
std::size_t allocationCap = SIZE_MAX;

void onMalloc(const volatile void*, std::size_t size) {
  if (size > allocationCap) __builtin_trap();
}
void onFree(const volatile void*) {}

// A descriptor holding the bytes, whose offset tells how much a read consumed.
class Stream {
 public:
  explicit Stream(std::string_view bytes) : fd_(::memfd_create("frames", MFD_CLOEXEC)) {
    require(fd_ >= 0);
    require(::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~Stream() { ::close(fd_); }
  int fd() const { return fd_; }
  std::size_t offset() const { return static_cast<std::size_t>(::lseek(fd_, 0, SEEK_CUR)); }

 private:
  int fd_;
};

std::uint32_t lengthAt(std::string_view bytes, std::size_t at) {
  std::uint32_t length = 0;
  std::memcpy(&length, bytes.data() + at, 4);
  return length;
}

template <class M>
void readAll(std::string_view bytes, std::int64_t limit) {
  // The frame as a whole, in memory.
  try {
    M message = lpj::decode<M>(bytes, limit);
    require(bytes.size() >= 4 && bytes.size() == 4 + std::size_t{lengthAt(bytes, 0)});
    (void)message;
  } catch (const Error&) {
  }

  Stream stream(bytes);
  for (;;) {
    const std::size_t before = stream.offset();
    const std::size_t left = bytes.size() - before;
    std::optional<M> message;
    allocationCap = static_cast<std::size_t>(limit) + 4096 + 64 * bytes.size();
    try {
      message = lpj::read<M>(stream.fd(), limit);
    } catch (const Error& e) {
      allocationCap = SIZE_MAX;
      const std::size_t consumed = stream.offset() - before;
      if (e.is<Error::EndOfStream>()) {
        require(stream.offset() == bytes.size());
        require(left < 4 || left < 4 + std::size_t{lengthAt(bytes, before)});
        return;
      }
      require(left >= 4);
      const std::uint32_t length = lengthAt(bytes, before);
      if (e.is<Error::PayloadTooLarge>()) {
        require(length > limit && consumed == 4);
        return;  // the stream cannot be followed past this
      }
      require(e.is<Error::InvalidJSON>() || e.is<Error::UnsupportedVersion>());
      require(consumed == 4 + std::size_t{length});
      continue;
    }
    allocationCap = SIZE_MAX;
    const std::uint32_t length = lengthAt(bytes, before);
    require(length <= limit && stream.offset() - before == 4 + std::size_t{length});
    require(message->protocolVersion == ls::ChromeBridgeProtocol::currentVersion);

    // Written and read back, it is the same message.
    const std::string frame = lpj::encode(*message, ls::ChromeBridgeProtocol::localSocketMaximumBytes);
    Stream written("");
    lpj::write(*message, written.fd(), ls::ChromeBridgeProtocol::localSocketMaximumBytes);
    require(written.offset() == frame.size());
    ::lseek(written.fd(), 0, SEEK_SET);
    require(lpj::read<M>(written.fd(), ls::ChromeBridgeProtocol::localSocketMaximumBytes) == *message);
    require(lpj::decode<M>(frame, ls::ChromeBridgeProtocol::localSocketMaximumBytes) == *message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int64_t limit = std::int64_t{data[0] >> 2} * 64;  // 0 to 4032 bytes
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] & 3) {
    case 0: readAll<ls::ChromeBridgeRequest>(bytes, limit); break;
    case 1: readAll<ls::ChromeBridgeResponse>(bytes, limit); break;
    case 2: readAll<ls::ChromeBridgeRelayedResponse>(bytes, limit); break;
    default: readAll<ls::ChromeBridgeReady>(bytes, limit); break;
  }
  return 0;
}
