#pragma once

// The hot loops of the bridge JSON codec: finding, unescaping and escaping string bodies 64 bytes
// at a time, with masks of the bytes that matter and few data-dependent branches. Internal to
// this library.

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge-protocol/utf8_validation.h"

namespace ls::json_strings {

// A fault inside a string body, at a byte offset from the start of the scanned text.
struct StringFault {
  std::size_t offset;
  const char* what;
};

// Scans a string body that starts at text[start] (just after the opening quote) and returns the
// offset of the closing quote, having checked all of it: control characters, UTF-8, and every
// escape (surrogate escapes in pairs). `escaped` tells whether any escape occurs. Throws
// StringFault. With a vector kernel, UTF-8 is checked apart from the walk, 16 KB at a time, and a
// body with anything wrong is walked again the scalar way, so that every kernel reports the same
// fault at the same offset.
std::size_t scanBody(std::string_view text, std::size_t start, bool& escaped,
                     utf8_validation::Kernel kernel = utf8_validation::fastestKernel());

// Decodes the escapes of the body text[start, stop), already checked by scanBody (a body it did
// not check still gives StringFault, never a wrong result).
std::string unescapeBody(std::string_view text, std::size_t start, std::size_t stop);

// Appends the escaped value (without quotes); false, with `out` as it was, when the value is not
// valid UTF-8.
bool appendEscaped(std::string& out, std::string_view value);

bool isValidUtf8(std::string_view bytes);

}  // namespace ls::json_strings
