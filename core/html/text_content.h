#pragma once

// Plain text out of the tree, with jsoup's whitespace normalisation (see Element::text).

#include <span>
#include <string>
#include <string_view>

namespace ls::html {

class Element;

// Every run of space, tab, LF, FF, CR and U+00A0 becomes one space; nothing is trimmed.
std::string normaliseWhitespace(std::string_view text);
// Removes white space and line breaks at both ends: ASCII controls and space, U+0085 and the
// Unicode space separators (U+00A0 included).
std::string_view trimWhitespace(std::string_view text);

std::string elementText(const Element& element);
std::string elementOwnText(const Element& element);
std::string elementWholeText(const Element& element);
// The texts of the elements joined by one space, skipping the separator while nothing has
// been written yet (jsoup's text of a selection).
std::string joinedText(std::span<Element* const> elements);

}  // namespace ls::html
