#pragma once

// Inline Markdown (emphasis, strong emphasis, strikethrough, code spans, links, escapes) as the
// small HTML subset that Qt's rich text draws. Block syntax is never read here, so a leading "#"
// or "-" stays literal text. Every text is escaped; links keep their target only for http and
// https (any other scheme shows its label alone), and images show their alternative text, never
// a fetched picture. Plain C++, any thread.

#include <optional>
#include <string>
#include <string_view>

namespace ls::MarkdownInline {

// keepWhitespace: line breaks become breaks and runs of spaces keep their width (paragraphs,
// quotes, list items); off for table cells. Nothing for text that is not valid UTF-8.
std::optional<std::string> richText(std::string_view markdown, bool keepWhitespace = true);

// The text itself, escaped, for when richText gives nothing (invalid bytes show as U+FFFD).
std::string plainRichText(std::string_view text, bool keepWhitespace = true);

// richText, else plainRichText.
std::string richTextOrPlain(std::string_view markdown, bool keepWhitespace = true);

}  // namespace ls::MarkdownInline
