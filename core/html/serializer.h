#pragma once

// HTML output, written the way jsoup writes with pretty printing off: no indentation or added
// line breaks, attribute values in double quotes, void elements without an end tag, attributes
// of jsoup's boolean list without a value when it is empty or repeats the name.
//
// Escaping: in text "&", "<", ">" and U+00A0 become "&amp;", "&lt;", "&gt;" and "&nbsp;"; in
// attribute values "&", "\"", U+00A0, and also "<" and ">" (as the current HTML serialisation
// rules do, so that a value can never close a raw-text element in a later parse). Children of
// the raw-text elements (script, style, xmp, iframe, noembed, noframes, plaintext) are written
// unescaped, unless they hold that element's end tag, which would end it early. Script and style
// data moved under any other element is escaped like text. Attribute names that could not be
// read back are repaired (disallowed characters become "_"), and comment text that would close
// the comment early is broken up.

#include <string>
#include <string_view>

namespace ls::html {

class Node;

void appendOuterHtml(const Node& node, std::string& out);
// The children of a container, serialised.
void appendInnerHtml(const Node& node, std::string& out);

void appendEscapedText(std::string_view text, std::string& out);
void appendEscapedAttributeValue(std::string_view value, std::string& out);

}  // namespace ls::html
