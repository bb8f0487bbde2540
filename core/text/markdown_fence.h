#pragma once

// Fenced code blocks as Markdown renderers read them: what opens one and what closes it. Whatever
// writes or shows Markdown asks here, so that a fence this app closes is one a renderer closes.

#include <cstddef>
#include <optional>
#include <string_view>

namespace ls::MarkdownFence {

struct Fence {
  char mark = '`';
  std::size_t length = 0;
};

bool isFenceMark(char c);

// A line that opens a fence: at most `maxIndent` spaces (three, as renderers take them, or none),
// three or more backticks or tildes, and after backticks an info text with no backtick.
std::optional<Fence> opening(std::string_view line, std::size_t maxIndent = 3);

// At most three spaces, at least as many of the same marks, then only blanks.
bool closes(std::string_view line, const Fence& fence);

}  // namespace ls::MarkdownFence
