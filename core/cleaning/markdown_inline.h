#pragma once

// The inline half of the HTML to Markdown conversion: a run of sibling nodes as the Markdown of
// one paragraph, heading or list item. Internal to core/cleaning.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ls::html {
class Node;
}

namespace ls::HtmlToMarkdown::detail {

// What an element name means to the conversion. Names arrive lower-cased from the DOM.
enum class Kind : std::uint8_t {
  Heading,
  Blockquote,
  UnorderedList,
  OrderedList,
  ListItem,
  Pre,
  Rule,
  Figure,
  Image,
  Container,  // paragraphs, sections and table parts: blocks when they hold blocks, else text
  LineBreak,
  Strong,
  Emphasis,
  Code,
  Anchor,
  Other,
};

Kind kindOf(std::string_view name);

struct InlineRun {
  const html::Node* first = nullptr;
  // The sibling after the run, or null for the rest of them.
  const html::Node* stop = nullptr;
  // Lists among these siblings are left out: a list item's own lists are rendered below it.
  bool skippingLists = false;
  // Whether the run's first line begins a block, where a "#", ">" or "1." would act as a marker.
  bool atBlockStart = true;
  // Whether one line break already ends the block (as in a heading), not only a blank line.
  bool lineBreakEndsBlock = false;
};

// Text escaped where it would act as Markdown; line breaks as "\n"; strong, emphasis, links,
// images and code, each written so that a CommonMark reader reads it back (emphasis that no
// placement can open and close is left out, its text kept). Trimmed at both ends.
std::string inlineMarkdown(const InlineRun& run);

// Trims white space and line breaks in the platform's sense at both ends, in place.
void trimWhitespaceInPlace(std::string& s);

}  // namespace ls::HtmlToMarkdown::detail
