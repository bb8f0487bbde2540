#pragma once

// How deep and how large a page's element tree will be, read from its bytes without building it.
// An HTML5 parse checks the stack of open elements at every block start tag, so its time grows
// with elements times depth: a page of a few megabytes of nested elements takes minutes. This
// scan is linear and cheap next to a parse, so a page can be judged before anything parses it.
//
// The scan reads the bytes as the parser's tokenizer does wherever that decides what is markup:
// raw-text and script data (with its escaped and double-escaped states), comments (ending at
// "-->" or "--!>"), CDATA sections (only while a foreign element is current) and attribute
// values. Its depth follows the tree builder where that decides what stays open: void and
// self-closing foreign elements, end tags closing only what is in their scope and never past a
// special element, paragraphs, list items and cells closed by their next sibling, HTML breaking
// out of SVG and MathML, a select dropping what it cannot hold, and the adoption agency for
// misnested formatting elements. Where it simplifies, it keeps more open than the parser, so it
// may differ from the parsed tree's depth by a small factor, never by the page's size
// (fuzz/markup_shape_fuzz.cpp checks that). The count includes the formatting elements the tree
// builder makes again after a block closed them, which can make a small page hold millions of
// elements.

#include <cstddef>
#include <string_view>

namespace ls::html {

struct MarkupShape {
  // Start tags seen (each element the parser will make, give or take the ones it adds itself).
  std::size_t elements = 0;
  // The most elements open at once.
  std::size_t depth = 0;
  // A "select" element inside SVG or MathML. The system's HTML parser (gumbo 0.10.1) takes it
  // for the HTML element when a select in a table closes, empties its stack and aborts the
  // process: no page holding one may reach it.
  bool foreignSelect = false;
};

// Scans the whole input, or stops as soon as either count passes its cap (the counts then
// stand just past it).
MarkupShape measureMarkupShape(std::string_view html, std::size_t depthCap = static_cast<std::size_t>(-1),
                               std::size_t elementCap = static_cast<std::size_t>(-1));

}  // namespace ls::html
