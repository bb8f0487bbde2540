/*
 * Splits Markdown text into lines and groups them into blocks in a single forward pass. The parse
 * loop tests the line at its index against one block kind after another; the first that fits
 * consumes its lines and moves the index past them. Small predicates on trimmed lines decide the
 * kind, and the paragraph is what remains when none fits. The order of the tests therefore
 * matters, and so does that each branch consumes at least one line.
 */
#include "app/ui/markdown_block_parser.h"

#include <algorithm>
#include <memory>

#include "core/text/markdown_fence.h"
#include "core/text/regex.h"
#include "core/text/text.h"

using namespace ls::text;

namespace ls {
namespace {

// A small line grammar, not CommonMark: every line is looked at a bounded number of times, there
// is no nesting, and inline syntax stays in the texts for the renderer.

std::vector<std::string> splitLines(std::string_view text) {
  // Text always gives at least one line: "" gives one empty line, and "a\n" gives "a" and "".
  const std::string joined = replacingOccurrences(text, "\r\n", "\n");
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = joined.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back(joined.substr(at));
      break;
    }
    lines.push_back(joined.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A prefix counts only when it ends on a character boundary: "- " followed by a combining mark
// is a different first-two-characters than "- ".
bool startsWithChars(std::string_view text, std::string_view prefix) {
  if (!startsWith(text, prefix)) return false;
  if (text.size() == prefix.size()) return true;
  // A cluster that runs past the prefix shows as a longer first cluster in a slightly longer
  // window; the window keeps the test cheap on long lines.
  const std::string_view window = text.substr(0, std::min(text.size(), prefix.size() + 64));
  return graphemePrefix(window, graphemeCount(prefix)).size() == prefix.size();
}

// "^(\d+[.)])\s" over a trimmed line, Unicode digits and white space; none when ICU refuses it.
const Regex* orderedItemPattern() {
  // Compiled on first use and kept for the life of the program. Group 1 covers the number with its
  // dot or bracket, which stripListMarker relies on.
  static const std::unique_ptr<Regex> pattern = []() -> std::unique_ptr<Regex> {
    try {
      return std::make_unique<Regex>(R"(^(\d+[.)])\s)");
    } catch (const RegexError&) {
      return nullptr;
    }
  }();
  return pattern.get();
}

// Without a compiled pattern no line is an ordered item, so numbered lines become paragraph text.
bool isOrderedItem(std::string_view trimmed) {
  const Regex* pattern = orderedItemPattern();
  return pattern != nullptr && pattern->search(trimmed);
}

bool isBulletItem(std::string_view trimmed) {
  return startsWithChars(trimmed, "- ") || startsWithChars(trimmed, "* ") || startsWithChars(trimmed, "+ ");
}

// Exactly three characters: "----" or "- - -" is no rule.
bool isRule(std::string_view trimmed) { return trimmed == "---" || trimmed == "***" || trimmed == "___"; }

std::optional<int> headingLevel(std::string_view trimmed) {
  std::size_t hashes = 0;
  while (hashes < trimmed.size() && trimmed[hashes] == '#') ++hashes;
  // "## A" gives 2; seven hashes, or hashes with nothing after them, are no heading.
  if (hashes < 1 || hashes > 6 || hashes >= trimmed.size()) return std::nullopt;
  if (!startsWithChars(trimmed.substr(hashes), " ")) return std::nullopt;
  return static_cast<int>(hashes);
}

// Drops one bar at each end, then cuts at the others: "| a | b |" gives "a" and "b", while "a||b"
// keeps an empty middle cell. The result has at least one cell, even for an empty line.
std::vector<std::string> splitTableRow(std::string_view line) {
  std::string t = trimSpaces(line);
  if (!t.empty() && t.front() == '|') t.erase(0, 1);
  if (!t.empty() && t.back() == '|') t.pop_back();
  std::vector<std::string> cells;
  std::size_t at = 0;
  while (true) {
    const std::size_t bar = t.find('|', at);
    cells.push_back(trimSpaces(std::string_view(t).substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return cells;
}

bool isTableRow(std::string_view line) {
  if (line.find('|') == std::string_view::npos) return false;
  const auto cells = splitTableRow(line);
  // A line of bars and blanks alone is no row, so it also ends a table's body.
  return std::any_of(cells.begin(), cells.end(), [](const std::string& cell) { return !cell.empty(); });
}

// Needs at least one bar and one dash. The number of columns is not compared with the header's.
bool isTableSeparator(std::string_view line) {
  const std::string t = trimSpaces(line);
  if (t.find('|') == std::string::npos || t.find('-') == std::string::npos) return false;
  return std::all_of(t.begin(), t.end(), [](char c) { return c == '-' || c == ':' || c == '|' || c == ' '; });
}

enum class ListMarker { bullet, ordered };

std::string stripListMarker(std::string_view trimmed, ListMarker marker) {
  // The caller has already matched a two-byte marker such as "- ".
  if (marker == ListMarker::bullet) return trimSpaces(trimmed.substr(2));
  const Regex* pattern = orderedItemPattern();
  const auto match = pattern ? pattern->find(trimmed) : std::nullopt;
  if (!match) return std::string(trimmed);
  // Cuts after group 1: in "12. Milk" it ends at 3, which leaves "Milk".
  return trimSpaces(trimmed.substr(match->groups[1].end));
}

// Fences open and close as renderers read them, so that one closed in the text is closed here.
bool endsParagraph(std::string_view line, std::string_view trimmed) {
  return trimmed.empty() || startsWithChars(trimmed, "#") || startsWithChars(trimmed, ">") ||
         MarkdownFence::opening(line) ||
         isRule(trimmed) || isBulletItem(trimmed) || isOrderedItem(trimmed);
}

MarkdownBlock block(MarkdownBlock::Kind kind) {
  MarkdownBlock made;
  made.kind = kind;
  return made;
}

}  // namespace

std::vector<MarkdownBlock> MarkdownBlockParser::parse(std::string_view markdown) {
  using Kind = MarkdownBlock::Kind;
  const auto lines = splitLines(markdown);
  const std::size_t n = lines.size();
  std::vector<MarkdownBlock> blocks;
  std::size_t i = 0;
  while (i < n) {
    const std::string t = trimSpaces(lines[i]);

    if (const auto fence = MarkdownFence::opening(lines[i])) {
      std::size_t j = i + 1;
      std::string code;
      bool first = true;
      // A fence that is never closed takes the rest of the text as code.
      while (j < n && !MarkdownFence::closes(lines[j], *fence)) {
        if (!first) code += '\n';
        code += lines[j++];
        first = false;
      }
      // Steps over the closing line, or stays at the end when there was none.
      i = j < n ? j + 1 : j;
      code = trimWhitespace(code);
      // A fence around nothing but white space makes no block.
      if (code.empty()) continue;
      MarkdownBlock made = block(Kind::codeBlock);
      made.text = std::move(code);
      blocks.push_back(std::move(made));
      continue;
    }
    if (t.empty()) {
      ++i;
      continue;
    }
    if (isRule(t)) {
      blocks.push_back(block(Kind::thematicBreak));
      ++i;
      continue;
    }
    if (auto level = headingLevel(t)) {
      MarkdownBlock made = block(Kind::heading);
      made.level = *level;
      // The level is also the number of hashes, so it serves as the offset of the title.
      made.text = trimSpaces(std::string_view(t).substr(static_cast<std::size_t>(*level)));
      blocks.push_back(std::move(made));
      ++i;
      continue;
    }
    if (startsWithChars(t, ">")) {
      MarkdownBlock made = block(Kind::blockquote);
      // The first pass repeats a test that has just succeeded, so at least one line is consumed.
      while (i < n) {
        const std::string q = trimSpaces(lines[i]);
        if (!startsWithChars(q, ">")) break;
        made.lines.push_back(trimSpaces(std::string_view(q).substr(1)));
        ++i;
      }
      blocks.push_back(std::move(made));
      continue;
    }
    // A row is a table header only with a separator right below it; otherwise it goes on to the
    // list and paragraph tests.
    if (isTableRow(lines[i]) && i + 1 < n && isTableSeparator(lines[i + 1])) {
      MarkdownBlock made = block(Kind::table);
      made.lines = splitTableRow(lines[i]);
      // Passes the header and the separator. Body rows keep their own cell counts, which may
      // differ from the header's.
      i += 2;
      while (i < n && isTableRow(lines[i])) made.rows.push_back(splitTableRow(lines[i++]));
      blocks.push_back(std::move(made));
      continue;
    }
    const bool bullet = isBulletItem(t);
    if (bullet || isOrderedItem(t)) {
      const ListMarker marker = bullet ? ListMarker::bullet : ListMarker::ordered;
      auto sameKind = [&](std::string_view line) { return bullet ? isBulletItem(line) : isOrderedItem(line); };
      MarkdownBlock made = block(bullet ? Kind::bulletList : Kind::orderedList);
      made.lines.push_back(stripListMarker(t, marker));
      std::size_t j = i + 1;
      while (j < n) {
        const std::string tj = trimSpaces(lines[j]);
        if (sameKind(tj)) {
          made.lines.push_back(stripListMarker(tj, marker));
          ++j;
        } else if (tj.empty() && j + 1 < n && sameKind(trimSpaces(lines[j + 1]))) {
          // One blank line between items of the same kind is skipped; two in a row end the list,
          // because the line after the first blank is no item.
          ++j;
        } else {
          // Other text, an indented continuation included, ends the list and is parsed as a block
          // of its own.
          break;
        }
      }
      i = j;
      blocks.push_back(std::move(made));
      continue;
    }

    MarkdownBlock made = block(Kind::paragraph);
    made.text = t;
    // The first line is taken without asking endsParagraph. "#tag" is no heading yet would end a
    // paragraph, so asking here would leave the index where it is and loop forever.
    ++i;
    while (i < n) {
      const std::string tj = trimSpaces(lines[i]);
      if (endsParagraph(lines[i], tj)) break;
      // Line breaks inside a paragraph become single spaces.
      made.text += ' ';
      made.text += tj;
      ++i;
    }
    blocks.push_back(std::move(made));
  }
  return blocks;
}

}  // namespace ls
