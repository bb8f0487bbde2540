#pragma once

// An article's readable length from its clean HTML: characters that are not white space
// (Unicode scalars), and words counted for mixed Chinese and Latin text, where each ideograph is a
// word and each white-space-separated piece holding anything else is one more.

#include <cstdint>
#include <string_view>

namespace ls {

struct WrappedHtml;

struct ArticleReadableLength {
  ArticleReadableLength() = default;
  // Negative counts become 0.
  ArticleReadableLength(std::int64_t characterCount, std::int64_t wordCount);

  std::int64_t characterCount = 0;
  std::int64_t wordCount = 0;

  friend bool operator==(const ArticleReadableLength&, const ArticleReadableLength&) = default;
};

struct ArticleReadableLengthPolicy {
  // Malformed HTML measures 0.
  static ArticleReadableLength measure(std::string_view contentHtml);
  // The same over HTML already read as the import measures read it.
  static ArticleReadableLength measure(const WrappedHtml& parsed);
  static std::int64_t mixedWordCount(std::string_view text);
};

}  // namespace ls
