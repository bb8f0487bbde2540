#pragma once

// Reading a WeChat public-account article page without an HTML parser: verification pages, the
// rendered body (element "js_content") or the body a script holds ("content_noencode" for short
// posts, "content" otherwise), title, author, script strings and entities. Every step works on the
// page text with patterns and scanning, so a truncated page still gives what it holds. Pure
// functions; positions are byte offsets into UTF-8 text; "characters" are user-perceived ones.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/extraction/extracted_article.h"
#include "core/importing/import_quality_assessment.h"

namespace ls {

struct CachedWeChatArticleDocument {
  std::string title;
  std::string contentHtml;
  std::string text;
  std::optional<std::string> byline;  // as found, not cleaned
  std::int64_t compactTextLength = 0;
  ImportContentTemplate contentTemplate = ImportContentTemplate::standard;

  // The document as the extractor would have given it: the body wrapped in the "js_content"
  // element, a 160-character excerpt, the site name "微信公众号".
  ExtractedArticle fallbackExtractedArticle() const;

  friend bool operator==(const CachedWeChatArticleDocument&, const CachedWeChatArticleDocument&) = default;
};

namespace wechat_page {

inline constexpr std::string_view fallbackTitle = "微信文章";
inline constexpr std::string_view siteName = "微信公众号";
inline constexpr std::size_t maximumTitleLength = 40;
inline constexpr std::int64_t minimumDirectBodyLength = 100;
// Finds the assignment to window.msg_title; group 1 is the opening quote.
inline constexpr std::string_view msgTitlePattern = R"(window\.msg_title\s*=\s*(?:window\.title\s*=\s*)?(['"]))";

bool isWeChatEnvironmentVerificationPage(std::string_view html);
bool isWeChatEnvironmentVerificationText(std::string_view text);
// The rendered page: a "js_content" body of at least 100 non-white-space characters.
std::optional<CachedWeChatArticleDocument> directWeChatArticleDocument(std::string_view page);
// The script-held body of a cached or script-rendered page.
std::optional<CachedWeChatArticleDocument> cachedWeChatArticleDocument(std::string_view page);

std::string normalizedText(std::string_view text);
std::string plainText(std::string_view html);
std::string decodeBasicHtmlEntities(std::string_view text);
std::int64_t compactCharacterCountForWeChat(std::string_view text);
// Whether the page holds an opening tag whose id is exactly "js_content".
bool containsWeChatContentElement(std::string_view html);
std::optional<std::string> htmlElementInnerHTML(std::string_view id, std::string_view html);
std::optional<std::size_t> matchingClosingTagStart(std::string_view tag, std::string_view html, std::size_t after);
std::optional<std::string> firstElementText(std::string_view tag, std::string_view html);
std::optional<std::string> firstMetaContent(std::string_view html, const std::set<std::string, std::less<>>& names);
std::optional<std::string> htmlAttributeValue(std::string_view name, std::string_view tag);
std::optional<std::string> firstJavaScriptStringValue(std::string_view html, const std::vector<std::string_view>& keys);
std::optional<std::string> firstRegexQuotedJavaScriptString(std::string_view html, std::string_view pattern);
std::optional<std::string> parseJavaScriptString(std::string_view text, std::size_t openingQuoteAt);
// The value of a "\uHHHH" escape at the position and the position after it.
std::optional<std::pair<std::uint16_t, std::size_t>> unicodeEscapeCodeUnit(std::string_view text, std::size_t at);
std::string cleanWeChatTitle(std::string_view raw, std::string_view fallback);
std::string normalizeCachedWeChatContentHtml(std::string_view body);
std::string paragraphizedInlineHtml(std::string_view body);
std::string paragraphizedPlainTextHtml(std::string_view body);
std::vector<std::string> splitWeChatPlainParagraphs(std::string_view text);
std::string escapedLineBreakHtml(std::string_view paragraph);

}  // namespace wechat_page
}  // namespace ls
