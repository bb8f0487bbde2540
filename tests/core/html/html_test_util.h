/*
 * Small helpers for HTML tests: naming elements compactly, parsing a body fragment and checking
 * the byte structure of UTF-8.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/html/document.h"
#include "core/html/element.h"

namespace ls::html::testing {

// "id" of each element, or its tag name when it has none, joined with ",".
inline std::string describe(const std::vector<Element*>& elements) {
  std::string out;
  for (const Element* e : elements) {
    if (!out.empty()) out.push_back(',');
    out.append(e->hasAttr("id") ? e->attr("id") : e->tagName());
  }
  return out;
}

inline std::unique_ptr<Document> fragment(std::string_view html) { return Document::parseBodyFragment(html); }

inline bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xE8 >> 4 is 0xE, so 3 bytes. A stray continuation
    // byte such as 0x80 fits no case and gives 0.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // Checked before the inner loop, so s[i + k] stays inside the view.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace ls::html::testing
