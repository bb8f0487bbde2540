// Any bytes through the HTML to Markdown conversion: it must come back with valid UTF-8 text,
// trimmed at both ends, without a crash, whatever the nesting. HTML that yields no document body
// (a frameset first) comes back as it was given, so that case is only checked for not crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cleaning/html_to_markdown.h"
#include "core/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string markdown = ls::HtmlToMarkdown::convert(input);
  if (markdown == input) return 0;
  if (!ls::text::isValidUtf8(markdown)) std::abort();
  if (ls::text::trimWhitespace(markdown) != markdown) std::abort();
  return 0;
}
