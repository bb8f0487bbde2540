/*
 * Turns an answer's Markdown into display blocks whose text is escaped and carries only the tags
 * written here. The block parser splits the answer, blocks() maps each parsed block to a display
 * kind, and all but code and rules pass through inlineStyled(). That enters render(), which scans
 * left to right and calls itself through wrapSpan() and link() for nested text. Both helpers
 * advance the position and append output only when they succeed, so a failed match leaves the
 * character for the next rule or for plain escaping.
 */
#include "app/ai/ask_ai_answer_markdown.h"

#include "app/library/external_link_policy.h"
#include "app/reader/markdown_block_parser.h"

namespace ls {

namespace {

// The span from `from` up to the closing marker, or npos.
std::size_t closing(std::string_view text, std::size_t from, std::string_view marker) {
  if (from >= text.size()) return std::string_view::npos;
  const auto end = text.find(marker, from);
  return end == from ? std::string_view::npos : end;  // an empty span is literal text
}

// Declared ahead because wrapSpan() and link() call it and it calls them.
std::string render(std::string_view text, int depth);

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// An emphasis opens on a marker followed by a non-blank and closes on one preceded by a
// non-blank, so "2 * 3 * 4" stays arithmetic.
bool wrapSpan(std::string_view text, std::size_t& i, std::string_view marker, std::string_view tag, int depth,
              std::string& out) {
  if (text.compare(i, marker.size(), marker) != 0) return false;
  const std::size_t inner = i + marker.size();
  if (inner >= text.size() || isSpace(text[inner])) return false;
  // A marker after a blank cannot close, so the search goes on behind it: in "*a * b*" the star at
  // 3 is passed over and the one at 6 closes, giving an italic "a * b".
  auto end = closing(text, inner, marker);
  while (end != std::string_view::npos && isSpace(text[end - 1])) end = closing(text, end + 1, marker);
  if (end == std::string_view::npos) return false;
  out += "<" + std::string(tag) + ">" + render(text.substr(i + marker.size(), end - i - marker.size()), depth + 1) +
         "</" + std::string(tag) + ">";
  i = end + marker.size();
  return true;
}

bool link(std::string_view text, std::size_t& i, int depth, std::string& out) {
  if (text[i] != '[') return false;
  const auto labelEnd = text.find("](", i + 1);
  if (labelEnd == std::string_view::npos) return false;
  // The address ends at the parenthesis that balances its opening one.
  std::size_t urlEnd = std::string_view::npos;
  // Counts only parentheses nested inside the address. In "[a](x(1))" the inner pair takes it to 1
  // and back to 0, so the last parenthesis ends the address "x(1)".
  int open = 0;
  for (std::size_t k = labelEnd + 2; k < text.size(); ++k) {
    if (text[k] == '(') ++open;
    if (text[k] == ')' && open-- == 0) {
      urlEnd = k;
      break;
    }
  }
  if (urlEnd == std::string_view::npos) return false;
  const auto label = text.substr(i + 1, labelEnd - i - 1);
  const auto target = text.substr(labelEnd + 2, urlEnd - labelEnd - 2);
  const auto url = ExternalLinkPolicy::openableUrl(target);
  if (url)
    out += "<a href=\"" + AskAiAnswerMarkdown::escaped(*url) + "\">" + render(label, depth + 1) + "</a>";
  else
    out += render(label, depth + 1);  // another scheme keeps its words, never its address
  i = urlEnd + 1;
  return true;
}

std::string render(std::string_view text, int depth) {
  // Bounds the recursion on deeply nested markers; text below this depth keeps its markers as
  // literal characters.
  if (depth > 8) return AskAiAnswerMarkdown::escaped(text);
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Code is escaped but not rendered, so markers inside the ticks stay visible. An unclosed or
    // empty pair falls through and the tick is printed.
    if (c == '`') {
      const auto end = closing(text, i + 1, "`");
      if (end != std::string_view::npos) {
        out += AskAiAnswerMarkdown::escaped(text.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
    }
    if (c == '*' && (wrapSpan(text, i, "**", "b", depth, out) || wrapSpan(text, i, "*", "i", depth, out))) continue;
    // Only the doubled underscore and tilde are markers, so a name like snake_case comes out
    // unchanged.
    if (c == '_' && wrapSpan(text, i, "__", "b", depth, out)) continue;
    if (c == '~' && wrapSpan(text, i, "~~", "s", depth, out)) continue;
    if (c == '[' && link(text, i, depth, out)) continue;
    // Going byte by byte keeps UTF-8 intact: markers and escaped characters are ASCII, and those
    // bytes do not occur inside a multibyte character.
    out += AskAiAnswerMarkdown::escaped(text.substr(i, 1));
    ++i;
  }
  return out;
}

// Numbers come from the position in the list, so an ordered list is shown from 1 whatever its
// source began with.
std::string joinedLines(const std::vector<std::string>& lines, const std::string& prefix, bool numbered) {
  std::string out;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) out += "<br>";
    out += numbered ? std::to_string(n + 1) + ". " : prefix;
    out += AskAiAnswerMarkdown::inlineStyled(lines[n]);
  }
  return out;
}

}  // namespace

// Apply it once per text: a second pass would turn "&lt;" into "&amp;lt;" and show the entity
// itself.
std::string AskAiAnswerMarkdown::escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string AskAiAnswerMarkdown::inlineStyled(std::string_view text) { return render(text, 0); }

std::vector<AskAiAnswerBlock> AskAiAnswerMarkdown::blocks(std::string_view markdown) {
  using Kind = AskAiAnswerBlock::Kind;
  std::vector<AskAiAnswerBlock> out;
  for (const auto& block : MarkdownBlockParser::parse(markdown)) {
    switch (block.kind) {
      case MarkdownBlock::Kind::heading:
        out.push_back({Kind::heading, block.level, inlineStyled(block.text)});
        break;
      case MarkdownBlock::Kind::paragraph: {
        // A line break inside a paragraph stays one.
        std::string styled;
        std::size_t start = 0;
        // The comparison includes the end, so text after the last newline is handled even when
        // empty: "a\nb" gives "a<br>b" and "a\n" gives "a<br>". The min turns a missing newline
        // into the end of the text.
        while (start <= block.text.size()) {
          const auto end = std::min(block.text.find('\n', start), block.text.size());
          if (start > 0) styled += "<br>";
          styled += inlineStyled(std::string_view(block.text).substr(start, end - start));
          start = end + 1;
        }
        out.push_back({Kind::paragraph, 0, styled});
        break;
      }
      case MarkdownBlock::Kind::blockquote:
        out.push_back({Kind::quote, 0, joinedLines(block.lines, "", false)});
        break;
      case MarkdownBlock::Kind::bulletList:
        out.push_back({Kind::list, 0, joinedLines(block.lines, "•  ", false)});
        break;
      case MarkdownBlock::Kind::orderedList:
        out.push_back({Kind::list, 0, joinedLines(block.lines, "", true)});
        break;
      case MarkdownBlock::Kind::codeBlock:
        out.push_back({Kind::code, 0, block.text});  // shown as plain text
        break;
      // There is no table kind for display, so a table becomes one paragraph: the header cells in
      // bold, then a line per row with a bar between cells.
      case MarkdownBlock::Kind::table: {
        std::vector<std::string> rows;
        auto row = [](const std::vector<std::string>& cells) {
          std::string line;
          for (std::size_t n = 0; n < cells.size(); ++n) line += (n ? " │ " : "") + cells[n];
          return line;
        };
        std::string styled = "<b>" + inlineStyled(row(block.lines)) + "</b>";
        for (const auto& cells : block.rows) styled += "<br>" + inlineStyled(row(cells));
        out.push_back({Kind::paragraph, 0, styled});
        break;
      }
      case MarkdownBlock::Kind::thematicBreak:
        out.push_back({Kind::rule, 0, {}});
        break;
    }
  }
  return out;
}

std::string AskAiAnswerMarkdown::kindName(AskAiAnswerBlock::Kind kind) {
  switch (kind) {
    case AskAiAnswerBlock::Kind::heading: return "heading";
    case AskAiAnswerBlock::Kind::paragraph: return "paragraph";
    case AskAiAnswerBlock::Kind::quote: return "quote";
    case AskAiAnswerBlock::Kind::list: return "list";
    case AskAiAnswerBlock::Kind::code: return "code";
    case AskAiAnswerBlock::Kind::rule: return "rule";
  }
  // Reached only by a value outside the enumerators; it matches the default kind of a block.
  return "paragraph";
}

}  // namespace ls
