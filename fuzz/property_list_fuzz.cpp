// Any bytes as a property list, as they stand and inside the plist envelope (so that mutations
// reach the values quickly): reading must not crash, overflow or read out of bounds. There is no
// writer, so there is no round trip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/channel/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)ls::PropertyList::parse(input);
  (void)ls::PropertyList::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" +
                                std::string(input) + "</plist>");
  return 0;
}
