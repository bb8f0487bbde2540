#pragma once

// Markdown text as a list of blocks, in document order. Texts are raw inline Markdown; list items
// come without their markers. Never fails: anything that is no other block is paragraph text.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ls {

struct MarkdownBlock {
  enum class Kind { heading, paragraph, blockquote, bulletList, orderedList, codeBlock, table, thematicBreak };
  Kind kind = Kind::paragraph;
  int level = 0;                                  // heading
  std::string text;                               // heading and paragraph inline text, code
  std::vector<std::string> lines;                 // blockquote lines, list items, table header
  std::vector<std::vector<std::string>> rows;     // table rows

  friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

namespace MarkdownBlockParser {
std::vector<MarkdownBlock> parse(std::string_view markdown);
}  // namespace MarkdownBlockParser

}  // namespace ls
