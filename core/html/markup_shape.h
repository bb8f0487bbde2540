#pragma once

// How deep and how large a page's element tree will be, read from its bytes without building it.
// An HTML5 parse checks the stack of open elements at every block start tag, so its time grows
// with elements times depth: a page of a few megabytes of nested elements takes minutes. This
// scan is linear and cheap next to a parse, so a page can be judged before anything parses it.
//
// The depth follows the tree builder's commonest rules (void elements, raw-text elements, end
// tags closing what they match, a paragraph closed by a block, list items and table cells closed
// by their next sibling, self-closing tags in SVG and MathML) and ignores the rest; it may differ
// from the parsed tree's depth by a small factor, never by the page's size. The count includes
// the formatting elements the tree builder makes again after a block closed them, which can make
// a small page hold millions of elements.

#include <cstddef>
#include <string_view>

namespace ls::html {

struct MarkupShape {
  // Start tags seen (each element the parser will make, give or take the ones it adds itself).
  std::size_t elements = 0;
  // The most elements open at once.
  std::size_t depth = 0;
};

// Scans the whole input, or stops as soon as either count passes its cap (the counts then
// stand just past it).
MarkupShape measureMarkupShape(std::string_view html, std::size_t depthCap = static_cast<std::size_t>(-1),
                               std::size_t elementCap = static_cast<std::size_t>(-1));

}  // namespace ls::html
