#pragma once

// Element and attribute name classes shared by the text extraction, the serialiser and the
// builder. Names are compared in lower case, as the tree stores them.

#include <string>
#include <string_view>

namespace ls::html {

// Elements at whose start the normalised text inserts a space: jsoup's block tags.
bool isBlockTag(std::string_view name);
// Elements written without an end tag when they have no children.
bool isVoidTag(std::string_view name);
// Elements whose text children are written unescaped (the HTML raw-text elements).
bool isRawTextTag(std::string_view name);
// Elements whose text the normalised text keeps verbatim: pre, plaintext, title, textarea.
bool isPreserveWhitespaceTag(std::string_view name);
// Elements whose text content the parser keeps as data rather than text: script, style.
bool isDataTag(std::string_view name);
// Attributes written without a value when it is empty or repeats the name (jsoup's list).
bool isBooleanAttribute(std::string_view name);

namespace detail {

inline char asciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
std::string asciiLower(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
// Whether a tag name can be written and read back: not empty, no white space or control
// characters, none of / > < " ' =.
bool isWritableTagName(std::string_view name);
// Java's String.trim: drops code units up to U+0020 at both ends.
std::string_view trimControlAndSpace(std::string_view text);

}  // namespace detail
}  // namespace ls::html
