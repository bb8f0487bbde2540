/*
 * Writes plain text, code and link addresses as Markdown source, and judges whether an address
 * could run script. The functions are pure and share no state; appendEscaped adds to the caller's
 * string, the others return new values. Whole texts go through escapedText, which first unifies
 * line endings, then cuts lines and hands each to appendEscaped. Code goes through codeSpan or
 * fenceFor, both sized by the longest backtick run. The address check is separate from
 * destination(), which rewrites an address but refuses none, so a caller has to ask for the check
 * itself.
 */
#include "core/text/markdown_text.h"

#include <algorithm>
#include <cstddef>

#include <unicode/uchar.h>

#include "core/text/utf8.h"

namespace ls::MarkdownText {
namespace {

// The four ranges take in "$", "+", "<", "=", "^", "|" and the like, which Unicode classes as
// symbols, not punctuation.
bool isAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "&" starting what a reader would decode: a numeric reference or a name, then ";".
bool opensEntity(std::string_view text, std::size_t at) {
  // Names are not looked up, so "&foo;" counts as well as "&amp;". The length caps work through
  // the final test: after eight digits a ninth stands where ";" must be, and the result is false.
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    while (i < text.size() && i - digits < 8 && (hex ? isHexDigit(text[i]) : isDigit(text[i]))) ++i;
    return i > digits && i < text.size() && text[i] == ';';
  }
  const std::size_t name = i;
  while (i < text.size() && i - name < 32 && isAsciiAlnum(text[i])) ++i;
  return i > name && i < text.size() && text[i] == ';';
}

Flank flankBefore(std::string_view text, std::size_t at) {
  // The edge of the text counts as whitespace, so an "_" at either end is escaped by
  // appendEscaped.
  if (at == 0) return Flank::whitespace;
  return flankOf(text::detail::prevScalar(text, at));
}

Flank flankAfter(std::string_view text, std::size_t at) {
  if (at >= text.size()) return Flank::whitespace;
  return flankOf(text::detail::nextScalar(text, at));
}

std::size_t longestBacktickRun(std::string_view code) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : code) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// What a browser makes of the address's start: leading blanks and controls gone, tabs and line
// breaks dropped, lower case; enough of it to read a scheme.
std::string schemeProbe(std::string_view address) {
  std::string probe;
  for (const char c : address) {
    // The cast matters: where char is signed, bytes from 0x80 up would be negative and pass for
    // blanks.
    if (probe.empty() && static_cast<unsigned char>(c) <= 0x20) continue;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    probe.push_back(asciiLower(c));
    // The longest prefix compared with the probe, "data:image/jpeg", has 15 characters. A cap
    // below that would make JPEG and WebP images count as dangerous.
    if (probe.size() >= 16) break;
  }
  return probe;
}

}  // namespace

std::string withLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    // Skips the LF of a CR LF pair, so "a\r\n\rb" gives two line feeds, not three.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

Flank flankOf(char32_t c) {
  // ASCII is settled before ICU is asked: u_charType reports a tab as a control and "+" as a
  // symbol, and both would end up as Flank::other.
  if (c < 0x80) {
    const char ascii = static_cast<char>(c);
    if (ascii == ' ' || (ascii >= '\t' && ascii <= '\r')) return Flank::whitespace;
    return isAsciiPunct(ascii) ? Flank::punctuation : Flank::other;
  }
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_SPACE_SEPARATOR:
      return Flank::whitespace;
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
      return Flank::punctuation;
    default:
      return Flank::other;
  }
}

bool isDangerousAddress(std::string_view address, bool image) {
  const std::string probe = schemeProbe(address);
  if (probe.starts_with("javascript:") || probe.starts_with("vbscript:")) return true;
  if (!probe.starts_with("data:")) return false;
  if (!image) return true;
  // Only these raster types pass; another data: image, such as "data:image/svg+xml", falls through
  // to true.
  for (std::string_view raster : {"data:image/png", "data:image/gif", "data:image/jpeg", "data:image/webp"})
    if (probe.starts_with(raster)) return false;
  return true;
}

bool isDangerousDestination(std::string_view destination, bool image) {
  // A scheme must end before the first "/", "?" or "#", so an "&" in a query does no harm:
  // "page?a=1&b=2" has the head "page". In "java&#115;cript:x" the head stops at "java&", and the
  // "&" alone is enough to reject it.
  const std::size_t schemeEnd = std::min(destination.find_first_of("/?#"), destination.size());
  const std::string_view head = destination.substr(0, schemeEnd);
  if (head.find_first_of("&\\") != std::string_view::npos) return true;
  return isDangerousAddress(destination, image);
}

std::string destination(std::string_view address) {
  // A browser drops blanks and controls at both ends of an address.
  while (!address.empty() && static_cast<unsigned char>(address.front()) <= 0x20) address.remove_prefix(1);
  while (!address.empty() && static_cast<unsigned char>(address.back()) <= 0x20) address.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(address.size());
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      cleaned.push_back('%');
      cleaned.push_back(kHex[byte >> 4]);
      cleaned.push_back(kHex[byte & 0xF]);
      continue;
    }
    cleaned.push_back(c);
  }
  // An empty address needs "<>" to be written at all, and a space would end a bare destination.
  // This is decided on the cleaned text, after tabs and line breaks are gone.
  const bool pointy = cleaned.empty() || cleaned.find_first_of(" <>") != std::string::npos;
  std::string out;
  out.reserve(cleaned.size() + 8);
  if (pointy) out.push_back('<');
  for (std::size_t i = 0; i < cleaned.size(); ++i) {
    const char c = cleaned[i];
    // Readers decode entities in an address before its escapes, so an escape cannot keep one.
    if (c == '&' && opensEntity(cleaned, i)) {
      // "&copy;" becomes "%26copy;", while the "&" in "a=1&b=2" starts no entity and stays.
      out += "%26";
      continue;
    }
    // Each form escapes only what could end or unbalance it: angle brackets inside "<...>",
    // parentheses when bare. The backslash is escaped in both, or it would act on the character
    // after it.
    const bool escape = c == '\\' || (pointy ? (c == '<' || c == '>') : (c == '(' || c == ')'));
    if (escape) out.push_back('\\');
    out.push_back(c);
  }
  if (pointy) out.push_back('>');
  return out;
}

std::string codeSpan(std::string_view code) {
  std::string content(code);
  std::replace(content.begin(), content.end(), '\n', ' ');
  std::replace(content.begin(), content.end(), '\r', ' ');
  // With no content, the two delimiters would merge into one run of backticks and open a span
  // instead.
  if (content.empty()) return {};
  const std::string fence(longestBacktickRun(content) + 1, '`');
  const bool allSpaces = content.find_first_not_of(' ') == std::string::npos;
  // Readers strip one space from each end when both ends have one and the content is not all
  // spaces. Padding gives them a space to strip: a lone backtick is written as "`` ` ``", and " x
  // " keeps its own spaces.
  const bool pad = content.front() == '`' || content.back() == '`' ||
                   (!allSpaces && content.front() == ' ' && content.back() == ' ');
  std::string out = fence;
  if (pad) out.push_back(' ');
  out += content;
  if (pad) out.push_back(' ');
  out += fence;
  return out;
}

// Code whose longest run is three gets a fence of four; code without backticks gets three.
std::string fenceFor(std::string_view code) { return std::string(std::max<std::size_t>(3, longestBacktickRun(code) + 1), '`'); }

void appendEscaped(std::string& out, std::string_view text, bool atLineStart) {
  // Index of the one character that needs escaping only because of its place at the line start;
  // npos matches no index.
  std::size_t markerAt = std::string_view::npos;
  if (atLineStart && !text.empty()) {
    const char first = text.front();
    // "*", "~" and "`" can also open a block but are missing here because the switch below escapes
    // them everywhere.
    if (first == '#' || first == '>' || first == '+' || first == '-' || first == '=') {
      markerAt = 0;
    } else if (isDigit(first)) {
      std::size_t end = 0;
      while (end < text.size() && isDigit(text[end])) ++end;
      // The delimiter is escaped, not the digit, since a backslash before a digit would show. "12.
      // x" gives index 2 and becomes "12\. x"; "2024" has no delimiter and stays.
      if (end < text.size() && (text[end] == '.' || text[end] == ')')) markerAt = end;
    }
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    bool escape = i == markerAt;
    switch (c) {
      case '\\':
      case '`':
      case '*':
      case '[':
      case ']':
      case '<':
      case '~':
        escape = true;
        break;
      case '_':
        // "snake_case" stays as it is. In "a__b" each underscore has the other, which is
        // punctuation, as a neighbour, so both are escaped.
        escape = escape || flankBefore(text, i) != Flank::other || flankAfter(text, i + 1) != Flank::other;
        break;
      case '&':
        escape = escape || opensEntity(text, i);
        break;
      case '!':
        escape = escape || i + 1 == text.size();  // a link may follow: "![" would make it an image
        break;
      default:
        break;
    }
    if (escape) out.push_back('\\');
    out.push_back(c);
  }
}

std::string escapedText(std::string_view text) {
  const std::string lines = withLineFeeds(text);
  std::string out;
  out.reserve(lines.size() + lines.size() / 8);
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = lines.find('\n', from);
    std::string_view line = std::string_view(lines).substr(from, end == std::string::npos ? end : end - from);
    const std::size_t indent = line.find_first_not_of(" \t");
    // A line of blanks only becomes empty. Blanks go first so that appendEscaped sees a marker
    // such as "#" as the first character.
    line.remove_prefix(indent == std::string_view::npos ? line.size() : indent);
    appendEscaped(out, line, true);
    // Leaving before the line feed is added keeps the ending as it was: "a" gains none, and "a\n"
    // keeps one through a last, empty pass.
    if (end == std::string::npos) break;
    out.push_back('\n');
    from = end + 1;
  }
  return out;
}

}  // namespace ls::MarkdownText
