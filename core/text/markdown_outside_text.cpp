#include "core/text/markdown_outside_text.h"

#include <optional>

#include "core/text/markdown_text.h"

namespace ls::MarkdownOutsideText {
namespace {

struct Fence {
  char mark = '`';
  std::size_t length = 0;
};

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
bool isFenceMark(char c) { return c == '`' || c == '~'; }

std::size_t runLength(std::string_view line, std::size_t at, char mark) {
  std::size_t end = at;
  while (end < line.size() && line[end] == mark) ++end;
  return end - at;
}

// A fence that opens at the first column; a backtick fence's info text holds no backtick.
std::optional<Fence> opening(std::string_view line) {
  if (line.empty() || !isFenceMark(line.front())) return std::nullopt;
  const Fence fence{line.front(), runLength(line, 0, line.front())};
  if (fence.length < 3) return std::nullopt;
  if (fence.mark == '`' && line.find('`', fence.length) != std::string_view::npos) return std::nullopt;
  return fence;
}

// At most three spaces, at least as many of the same marks, then only blanks.
bool closes(std::string_view line, const Fence& fence) {
  std::size_t at = 0;
  while (at < line.size() && at < 3 && line[at] == ' ') ++at;
  const std::size_t length = runLength(line, at, fence.mark);
  if (length < fence.length) return false;
  for (std::size_t i = at + length; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t') return false;
  return true;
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

std::string scan(std::string_view original, bool escape, bool atLineStart) {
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
      if (closes(line, *fence)) fence.reset();
    } else if (auto opened = atLineStart ? opening(line) : std::nullopt) {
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

std::string escaped(std::string_view text, bool atLineStart) { return scan(text, true, atLineStart); }

std::string withFencesClosed(std::string_view text) { return scan(text, false, true); }

}  // namespace ls::MarkdownOutsideText
