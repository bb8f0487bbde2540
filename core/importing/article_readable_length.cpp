/*
 * Measures an article by joining the text of its readable leaf blocks and counting that one text
 * twice, for characters and for words. The string overload only parses and hands over to the
 * parsed one, so a caller that already holds the parse skips that cost. The word count is a single
 * pass over UTF-8.
 */
#include "core/importing/article_readable_length.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "core/importing/readable_body_text.h"
#include "core/importing/wrapped_html.h"

namespace ls {
namespace {

// Only the Unified Ideographs and Extension A count as ideographs here.
bool isIdeograph(UChar32 c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF); }

}  // namespace

ArticleReadableLength::ArticleReadableLength(std::int64_t characterCount, std::int64_t wordCount)
    : characterCount(std::max<std::int64_t>(0, characterCount)), wordCount(std::max<std::int64_t>(0, wordCount)) {}

ArticleReadableLength ArticleReadableLengthPolicy::measure(std::string_view contentHtml) {
  return measure(parseWrappedHtml(contentHtml));
}

ArticleReadableLength ArticleReadableLengthPolicy::measure(const WrappedHtml& parsed) {
  if (!parsed.wrapper) return {};
  const std::string text = textFromReadableBlocks(readableArticleLeafBlocks(*parsed.wrapper));
  return ArticleReadableLength(compactCharacterCount(text), mixedWordCount(text));
}

std::int64_t ArticleReadableLengthPolicy::mixedWordCount(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t ideographs = 0;
  std::int64_t otherPieces = 0;
  bool pieceHasOther = false;
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    // Moves i past the character it reads; malformed bytes come back as U+FFFD and count as other
    // text.
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    if (u_isUWhiteSpace(c)) {
      // Ideographs do not split a piece: "abc中def 文" is two ideographs and one piece, so 3 words.
      if (pieceHasOther) ++otherPieces;
      pieceHasOther = false;
    } else if (isIdeograph(c)) {
      ++ideographs;
    } else {
      pieceHasOther = true;
    }
  }
  // The last piece has no white space after it to close it.
  if (pieceHasOther) ++otherPieces;
  return ideographs + otherPieces;
}

}  // namespace ls
