#pragma once

// UTF-8 decoding shared by the text sources. Internal to core/text: other modules use text.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/utf8.h>

#include "core/text/text.h"

namespace ls::text::detail {

inline const std::uint8_t* bytes(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The scalar at `i`, advancing `i`; each maximal ill-formed subpart reads as one U+FFFD, the
// same repair Swift and ICU make.
inline char32_t nextScalar(std::string_view text, std::size_t& i) {
  const std::uint8_t* s = bytes(text);
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  std::int64_t at = static_cast<std::int64_t>(i);
  UChar32 c;
  U8_NEXT_OR_FFFD(s, at, length, c);
  i = static_cast<std::size_t>(at);
  return static_cast<char32_t>(c);
}

// The scalar ending at `i`, moving `i` back to its start. Meant for valid text; in invalid text a
// byte that ends no well-formed sequence reads as U+FFFD on its own.
inline char32_t prevScalar(std::string_view text, std::size_t& i) {
  const std::uint8_t* s = bytes(text);
  std::size_t start = i - 1;
  while (start > 0 && i - start < 4 && U8_IS_TRAIL(s[start])) --start;
  std::size_t end = start;
  const char32_t c = nextScalar(text, end);
  if (end != i) {
    --i;
    return 0xFFFD;
  }
  i = start;
  return c;
}

inline void appendScalar(std::string& out, char32_t c) {
  char buffer[4];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(c));
  out.append(buffer, static_cast<std::size_t>(length));
}

// Length of the longest prefix that is valid UTF-8.
std::size_t validPrefixLength(std::string_view text);

// `text` when it is valid UTF-8, else its repaired copy kept in `storage`.
std::string_view validView(std::string_view text, std::string& storage);

}  // namespace ls::text::detail
