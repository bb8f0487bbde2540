#pragma once

// Finding a query in a text the way a reader expects: letter case ignored, canonically
// equivalent spellings (a precomposed "é" and "e" with a combining accent) equal, no accent or
// width folding, no locale. A match starts and ends on user-perceived character boundaries, and
// the window around it is counted in those characters.

#include <cstddef>
#include <optional>
#include <string_view>

namespace ls {

struct CaselessTextSearch {
  // Byte offsets into the searched text.
  struct Window {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // The first occurrence of the query (trimmed of white space and line breaks) in the text;
  // nothing for a blank query or no match. The text must be valid UTF-8.
  static std::optional<Window> firstMatch(std::string_view query, std::string_view text);
  // The range widened by up to `radius` characters on each side, within the text.
  static Window widened(std::string_view text, Window range, int radius);
  static std::optional<Window> firstMatchWindow(std::string_view query, std::string_view text, int radius);
};

}  // namespace ls
