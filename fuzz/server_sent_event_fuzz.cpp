// Any bytes as an event stream: however the stream is cut into chunks (one piece, byte by byte,
// pieces of sizes taken from the input, empty pieces included), the same events come out in the
// same order, and the same last event at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "core/net/server_sent_event_parser.h"

namespace {

struct Outcome {
  std::vector<ls::ServerSentEvent> events;
  std::optional<ls::ServerSentEvent> last;
  bool operator==(const Outcome&) const = default;
};

// Cuts the stream into pieces whose sizes cycle through `sizes` (0 sends an empty piece).
Outcome parse(std::string_view stream, const std::vector<std::size_t>& sizes) {
  ls::ServerSentEventParser parser;
  Outcome out;
  std::size_t at = 0;
  for (std::size_t turn = 0; at < stream.size(); ++turn) {
    const std::size_t size = sizes[turn % sizes.size()];
    for (auto& event : parser.feed(stream.substr(at, size))) out.events.push_back(std::move(event));
    at += size;
  }
  out.last = parser.finish();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first bytes choose the piece sizes, the rest is the stream.
  const std::size_t sizeCount = size == 0 ? 0 : data[0] % 8;
  if (size < 1 + sizeCount) return 0;
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < sizeCount; ++i) sizes.push_back(data[1 + i] % 16);
  sizes.push_back(1);  // always progress
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1 + sizeCount, size - 1 - sizeCount);

  const Outcome whole = parse(stream, {stream.size() + 1});
  if (parse(stream, {1}) != whole) std::abort();
  if (parse(stream, sizes) != whole) std::abort();
  return 0;
}
