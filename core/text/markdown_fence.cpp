/*
 * Decides from one line at a time whether it opens or closes a fenced code block; the caller keeps
 * the Fence from opening and passes it to closes.
 */
#include "core/text/markdown_fence.h"

namespace ls::MarkdownFence {
namespace {

std::size_t runLength(std::string_view line, std::size_t at, char mark) {
  std::size_t end = at;
  while (end < line.size() && line[end] == mark) ++end;
  return end - at;
}

// Stops at four, which already means too deep for a fence. Tabs do not count.
std::size_t indentOf(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && at < 4 && line[at] == ' ') ++at;
  return at;
}

}  // namespace

bool isFenceMark(char c) { return c == '`' || c == '~'; }

std::optional<Fence> opening(std::string_view line, std::size_t maxIndent) {
  const std::size_t at = indentOf(line);
  if (at > maxIndent || at > 3 || at >= line.size() || !isFenceMark(line[at])) return std::nullopt;
  const Fence fence{line[at], runLength(line, at, line[at])};
  if (fence.length < 3) return std::nullopt;
  // A line like ```a``` is inline code, not a fence.
  if (fence.mark == '`' && line.find('`', at + fence.length) != std::string_view::npos) return std::nullopt;
  return fence;
}

bool closes(std::string_view line, const Fence& fence) {
  const std::size_t at = indentOf(line);
  if (at > 3) return false;
  // The other kind of mark gives length 0.
  const std::size_t length = runLength(line, at, fence.mark);
  if (length < fence.length) return false;
  for (std::size_t i = at + length; i < line.size(); ++i)
    if (line[i] != ' ' && line[i] != '\t') return false;
  return true;
}

}  // namespace ls::MarkdownFence
