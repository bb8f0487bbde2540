#include "core/text/markdown_outside_text.h"

#include <optional>

#include "core/text/markdown_fence.h"
#include "core/text/markdown_text.h"

namespace ls::MarkdownOutsideText {
namespace {

using MarkdownFence::Fence;
using MarkdownFence::isFenceMark;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

std::size_t runLength(std::string_view line, std::size_t at, char mark) {
  std::size_t end = at;
  while (end < line.size() && line[end] == mark) ++end;
  return end - at;
}

// "<" before a letter, "/", "!" or "?" may open a tag, a comment, a declaration, a processing
// instruction or an autolink; at the end of the text it may open one with what follows it.
bool mayOpenHtml(std::string_view line, std::size_t after, bool lastLine) {
  if (after >= line.size()) return lastLine;
  const char c = line[after];
  return isAsciiLetter(c) || c == '/' || c == '!' || c == '?';
}

// After "](" or "]:" at `at`: whether what follows is a destination that could run script. One
// that starts on a later line is not read here, so it counts as dangerous.
bool opensDangerousDestination(std::string_view line, std::size_t at) {
  std::size_t start = at;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  if (start >= line.size()) return true;
  std::string_view destination = line.substr(start);
  if (destination.front() == '<') {
    destination.remove_prefix(1);
    destination = destination.substr(0, destination.find('>'));
  } else {
    destination = destination.substr(0, destination.find_first_of(" \t"));
  }
  return MarkdownText::isDangerousDestination(destination, false);
}

void appendEscapedLine(std::string& out, std::string_view line, bool lastLine) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ']' && i + 1 < line.size() && (line[i + 1] == '(' || line[i + 1] == ':') &&
        opensDangerousDestination(line, i + 2)) {
      // No link and no link definition: the bracket stays text.
      out += ']';
      out += '\\';
      out += line[i + 1];
      i += 2;
    } else if (c == '\\' && i + 1 < line.size() && isFenceMark(line[i + 1])) {
      // A run of fence marks after an escape opens no fence: it stays as it is.
      const std::size_t length = 1 + runLength(line, i + 1, line[i + 1]);
      out.append(line.substr(i, length));
      i += length;
    } else if (c == '\\' && i + 1 < line.size() && isAsciiPunct(line[i + 1])) {
      out.append(line.substr(i, 2));  // already escaped
      i += 2;
    } else if (c == '<' && mayOpenHtml(line, i + 1, lastLine)) {
      out += "\\<";
      ++i;
    } else if (isFenceMark(c)) {
      const std::size_t length = runLength(line, i, c);
      if (length >= 3) out += '\\';
      out.append(line.substr(i, length));
      i += length;
    } else {
      out += c;
      ++i;
    }
  }
}

// `openerIndent`: how far in a line may open a fence. Escaping takes only the first column (an
// indented run comes out escaped); closing takes what renderers take.
std::string scan(std::string_view original, bool escape, bool atLineStart, std::size_t openerIndent) {
  // A renderer ends a line at a lone CR as well; so does the scan.
  const std::string lines = MarkdownText::withLineFeeds(original);
  const std::string_view text = lines;
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 8);
  std::optional<Fence> fence;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    const bool last = end == std::string_view::npos;
    const std::string_view line = text.substr(from, last ? std::string_view::npos : end - from);
    if (fence) {
      out.append(line);
      if (MarkdownFence::closes(line, *fence)) fence.reset();
    } else if (auto opened = atLineStart ? MarkdownFence::opening(line, openerIndent) : std::nullopt) {
      out.append(line);
      fence = opened;
    } else if (escape) {
      appendEscapedLine(out, line, last);
    } else {
      out.append(line);
    }
    if (last) break;
    out += '\n';
    from = end + 1;
  }
  if (fence) {
    out += '\n';
    out.append(fence->length, fence->mark);
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view text, bool atLineStart) { return scan(text, true, atLineStart, 0); }

std::string withFencesClosed(std::string_view text) { return scan(text, false, true, 3); }

}  // namespace ls::MarkdownOutsideText
