// The vector kernels of the bridge's string scanner and UTF-8 check must agree exactly with the
// scalar path: the same verdict, the same closing quote, the same fault at the same offset.
// The input is repeated up to a length taken from its first bytes, so that its patterns also fall
// across the 64-byte blocks, the padded tail and the 16 KB validation blocks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge-protocol/json_strings.h"
#include "bridge-protocol/utf8_validation.h"

namespace {

namespace js = ls::json_strings;
namespace utf8 = ls::utf8_validation;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Scan {
  bool faulted = false;
  std::size_t at = 0;  // the closing quote, or the fault's offset
  std::string_view what;
  bool escaped = false;
};

Scan scan(std::string_view text, std::size_t start, utf8::Kernel kernel) {
  Scan result;
  try {
    result.at = js::scanBody(text, start, result.escaped, kernel);
  } catch (const js::StringFault& fault) {
    result = {true, fault.offset, fault.what, false};
  }
  return result;
}

// Plain byte-by-byte decoding of a body that the scanner accepted.
std::string referenceUnescape(std::string_view body) {
  auto hex = [&](std::size_t at) { return static_cast<unsigned>(std::stoul(std::string(body.substr(at, 4)), nullptr, 16)); };
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out += body[i];
      continue;
    }
    char kind = body[++i];
    switch (kind) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        unsigned cp = hex(i + 1);
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (hex(i + 3) - 0xDC00);
          i += 6;
        }
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else if (cp < 0x800) {
          out += static_cast<char>(0xC0 | cp >> 6);
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          out += static_cast<char>(0xE0 | cp >> 12);
          out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          out += static_cast<char>(0xF0 | cp >> 18);
          out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
          out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        break;
      }
      default: out += kind;  // '"', '\\', '/'
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t length = (std::size_t{data[0]} | std::size_t{data[1]} << 8) % 40000;
  const std::size_t start = data[2] % 80;
  const std::string_view piece(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::string text(piece);
  while (!piece.empty() && text.size() < length) text.append(piece.substr(0, length - text.size()));

  const bool valid = utf8::firstInvalid(text) == std::string_view::npos;
  for (utf8::Kernel kernel : utf8::supportedKernels()) require(utf8::isValid(text, kernel) == valid);
  require(js::isValidUtf8(text) == valid);

  if (start > text.size()) return 0;
  const Scan scalar = scan(text, start, utf8::Kernel::scalar);
  for (utf8::Kernel kernel : utf8::supportedKernels()) {
    const Scan vector = scan(text, start, kernel);
    require(vector.faulted == scalar.faulted && vector.at == scalar.at && vector.what == scalar.what);
    require(scalar.faulted || vector.escaped == scalar.escaped);
  }
  if (scalar.faulted) return 0;

  const std::string_view body = std::string_view(text).substr(start, scalar.at - start);
  const std::string decoded = js::unescapeBody(text, start, scalar.at);
  require(decoded == referenceUnescape(body));
  require(scalar.escaped || decoded == body);
  // Escaped again and read back, it is the same text.
  std::string again;
  require(js::appendEscaped(again, decoded));
  again += '"';
  bool escaped = false;
  const std::size_t end = js::scanBody(again, 0, escaped);
  require(end == again.size() - 1);
  require(js::unescapeBody(again, 0, end) == decoded);
  return 0;
}
