// Feeds come from any server: no input may crash the parser or its date reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "import/feeds/feed_date.h"
#include "import/feeds/feed_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (const ls::FeedItem& item : ls::FeedParser::parseBytes(input)) {
    if (item.url.empty() || item.title.empty()) __builtin_trap();
  }
  ls::FeedParser::parse(input);
  if (size < 256) ls::parseFeedDate(input, "UTC");
  return 0;
}
