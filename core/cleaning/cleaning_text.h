#pragma once

// Small text helpers shared by the cleaning rules.

#include <string>
#include <string_view>

#include "core/text/text.h"

namespace ls::cleaning {

inline bool isAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Unicode lower case, with a fast path for the ASCII texts that names and URLs nearly always are.
inline std::string lowercased(std::string_view text) {
  return isAscii(text) ? text::asciiLower(text) : text::toLower(text);
}

inline bool startsWithAsciiNoCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

// User-perceived characters, without asking ICU when every byte is one character.
inline std::size_t characterCount(std::string_view text) {
  // CR LF is one character, so only ASCII without CR counts by bytes.
  return (isAscii(text) && text.find('\r') == std::string_view::npos) ? text.size() : text::graphemeCount(text);
}

}  // namespace ls::cleaning
