/*
 * Converts pasted text of unknown form into HTML for the import. htmlForImport() tries the cases
 * in order: a marked clipboard fragment is cut out, text with an HTML tag goes through unchanged,
 * and the rest is parsed as Markdown. Markdown blocks become elements in html(), which sends their
 * text through inlineHtml(), where escaping comes before the inline patterns. Nothing is sanitised
 * here, so the result still needs that step.
 */
#include "app/services/paste_markup_converter.h"

#include <algorithm>
#include <memory>

#include "core/text/regex.h"
#include "core/text/text.h"

using namespace ls::text;

namespace ls::PasteMarkupConverter {
namespace {

// Lowering ASCII letters keeps every byte in its place, so an offset found in the lowered copy
// also fits the original text.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0) {
  std::string lowered = asciiLower(text);
  return lowered.find(asciiLower(needle), from);
}

// Goes once through the original text and never rescans what it put in. The search text must not
// be empty, or the position would stop advancing.
std::string replaceLiteral(std::string text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    std::size_t found = text.find(from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += to;
    at = found + from.size();
  }
  out.append(text, at, std::string::npos);
  return out;
}

std::string escapeCode(std::string text) {
  // The ampersand has to go first: "<" becomes "&lt;", which a later ampersand step would turn
  // into "&amp;lt;".
  text = replaceLiteral(std::move(text), "&", "&amp;");
  text = replaceLiteral(std::move(text), "<", "&lt;");
  text = replaceLiteral(std::move(text), ">", "&gt;");
  return replaceLiteral(std::move(text), "\"", "&quot;");
}

// A pattern that does not compile leaves its step out.
struct InlineRule {
  std::unique_ptr<Regex> regex;
  std::string replacement;
};

const std::vector<InlineRule>& inlineRules() {
  static const std::vector<InlineRule> rules = [] {
    // Order matters, since each rule works on the output of the one before. In "***a***" the
    // strong rule takes the inner pairs and leaves "*<strong>a</strong>*", whose single stars the
    // next rule can match; the other way round they would stay. The letter and digit guards around
    // "_" keep names such as snake_case_name whole, and a link needs an http or https address.
    const std::pair<const char*, const char*> table[] = {
        {"`([^`]+)`", "<code>$1</code>"},
        {R"(\*\*([^*]+)\*\*)", "<strong>$1</strong>"},
        {"__([^_]+)__", "<strong>$1</strong>"},
        {R"((?<!\*)\*([^*\n]+)\*(?!\*))", "<em>$1</em>"},
        {R"((?<![A-Za-z0-9_])_([^_\n]+)_(?![A-Za-z0-9_]))", "<em>$1</em>"},
        {R"(\[([^\]]+)\]\((https?://[^)\s]+)\))", "<a href=\"$2\">$1</a>"},
    };
    std::vector<InlineRule> built;
    for (const auto& [pattern, replacement] : table) {
      try {
        built.push_back({std::make_unique<Regex>(pattern), replacement});
      } catch (const RegexError&) {
      }
    }
    return built;
  }();
  return rules;
}

}  // namespace

std::optional<std::string> clipboardHtmlFragment(std::string_view text) {
  constexpr std::string_view start = "<!--StartFragment-->";
  constexpr std::string_view end = "<!--EndFragment-->";
  std::size_t from = findIgnoringCase(text, start);
  if (from == std::string::npos) return std::nullopt;
  from += start.size();
  // Searched from behind the start marker, so an end marker that stands earlier is ignored.
  std::size_t to = findIgnoringCase(text, end, from);
  if (to == std::string::npos) return std::nullopt;
  std::string fragment = trimWhitespace(text.substr(from, to - from));
  if (fragment.empty()) return std::nullopt;
  return fragment;
}

std::string inlineHtml(std::string_view markdown) {
  // Escaping precedes the rules because they add real tags, which it would otherwise turn into
  // visible text.
  std::string text = escapeCode(std::string(markdown));
  for (const auto& rule : inlineRules()) text = rule.regex->replaceAll(text, rule.replacement);
  return text;
}

std::string html(const MarkdownBlock& block) {
  using Kind = MarkdownBlock::Kind;
  auto join = [](const std::vector<std::string>& items, const char* open, const char* close) {
    std::string out;
    for (const auto& item : items) out += open + inlineHtml(item) + close;
    return out;
  };
  switch (block.kind) {
    case Kind::heading: {
      // Levels outside HTML's range are pulled in: 0 gives h1 and 9 gives h6.
      std::string n = std::to_string(std::clamp(block.level, 1, 6));
      return "<h" + n + ">" + inlineHtml(block.text) + "</h" + n + ">";
    }
    case Kind::paragraph:
      return "<p>" + inlineHtml(block.text) + "</p>";
    case Kind::blockquote: {
      std::string out = "<blockquote><p>";
      for (std::size_t i = 0; i < block.lines.size(); ++i) {
        if (i) out += "<br>";
        out += inlineHtml(block.lines[i]);
      }
      return out + "</p></blockquote>";
    }
    case Kind::bulletList:
      return "<ul>" + join(block.lines, "<li>", "</li>") + "</ul>";
    case Kind::orderedList:
      return "<ol>" + join(block.lines, "<li>", "</li>") + "</ol>";
    case Kind::codeBlock:
      // Escaped only, without the inline rules, so "**" in code stays as typed.
      return "<pre><code>" + escapeCode(block.text) + "</code></pre>";
    case Kind::table: {
      // For a table, lines holds the header cells and rows the body.
      std::string out = "<table><tr>" + join(block.lines, "<th>", "</th>") + "</tr>";
      for (const auto& row : block.rows) out += "<tr>" + join(row, "<td>", "</td>") + "</tr>";
      return out + "</table>";
    }
    case Kind::thematicBreak:
      return "<hr>";
  }
  return {};
}

std::string markdownToHtml(std::string_view markdown) {
  std::string out;
  bool first = true;
  for (const auto& block : MarkdownBlockParser::parse(markdown)) {
    if (!first) out += "\n";
    out += html(block);
    first = false;
  }
  return out;
}

std::string htmlForImport(std::string_view pasted) {
  static const Regex tagOpening(R"(<[A-Za-z][A-Za-z0-9-]*(\s|>|/))");
  std::string text = trimWhitespace(pasted);
  if (text.empty()) return {};
  if (auto fragment = clipboardHtmlFragment(text)) text = std::move(*fragment);
  // One tag anywhere is enough, so Markdown with a single "<br>" in it is returned as HTML and its
  // Markdown marks are not converted.
  if (tagOpening.search(text)) return text;
  return markdownToHtml(text);
}

}  // namespace ls::PasteMarkupConverter
