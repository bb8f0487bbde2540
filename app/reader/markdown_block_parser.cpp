/*
 * Splits Markdown into a flat list of blocks in one pass over its lines. Each line is tried
 * against the block kinds in a fixed order, and the first match consumes as many lines as belong
 * to it. Lines that match nothing gather in a pending paragraph, which is flushed before another
 * block is added so that the blocks keep the order of the text. Inline markup is left in the text
 * as it stands.
 */
#include "app/reader/markdown_block_parser.h"

#include "core/text/regex.h"
#include "core/text/text.h"

using namespace ls::text;

namespace ls {
namespace {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // The `<=` lets a final line break yield one last empty line: "a\n" gives "a" and "". Empty
  // input gives a single empty line.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    // Drops the carriage return of CRLF text, so that code lines, which are kept untrimmed, do not
    // carry it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

bool isTableLine(const std::string& line) {
  std::string t = trimWhitespace(line);
  return t.size() >= 2 && t.front() == '|';
}

std::vector<std::string> tableCells(const std::string& line) {
  std::string t = trimWhitespace(line);
  // The outer bars are removed first, or they would add an empty cell at each end. "| a | b |"
  // gives "a" and "b"; an empty cell between two bars is kept.
  if (!t.empty() && t.front() == '|') t.erase(0, 1);
  if (!t.empty() && t.back() == '|') t.pop_back();
  std::vector<std::string> cells;
  std::size_t at = 0;
  while (true) {
    std::size_t bar = t.find('|', at);
    cells.push_back(trimWhitespace(t.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return cells;
}

bool isTableSeparator(const std::string& line) {
  // Asks for two dashes or more in each column, with optional colons. The outer bars are optional,
  // so a plain "---" matches too; `parse` therefore asks only when the line above is a table line.
  static const Regex separator(R"(^\s*\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*$)");
  return separator.matches(line);
}

}  // namespace

std::vector<MarkdownBlock> MarkdownBlockParser::parse(std::string_view markdown) {
  static const Regex heading(R"(^\s{0,3}(#{1,})\s+(.*?)\s*#*\s*$)");
  // The back-reference demands the same character three times or more, so "* * *" is a break and
  // "*-*" is not.
  static const Regex thematic(R"(^\s{0,3}([-*_])(\s*\1){2,}\s*$)");
  static const Regex bullet(R"(^\s{0,3}[-*+]\s+(.*)$)");
  static const Regex ordered(R"(^\s{0,3}\d{1,9}[.)]\s+(.*)$)");
  static const Regex quote(R"(^\s{0,3}>\s?(.*)$)");
  static const Regex fence(R"(^\s{0,3}(```|~~~).*$)");

  auto lines = splitLines(markdown);
  std::vector<MarkdownBlock> blocks;
  std::vector<std::string> paragraph;
  auto flushParagraph = [&] {
    if (paragraph.empty()) return;
    MarkdownBlock block;
    block.kind = MarkdownBlock::Kind::paragraph;
    for (std::size_t i = 0; i < paragraph.size(); ++i) {
      if (i) block.text += "\n";
      block.text += trimWhitespace(paragraph[i]);
    }
    blocks.push_back(std::move(block));
    paragraph.clear();
  };

  // The loop header does not advance `i`; each branch has to move it on or the loop would not end.
  for (std::size_t i = 0; i < lines.size();) {
    const std::string& line = lines[i];
    if (isBlank(line)) {
      flushParagraph();
      ++i;
      continue;
    }
    // Fences are tested before the other kinds so that a "#" or "-" inside code is not taken for a
    // block. Only a line that begins with the same marker closes the block, so "```" inside "~~~"
    // stays code. Whatever follows the opening marker is dropped.
    if (auto m = fence.find(line)) {
      flushParagraph();
      std::string marker(m->group(1));
      MarkdownBlock block;
      block.kind = MarkdownBlock::Kind::codeBlock;
      std::size_t j = i + 1;
      std::vector<std::string> code;
      while (j < lines.size() && trimWhitespace(lines[j]).rfind(marker, 0) != 0) code.push_back(lines[j++]);
      for (std::size_t k = 0; k < code.size(); ++k) {
        if (k) block.text += "\n";
        block.text += code[k];
      }
      blocks.push_back(std::move(block));
      // An unclosed fence runs to the end of the text, where there is no closing line to step
      // over.
      i = j < lines.size() ? j + 1 : j;
      continue;
    }
    // The pattern takes the whole run of "#", so seven of them fail the limit and the line goes on
    // to the later tests. "## Title ##" gives level 2 and "Title".
    if (auto m = heading.find(line); m && m->group(1).size() <= 6) {
      flushParagraph();
      MarkdownBlock block;
      block.kind = MarkdownBlock::Kind::heading;
      block.level = static_cast<int>(m->group(1).size());
      block.text = std::string(m->group(2));
      blocks.push_back(std::move(block));
      ++i;
      continue;
    }
    // Has to come before the lists, because "* * *" also matches the bullet pattern.
    if (thematic.matches(line)) {
      flushParagraph();
      MarkdownBlock rule;
      rule.kind = MarkdownBlock::Kind::thematicBreak;
      blocks.push_back(std::move(rule));
      ++i;
      continue;
    }
    if (isTableLine(line) && i + 1 < lines.size() && isTableSeparator(lines[i + 1])) {
      flushParagraph();
      MarkdownBlock block;
      block.kind = MarkdownBlock::Kind::table;
      block.lines = tableCells(line);
      // Skips the header and the separator. Rows keep the cells they have, so a row can be shorter
      // or longer than the header.
      std::size_t j = i + 2;
      while (j < lines.size() && isTableLine(lines[j])) block.rows.push_back(tableCells(lines[j++]));
      blocks.push_back(std::move(block));
      i = j;
      continue;
    }
    if (quote.find(line)) {
      flushParagraph();
      MarkdownBlock block;
      block.kind = MarkdownBlock::Kind::blockquote;
      while (i < lines.size()) {
        // The first pass matches the line just tested, so `i` always advances. A line without ">"
        // ends the quote.
        auto q = quote.find(lines[i]);
        if (!q) break;
        block.lines.emplace_back(q->group(1));
        ++i;
      }
      blocks.push_back(std::move(block));
      continue;
    }
    const Regex* list = bullet.find(line) ? &bullet : (ordered.find(line) ? &ordered : nullptr);
    if (list) {
      flushParagraph();
      MarkdownBlock block;
      block.kind = list == &bullet ? MarkdownBlock::Kind::bulletList : MarkdownBlock::Kind::orderedList;
      while (i < lines.size()) {
        // Only the pattern that opened the list continues it, so "- a" followed by "1. b" gives
        // two lists. The written numbers are not kept.
        auto item = list->find(lines[i]);
        if (!item) break;
        block.lines.emplace_back(trimWhitespace(item->group(1)));
        ++i;
      }
      blocks.push_back(std::move(block));
      continue;
    }
    paragraph.push_back(line);
    ++i;
  }
  // A paragraph that reaches the end of the text has no later line to flush it.
  flushParagraph();
  return blocks;
}

}  // namespace ls
