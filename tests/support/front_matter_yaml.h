/*
 * Turns the head of a vault note into a map from key to null, string or list. The parser copies
 * the note into lines and walks them once, handing each value to a reader chosen by its first
 * character. The readers share one cursor, passed by reference as `at`: each starts on the value's
 * first character and leaves it just past what it consumed, so that a check of the rest of the
 * line can follow. Line numbers travel along only for the error messages.
 */
#pragma once

// A strict reader of the YAML our vault notes open with: a block mapping of unique keys whose
// values are plain, single- or double-quoted scalars (every escape of YAML 1.2), flow sequences
// of such scalars on one line, or block sequences. Anything outside that subset, and anything
// YAML itself refuses (an unknown escape, a character that is not printable, a tab for
// indentation, an unclosed quote, a plain scalar holding ": " or starting with an indicator, a
// repeated key), throws FrontMatterError naming the line. Test-only.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ls::test {

// Also thrown by the lookup of a key that holds no scalar, where the message has no line number.
struct FrontMatterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A key without a value is null (monostate).
using FrontMatterValue = std::variant<std::monostate, std::string, std::vector<std::string>>;
using FrontMatter = std::map<std::string, FrontMatterValue>;

namespace front_matter_detail {

[[noreturn]] inline void fail(std::size_t line, const std::string& what) {
  throw FrontMatterError("front matter line " + std::to_string(line) + ": " + what);
}

// Encodes the code point in one to four bytes: 0x85 becomes C2 85, and 0x2028 becomes E2 80 A8.
inline void appendUtf8(std::string& out, std::uint32_t c, std::size_t line) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) fail(line, "escape names no character");
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One scalar of well-formed UTF-8 at `at`, advancing it.
inline std::uint32_t nextChar(std::string_view text, std::size_t& at, std::size_t line) {
  // Plain char may be signed, and a negative lead byte would break the shifts and comparisons
  // below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The count of leading one bits gives the length; 0 marks a stray continuation byte or a lead of
  // 0xF8 and above.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) fail(line, "text is not UTF-8");
  // The mask keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) fail(line, "text is not UTF-8");
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // Indexed by length, this refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two
  // bytes must reach.
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) fail(line, "text is not UTF-8");
  at += length;
  return c;
}

// YAML's c-printable, without the line breaks (a line holds none).
inline bool printable(std::uint32_t c) {
  // Tab is the one C0 control let through; DEL, the C1 controls except 0x85, and the byte order
  // mark are refused.
  return c == 0x9 || (c >= 0x20 && c <= 0x7E) || c == 0x85 || (c >= 0xA0 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The loop has no step of its own because nextChar advances `at`.
inline void requirePrintable(std::string_view text, std::size_t line) {
  for (std::size_t at = 0; at < text.size();)
    if (!printable(nextChar(text, at, line))) fail(line, "a character that is not printable");
}

// Takes at most eight digits, which fill the 32 bits exactly; more would push the first ones out.
inline std::uint32_t hexValue(std::string_view digits, std::size_t line) {
  std::uint32_t value = 0;
  for (char d : digits) {
    value <<= 4;
    if (d >= '0' && d <= '9') value |= static_cast<std::uint32_t>(d - '0');
    else if (d >= 'a' && d <= 'f') value |= static_cast<std::uint32_t>(d - 'a' + 10);
    else if (d >= 'A' && d <= 'F') value |= static_cast<std::uint32_t>(d - 'A' + 10);
    else fail(line, "bad hex escape");
  }
  return value;
}

// A double-quoted scalar starting at text[at] == '"'; `at` ends after the closing quote.
inline std::string doubleQuoted(std::string_view text, std::size_t& at, std::size_t line) {
  std::string out;
  ++at;
  while (true) {
    if (at >= text.size()) fail(line, "unclosed double quote");
    const char c = text[at];
    if (c == '"') {
      ++at;
      return out;
    }
    if (c != '\\') {
      // The source bytes are copied as they stand once the character has passed; only escapes are
      // encoded anew.
      const std::size_t start = at;
      if (!printable(nextChar(text, at, line))) fail(line, "a character that is not printable");
      out.append(text.substr(start, at - start));
      continue;
    }
    if (++at >= text.size()) fail(line, "escape at the end of the line");
    // Steps past the escape letter too, so any hex digits start at `at`.
    const char e = text[at++];
    std::size_t hexDigits = 0;
    switch (e) {
      case '0': out += '\0'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': case '\t': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case 'e': out += '\x1B'; break;
      case ' ': out += ' '; break;
      case '"': out += '"'; break;
      case '/': out += '/'; break;
      case '\\': out += '\\'; break;
      case 'N': appendUtf8(out, 0x85, line); break;
      case '_': appendUtf8(out, 0xA0, line); break;
      case 'L': appendUtf8(out, 0x2028, line); break;
      case 'P': appendUtf8(out, 0x2029, line); break;
      case 'x': hexDigits = 2; break;
      case 'u': hexDigits = 4; break;
      case 'U': hexDigits = 8; break;
      default: fail(line, std::string("unknown escape \\") + e);
    }
    if (hexDigits > 0) {
      // Checked first because substr would quietly return fewer digits. For \x41 two digits give
      // 0x41, an A.
      if (at + hexDigits > text.size()) fail(line, "short hex escape");
      appendUtf8(out, hexValue(text.substr(at, hexDigits), line), line);
      at += hexDigits;
    }
  }
}

// A single-quoted scalar starting at text[at] == '\''; '' stands for one quote.
inline std::string singleQuoted(std::string_view text, std::size_t& at, std::size_t line) {
  std::string out;
  ++at;
  while (true) {
    if (at >= text.size()) fail(line, "unclosed single quote");
    if (text[at] == '\'') {
      // A doubled quote is tested before a closing one, so 'it''s' reads as it's. A backslash has
      // no special meaning here.
      if (at + 1 < text.size() && text[at + 1] == '\'') {
        out += '\'';
        at += 2;
        continue;
      }
      ++at;
      requirePrintable(out, line);
      return out;
    }
    out += text[at++];
  }
}

inline bool isSpace(char c) { return c == ' ' || c == '\t'; }

inline std::size_t skipSpaces(std::string_view text, std::size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

// What may follow a value: nothing, or a comment after white space.
inline void requireEnd(std::string_view text, std::size_t at, std::size_t line) {
  // A '#' right behind the value is no comment: "a"#b is refused, "a" #b passes.
  const std::size_t next = skipSpaces(text, at);
  if (next == text.size()) return;
  if (text[next] == '#' && next > at) return;
  fail(line, "unexpected text after a value: " + std::string(text.substr(next)));
}

// A plain scalar: up to a comment (or, in a flow sequence, a ',' or ']'), trailing blanks dropped.
inline std::string plain(std::string_view text, std::size_t& at, std::size_t line, bool inFlow) {
  static constexpr std::string_view kIndicators = "-?:,[]{}#&*!|>'\"%@`";
  const std::size_t start = at;
  const char first = text[at];
  // The end of the text counts as white space, so a lone - is refused like "- 5", while -5 is a
  // valid start.
  const bool spaceAfter = at + 1 >= text.size() || isSpace(text[at + 1]) || (inFlow && text[at + 1] == ',');
  if (kIndicators.find(first) != std::string_view::npos &&
      !((first == '-' || first == '?' || first == ':') && !spaceAfter))
    fail(line, std::string("a plain scalar cannot start with ") + first);
  // `end` stays just past the last non-blank character while `at` runs ahead.
  std::size_t end = at;
  while (at < text.size()) {
    const char c = text[at];
    // Only a '#' after white space opens a comment, so a#b stays whole.
    if (c == '#' && at > start && isSpace(text[at - 1])) break;
    if (c == ':' && (at + 1 == text.size() || isSpace(text[at + 1]) || (inFlow && std::string_view(",[]{}").find(text[at + 1]) != std::string_view::npos)))
      fail(line, "': ' inside a plain scalar");
    if (inFlow && std::string_view(",[]{}").find(c) != std::string_view::npos) break;
    ++at;
    if (!isSpace(c)) end = at;
  }
  std::string out(text.substr(start, end - start));
  requirePrintable(out, line);
  // Going back over the blanks lets requireEnd see the space before a comment: in "a b  # c" the
  // cursor returns to 3 and the '#' is at 5.
  at = end;
  return out;
}

// Needs a character at `at`. The quoted readers take no inFlow, since a comma or bracket inside
// quotes is plain text.
inline std::string scalar(std::string_view text, std::size_t& at, std::size_t line, bool inFlow) {
  if (text[at] == '"') return doubleQuoted(text, at, line);
  if (text[at] == '\'') return singleQuoted(text, at, line);
  return plain(text, at, line, inFlow);
}

// Starts on the '['. For [a, "b,c"] it returns a and b,c. A trailing comma or a nested list fails
// in plain, as ] and [ cannot start a scalar.
inline std::vector<std::string> flowSequence(std::string_view text, std::size_t& at, std::size_t line) {
  std::vector<std::string> items;
  at = skipSpaces(text, at + 1);
  if (at < text.size() && text[at] == ']') {
    ++at;
    return items;
  }
  while (true) {
    if (at >= text.size()) fail(line, "unclosed flow sequence");
    items.push_back(scalar(text, at, line, true));
    at = skipSpaces(text, at);
    if (at >= text.size()) fail(line, "unclosed flow sequence");
    if (text[at] == ']') {
      ++at;
      return items;
    }
    if (text[at] != ',') fail(line, "expected ',' or ']' in a flow sequence");
    at = skipSpaces(text, at + 1);
  }
}

inline std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) {
      // A final newline adds no empty line: "a\nb\n" gives a and b, and empty text gives no lines.
      if (from < text.size()) lines.emplace_back(text.substr(from));
      break;
    }
    lines.emplace_back(text.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

}  // namespace front_matter_detail

// The mapping between a note's opening "---" line and the next "---" line.
inline FrontMatter parseFrontMatter(std::string_view note) {
  using namespace front_matter_detail;
  // These strings must outlive the loop, whose `text` views point into them.
  const std::vector<std::string> lines = splitLines(note);
  if (lines.empty() || lines[0] != "---") fail(1, "the note does not open with ---");
  FrontMatter out;
  std::string openKey;  // a key whose value is a block sequence being read
  std::size_t lineNumber = 1;
  for (std::size_t i = 1;; ++i) {
    lineNumber = i + 1;
    if (i >= lines.size()) fail(lineNumber, "no closing ---");
    std::string_view text = lines[i];
    // Returns at once, so the note's body is never checked against these rules.
    if (text == "---") return out;
    if (!text.empty() && text.back() == '\r') fail(lineNumber, "a carriage return ends the line");
    const std::size_t indent = text.find_first_not_of(' ');
    // Blank and comment lines leave openKey alone, so they may stand between the items of a
    // sequence.
    if (indent == std::string_view::npos) continue;  // blank
    if (text[indent] == '\t') fail(lineNumber, "a tab in the indentation");
    if (text[indent] == '#') continue;  // comment

    // A dash needs a space or the line's end after it; "-x: 1" is read as a key. Items may have
    // any indentation, even none.
    if (text[indent] == '-' && (indent + 1 == text.size() || text[indent + 1] == ' ')) {
      if (openKey.empty()) fail(lineNumber, "a sequence item outside a key's value");
      std::size_t at = skipSpaces(text, indent + 1);
      if (at == text.size()) fail(lineNumber, "an empty sequence item");
      std::string item = scalar(text, at, lineNumber, false);
      requireEnd(text, at, lineNumber);
      auto& value = out[openKey];
      // The first item turns the null into a list. openKey is set only where a null was stored, so
      // the get below finds a list.
      if (std::holds_alternative<std::monostate>(value)) value = std::vector<std::string>{};
      std::get<std::vector<std::string>>(value).push_back(std::move(item));
      continue;
    }
    if (indent != 0) fail(lineNumber, "an indented key");
    // Any new key ends the sequence before it, so an item after "a: 1" is refused.
    openKey.clear();
    // The first colon decides: "a:b: c" is refused because b follows it directly.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || (colon + 1 < text.size() && text[colon + 1] != ' '))
      fail(lineNumber, "not a 'key: value' line");
    std::size_t keyAt = 0;
    std::string key = plain(text.substr(0, colon), keyAt, lineNumber, false);
    // The length check catches blanks before the colon: "a : 1" yields a key of size 1 with the
    // colon at 2. Refusing empty keys also lets an empty openKey mean that none is open.
    if (key.empty() || key.size() != colon) fail(lineNumber, "a key must be plain and end at its colon");
    if (out.count(key)) fail(lineNumber, "key '" + key + "' repeated");
    std::size_t at = skipSpaces(text, colon + 1);
    if (at == text.size() || (text[at] == '#' && at > colon + 1)) {
      // Stays null unless sequence items follow.
      out[key] = std::monostate{};
      openKey = key;
      continue;
    }
    // Flow sequences are read only here, as a key's value; a block item starting with [ is
    // refused.
    if (text[at] == '[') {
      out[key] = flowSequence(text, at, lineNumber);
    } else {
      out[key] = scalar(text, at, lineNumber, false);
    }
    requireEnd(text, at, lineNumber);
  }
}

// The scalar under `key`; throws when it is missing or not a scalar.
inline std::string frontMatterString(const FrontMatter& frontMatter, const std::string& key) {
  // A null or a list throws as well, while a quoted empty string is returned as it is.
  auto it = frontMatter.find(key);
  if (it == frontMatter.end() || !std::holds_alternative<std::string>(it->second))
    throw FrontMatterError("no scalar under '" + key + "'");
  return std::get<std::string>(it->second);
}

}  // namespace ls::test
