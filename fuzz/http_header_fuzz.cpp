// Any bytes as the header lines of one or more responses, handed over a line at a time as libcurl
// does: fields keep no surrounding blanks or line ends, names hold no colon, and a status line
// starts the fields afresh, so only lines after the last one can give fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/net/curl_http_client.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool trimmedText(std::string_view text) {
  return text.empty() || (!isBlank(text.front()) && !isBlank(text.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<ls::HttpHeaders::Field> fields;
  std::size_t linesSinceStatus = 0;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end == std::string_view::npos ? input.size() : end + 1);
    input.remove_prefix(line.size());
    ls::takeResponseHeaderLine(fields, line);
    linesSinceStatus = line.starts_with("HTTP/") ? 0 : linesSinceStatus + 1;
  }
  if (fields.size() > linesSinceStatus) std::abort();
  for (const auto& [name, value] : fields) {
    if (!trimmedText(name) || !trimmedText(value)) std::abort();
    if (name.find(':') != std::string_view::npos) std::abort();
    if (name.find('\n') != std::string_view::npos || value.find('\n') != std::string_view::npos) std::abort();
  }
  return 0;
}
