/*
 * Finds the article inside a WeChat page with regular expressions and a small string reader,
 * without building a DOM. Two entry points produce the same document type: one takes the
 * js_content element, the other takes article text held in script strings and rebuilds paragraphs
 * from it. Both measure the text without whitespace, then look for title and byline in a falling
 * order of preference. Helpers report a missing or malformed value as nothing, which lets callers
 * move on to the next source. The HTML is returned unsanitised; the pipeline does that afterwards.
 */
#include "import/wechat/wechat_article_page_parsing.h"

#include <exception>

#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace wechat_page {
namespace {

// The pieces are views into the given text, which must outlive them. There is at least one piece,
// even for empty input, and "a\n" gives "a" and an empty piece, so callers drop blank lines
// themselves.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\n', start)) != std::string_view::npos; start = at + 1)
    lines.push_back(text.substr(start, at - start));
  lines.push_back(text.substr(start));
  return lines;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(pieces[i]);
  }
  return out;
}

const Regex& whitespaceRun() {
  static const Regex regex(R"(\s+)");
  return regex;
}

// A pattern built from page-independent pieces; nothing when it does not compile.
std::optional<Regex> compiled(std::string_view pattern, unsigned flags) {
  try {
    return Regex(pattern, flags);
  } catch (const RegexError&) {
    return std::nullopt;
  }
}

std::string openingTagWithIdPattern(std::string_view id, bool captureTag) {
  // The id is escaped so that it matches literally. The lookahead finds the id attribute at any
  // position within the tag, in double quotes, single quotes or none, while [^>]* keeps the search
  // from running into the next tag.
  const std::string escaped = Regex::escape(id);
  return std::string(captureTag ? "<([A-Za-z][A-Za-z0-9:-]*)" : "<[A-Za-z][A-Za-z0-9:-]*") +
         R"(\b(?=[^>]*\bid\s*=\s*(?:")" + escaped + R"("|')" + escaped + "'|" + escaped + R"(\b))[^>]*>)";
}

std::string unifiedLineBreaks(std::string_view text) {
  // "\r\n" has to go first: replacing "\r" first would turn one line break into two, which the
  // paragraph splitters read as a blank line.
  return text::replacingOccurrences(text::replacingOccurrences(text, "\r\n", "\n"), "\r", "\n");
}

// The three replacements before paragraph splitting; U+00A0 becomes a blank.
std::string paragraphInput(std::string_view body) { return text::replacingOccurrences(unifiedLineBreaks(body), "\u00A0", " "); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One character that is not a hex digit rejects the whole number. Callers pass two or four digits,
// which fit easily into 32 bits.
std::optional<std::uint32_t> hexNumber(std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    const int digit = hexValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

void appendScalar(std::string& out, std::uint32_t scalar) { out += text::fromCodePoint(static_cast<char32_t>(scalar)); }

}  // namespace

std::string normalizedText(std::string_view text) { return text::trimWhitespace(whitespaceRun().replaceAll(text, " ")); }

std::string plainText(std::string_view html) {
  static const Regex tag(R"(<[^>]+>)");
  // Tags become blanks, not nothing, so that words of neighbouring elements stay apart:
  // <p>A</p><p>B</p> gives "A B". Entities are decoded after this step; otherwise an escaped
  // &lt;b&gt; in the text would be removed as a tag.
  std::string out = tag.replaceAll(html, " ");
  out = text::replacingOccurrences(out, "&nbsp;", " ");
  out = text::replacingOccurrences(out, "&amp;", "&");
  out = text::replacingOccurrences(out, "&lt;", "<");
  out = text::replacingOccurrences(out, "&gt;", ">");
  return normalizedText(out);
}

std::string decodeBasicHtmlEntities(std::string_view text) {
  std::string out = text::replacingOccurrences(text, "&nbsp;", " ");
  out = text::replacingOccurrences(out, "&amp;", "&");
  out = text::replacingOccurrences(out, "&lt;", "<");
  out = text::replacingOccurrences(out, "&gt;", ">");
  out = text::replacingOccurrences(out, "&quot;", "\"");
  return text::replacingOccurrences(out, "&#39;", "'");
}

// Whitespace is left out so that indentation and line breaks cannot lift a page over a length
// limit: "你好 ab" counts as 4.
std::int64_t compactCharacterCountForWeChat(std::string_view text) {
  static const Regex space(R"(\s)");
  return static_cast<std::int64_t>(text::graphemeCount(space.replaceAll(text, "")));
}

bool isWeChatEnvironmentVerificationText(std::string_view text) {
  const std::string normalized = normalizedText(text);
  // Both phrases are required, so an article that merely mentions one of them is not taken for the
  // verification page.
  return !normalized.empty() && text::contains(normalized, "当前环境异常") && text::contains(normalized, "去验证");
}

bool isWeChatEnvironmentVerificationPage(std::string_view html) {
  // The page is lowered once, so the markers below must be written in lower case, as in
  // window.cgidata.
  const std::string lower = text::toLower(html);
  if (text::contains(lower, "mmbizwap:secitptpage/verify.html")) return true;
  if (text::contains(lower, "secitptpage/template/verify")) return true;
  // These three count only together, since each alone is weaker evidence than the template paths
  // above.
  if (text::contains(lower, "window.cgidata") && text::contains(lower, "target_url") && text::contains(lower, "poc_token"))
    return true;
  return isWeChatEnvironmentVerificationText(plainText(html));
}

bool containsWeChatContentElement(std::string_view html) {
  static const Regex opening(openingTagWithIdPattern("js_content", false), Regex::CaseInsensitive);
  return opening.search(html);
}

std::optional<std::string> htmlElementInnerHTML(std::string_view id, std::string_view html) {
  auto regex = compiled(openingTagWithIdPattern(id, true), Regex::CaseInsensitive);
  if (!regex) return std::nullopt;
  auto match = regex->find(html);
  if (!match || !match->matched(1)) return std::nullopt;
  // The captured tag name decides which closing tag to balance, so the element may be a div, a
  // section or any other. Without a closing tag the page counts as having no such element.
  auto closing = matchingClosingTagStart(match->group(1), html, match->end());
  if (!closing) return std::nullopt;
  return std::string(html.substr(match->end(), *closing - match->end()));
}

std::optional<std::size_t> matchingClosingTagStart(std::string_view tag, std::string_view html, std::size_t after) {
  // The word boundary after the name keeps a search for p from counting pre.
  auto regex = compiled(R"(</?\s*)" + Regex::escape(tag) + R"(\b[^>]*>)", Regex::CaseInsensitive);
  if (!regex) return std::nullopt;
  // The element's own opening tag lies before the search start, so the depth begins at 1. In
  // <div>a</div>b</div> after it, the inner div raises the depth to 2, its closing tag lowers it
  // to 1, and the last closing tag is the one returned. Self-closing tags leave the depth alone.
  int depth = 1;
  std::size_t from = after;
  while (auto match = regex->find(html, from)) {
    const std::string_view found = match->group();
    if (found.starts_with("</")) {
      if (depth == 1) return match->begin();
      --depth;
    } else if (!text::trimWhitespace(found).ends_with("/>")) {
      ++depth;
    }
    from = match->end() > match->begin() ? match->end() : match->end() + 1;
  }
  return std::nullopt;
}

std::optional<std::string> firstElementText(std::string_view tag, std::string_view html) {
  const std::string escaped = Regex::escape(tag);
  // The lazy group ends at the first closing tag, and DotAll lets the text span several lines.
  // Only the first such element is tried; if it has no text, the result is nothing.
  auto regex = compiled(R"(<\s*)" + escaped + R"(\b[^>]*>(.*?)</\s*)" + escaped + R"(\s*>)",
                        Regex::CaseInsensitive | Regex::DotAll);
  if (!regex) return std::nullopt;
  auto match = regex->find(html);
  if (!match) return std::nullopt;
  std::string text = plainText(match->group(1));
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> htmlAttributeValue(std::string_view name, std::string_view tag) {
  auto regex = compiled(R"(\b)" + Regex::escape(name) + R"re(\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>]+)))re",
                        Regex::CaseInsensitive);
  if (!regex) return std::nullopt;
  auto match = regex->find(tag);
  if (!match) return std::nullopt;
  // One of the three groups matched, depending on the quoting. An empty quoted value such as
  // content="" still matches its group and returns empty text, which differs from a missing
  // attribute.
  for (std::size_t group = 1; group <= 3; ++group)
    if (match->matched(group)) return std::string(match->group(group));
  return std::nullopt;
}

std::optional<std::string> firstMetaContent(std::string_view html, const std::set<std::string, std::less<>>& names) {
  static const Regex meta(R"(<meta\b[^>]*>)", Regex::CaseInsensitive);
  for (const RegexMatch& match : meta.findAll(html)) {
    const std::string_view tag = match.group();
    const std::string property = text::toLower(htmlAttributeValue("property", tag).value_or(""));
    const std::string name = text::toLower(htmlAttributeValue("name", tag).value_or(""));
    // Both attributes were lowered, so the names passed in must be lower case. A tag with a wanted
    // name but blank content does not end the search; a later tag can still supply the value.
    if (!names.contains(property) && !names.contains(name)) continue;
    auto content = htmlAttributeValue("content", tag);
    if (content && !normalizedText(*content).empty()) return decodeBasicHtmlEntities(*content);
  }
  return std::nullopt;
}

std::optional<std::string> firstJavaScriptStringValue(std::string_view html, const std::vector<std::string_view>& keys) {
  // The order of the keys decides, not their place in the page: a later key is tried only if the
  // earlier ones gave no usable string. For each key just its first match is read.
  for (std::string_view key : keys) {
    // The key must follow the start, a brace, a comma or whitespace, and a colon must come after
    // it. That keeps "title" from matching in msg_title and "content" from matching
    // content_noencode. Group 1 is the opening quote, where the string reader starts.
    auto regex = compiled(R"((?:^|[\{,\s])['"]?)" + Regex::escape(key) + R"(['"]?\s*:\s*(['"]))", Regex::None);
    if (!regex) continue;
    auto match = regex->find(html);
    if (!match) continue;
    auto value = parseJavaScriptString(html, match->groups[1].begin);
    if (value && !normalizedText(*value).empty()) return value;
  }
  return std::nullopt;
}

// The pattern's first group must capture the opening quote itself, because its position is handed
// to the string reader.
std::optional<std::string> firstRegexQuotedJavaScriptString(std::string_view html, std::string_view pattern) {
  auto regex = compiled(pattern, Regex::None);
  if (!regex) return std::nullopt;
  auto match = regex->find(html);
  if (!match || !match->matched(1)) return std::nullopt;
  return parseJavaScriptString(html, match->groups[1].begin);
}

std::optional<std::pair<std::uint16_t, std::size_t>> unicodeEscapeCodeUnit(std::string_view text, std::size_t at) {
  // Six bytes are needed: the backslash, the u and four digits. The returned offset is the one
  // just past them.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  auto value = hexNumber(text.substr(at + 2, 4));
  if (!value) return std::nullopt;
  return std::pair{static_cast<std::uint16_t>(*value), at + 6};
}

// Reads from the opening quote to the next unescaped quote of the same kind; the other kind is
// ordinary text. Input that ends before the closing quote gives nothing rather than a partial
// value. Copying byte by byte keeps UTF-8 intact, since neither quotes nor backslashes occur
// inside its multi-byte sequences.
std::optional<std::string> parseJavaScriptString(std::string_view text, std::size_t openingQuoteAt) {
  if (openingQuoteAt >= text.size()) return std::nullopt;
  const char quote = text[openingQuoteAt];
  std::string value;
  std::size_t i = openingQuoteAt + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == quote) return value;
    if (c != '\\') {
      value += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    const char escaped = text[i + 1];
    const std::size_t afterEscape = i + 2;
    // Inside the switch, continue goes on with the next character of the string, while break leads
    // to the handling of unknown or malformed escapes after it.
    switch (escaped) {
      case 'n': value += '\n'; i = afterEscape; continue;
      case 'r': value += '\r'; i = afterEscape; continue;
      case 't': value += '\t'; i = afterEscape; continue;
      case '\'': case '"': case '\\': case '/': value += escaped; i = afterEscape; continue;
      case 'x':
        // Two hex digits make one character, so \x3c gives <. With fewer digits the x is kept as
        // text.
        if (afterEscape + 2 <= text.size()) {
          if (auto number = hexNumber(text.substr(afterEscape, 2))) {
            appendScalar(value, *number);
            i = afterEscape + 2;
            continue;
          }
        }
        break;
      case 'u':
        if (afterEscape + 4 <= text.size()) {
          if (auto number = hexNumber(text.substr(afterEscape, 4))) {
            const std::uint32_t v = *number;
            if (v >= 0xD800 && v <= 0xDBFF) {
              auto low = unicodeEscapeCodeUnit(text, afterEscape + 4);
              if (low && low->first >= 0xDC00 && low->first <= 0xDFFF) {
                appendScalar(value, (v - 0xD800) * 0x400 + (low->first - 0xDC00u) + 0x10000);
                i = low->second;
                continue;
              }
            } else if (v < 0xD800 || v > 0xDFFF) {
              appendScalar(value, v);
              i = afterEscape + 4;
              continue;
            }
          }
        }
        break;
      default:
        break;
    }
    // Any other escape keeps its character; what follows is read as ordinary text.
    value += escaped;
    i = afterEscape;
  }
  return std::nullopt;
}

std::string cleanWeChatTitle(std::string_view raw, std::string_view fallback) {
  const std::string decoded = unifiedLineBreaks(decodeBasicHtmlEntities(raw));
  std::string title;
  // The first line that is not blank becomes the title; any further lines are dropped.
  for (std::string_view line : splitLines(decoded)) {
    std::string cleaned = text::trimWhitespace(whitespaceRun().replaceAll(line, " "));
    if (!cleaned.empty()) {
      title = std::move(cleaned);
      break;
    }
  }
  if (title.empty()) title = std::string(fallback);
  if (text::graphemeCount(title) <= maximumTitleLength) return title;
  // The cut is made between graphemes, so no character is split, and trimming comes last because
  // the cut can leave a blank at the end.
  return text::trimWhitespace(text::graphemePrefix(title, maximumTitleLength));
}

std::vector<std::string> splitWeChatPlainParagraphs(std::string_view text) {
  // Two line breaks, with or without blanks between them, end a paragraph; a single one stays
  // inside it and becomes <br> later.
  static const Regex blankLines(R"((?:\n\s*){2,})");
  std::vector<std::string> paragraphs;
  for (const std::string& piece : blankLines.split(text)) {
    std::string trimmed = text::trimWhitespace(piece);
    if (!trimmed.empty()) paragraphs.push_back(std::move(trimmed));
  }
  return paragraphs;
}

std::string escapedLineBreakHtml(std::string_view paragraph) {
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(paragraph)) {
    std::string trimmed = text::trimWhitespace(line);
    if (trimmed.empty()) continue;
    // The ampersand goes first, or the & of a fresh &lt; would be escaped again: a<b must give
    // a&lt;b, not a&amp;lt;b.
    trimmed = text::replacingOccurrences(trimmed, "&", "&amp;");
    trimmed = text::replacingOccurrences(trimmed, "<", "&lt;");
    trimmed = text::replacingOccurrences(trimmed, ">", "&gt;");
    lines.push_back(text::replacingOccurrences(trimmed, "\"", "&quot;"));
  }
  return joined(lines, "<br>");
}

// Unlike the plain-text variant, this one does not escape, because the body holds inline tags that
// have to survive.
std::string paragraphizedInlineHtml(std::string_view body) {
  std::vector<std::string> paragraphs;
  for (const std::string& paragraph : splitWeChatPlainParagraphs(paragraphInput(body))) {
    std::vector<std::string> lines;
    for (std::string_view line : splitLines(paragraph)) {
      std::string trimmed = text::trimWhitespace(line);
      if (!trimmed.empty()) lines.push_back(std::move(trimmed));
    }
    paragraphs.push_back("<p>" + joined(lines, "<br>") + "</p>");
  }
  return joined(paragraphs, "\n");
}

std::string paragraphizedPlainTextHtml(std::string_view body) {
  // Blank lines, or runs of blanks before a numbered item, a Han character or a Latin letter:
  // text whose line breaks were flattened into blanks keeps its paragraphs.
  static const Regex breaks(R"((?:\n\s*){2,}|[ \t]{2,}(?=(?:\d+[）.)]|[一二三四五六七八九十]+[、.]|[\p{Han}A-Za-z])))");
  const std::string input = paragraphInput(body);
  std::vector<std::string> pieces;
  // The lookahead leaves the character after the gap in the next piece: "一、甲  二、乙" splits into
  // "一、甲" and "二、乙". No-break spaces were turned into blanks before this, so runs of them split as
  // well.
  for (const std::string& piece : breaks.split(input)) {
    std::string trimmed = text::trimWhitespace(piece);
    if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
  }
  if (pieces.empty()) pieces = splitWeChatPlainParagraphs(input);
  std::vector<std::string> paragraphs;
  for (const std::string& piece : pieces) paragraphs.push_back("<p>" + escapedLineBreakHtml(piece) + "</p>");
  return joined(paragraphs, "\n");
}

std::string normalizeCachedWeChatContentHtml(std::string_view body) {
  static const Regex blockTag(
      R"(</?\s*(?:article|aside|blockquote|div|figure|figcaption|h[1-6]|hr|li|main|ol|p|pre|section|table|tbody|td|th|thead|tr|ul)\b)",
      Regex::CaseInsensitive);
  static const Regex anyOpeningTag(R"(<[A-Za-z][A-Za-z0-9:-]*(?:\s[^>]*)?>)");
  const std::string trimmed = text::trimWhitespace(body);
  if (trimmed.empty()) return {};
  // The order of the tests matters, since a block tag would satisfy the second one too. HTML with
  // block tags is kept as it is, "A<b>B</b>" becomes <p>A<b>B</b></p>, and "A & B" without tags is
  // escaped to <p>A &amp; B</p>.
  if (blockTag.search(trimmed)) return trimmed;
  if (anyOpeningTag.search(trimmed)) return paragraphizedInlineHtml(trimmed);
  return paragraphizedPlainTextHtml(trimmed);
}

std::optional<CachedWeChatArticleDocument> directWeChatArticleDocument(std::string_view page) {
  auto inner = htmlElementInnerHTML("js_content", page);
  if (!inner) return std::nullopt;
  std::string body = text::trimWhitespace(*inner);
  if (body.empty()) return std::nullopt;
  std::string text = plainText(body);
  const std::int64_t compact = compactCharacterCountForWeChat(text);
  // A container with too little text gives nothing, so that the caller can try the script strings,
  // where the article may be held instead.
  if (compact < minimumDirectBodyLength) return std::nullopt;

  // Each further source is asked only while no title was found, from the page's metadata through
  // visible headings to script values. If none has one, cleanWeChatTitle falls back to the fixed
  // title.
  std::optional<std::string> titleSource = firstMetaContent(page, {"og:title"});
  if (!titleSource) {
    if (auto activity = htmlElementInnerHTML("activity-name", page)) {
      std::string activityText = plainText(*activity);
      if (!activityText.empty()) titleSource = std::move(activityText);
    }
  }
  if (!titleSource) titleSource = firstElementText("h1", page);
  if (!titleSource) titleSource = firstRegexQuotedJavaScriptString(page, msgTitlePattern);
  if (!titleSource) titleSource = firstJavaScriptStringValue(page, {"title"});

  std::optional<std::string> byline = firstMetaContent(page, {"author"});
  if (!byline) byline = firstJavaScriptStringValue(page, {"nick_name", "author"});

  return CachedWeChatArticleDocument{cleanWeChatTitle(titleSource.value_or(""), fallbackTitle), std::move(body),
                                     std::move(text), std::move(byline), compact, ImportContentTemplate::standard};
}

std::optional<CachedWeChatArticleDocument> cachedWeChatArticleDocument(std::string_view page) {
  ImportContentTemplate contentTemplate = ImportContentTemplate::wechatShortPost;
  // The key that supplied the text also sets the template, and through it the minimum length that
  // the pipeline demands.
  std::optional<std::string> raw = firstJavaScriptStringValue(page, {"content_noencode"});
  if (!raw) {
    contentTemplate = ImportContentTemplate::standard;
    raw = firstJavaScriptStringValue(page, {"content"});
  }
  if (!raw) return std::nullopt;
  // Entities are decoded before the markup is classified: &lt;p&gt; in the string has to become a
  // real tag, or the body would be treated as plain text and its tags shown to the reader.
  std::string contentHtml = normalizeCachedWeChatContentHtml(decodeBasicHtmlEntities(*raw));
  std::string text = plainText(contentHtml);
  const std::int64_t compact = compactCharacterCountForWeChat(text);
  // Only an empty text is refused here. A short document is returned with its count, because the
  // pipeline needs it to report the length or to retry over the network.
  if (compact < 1) return std::nullopt;

  std::optional<std::string> titleSource = firstMetaContent(page, {"og:title"});
  if (!titleSource) titleSource = firstRegexQuotedJavaScriptString(page, msgTitlePattern);
  if (!titleSource) titleSource = firstJavaScriptStringValue(page, {"title"});
  std::optional<std::string> byline = firstJavaScriptStringValue(page, {"nick_name", "author"});

  return CachedWeChatArticleDocument{cleanWeChatTitle(titleSource.value_or(""), fallbackTitle), std::move(contentHtml),
                                     std::move(text), std::move(byline), compact, contentTemplate};
}

}  // namespace wechat_page

ExtractedArticle CachedWeChatArticleDocument::fallbackExtractedArticle() const {
  ExtractedArticle article;
  article.title = title;
  // The parsers keep only what stood inside the container, so it is put back around the content
  // here.
  article.content = "<div id=\"js_content\">" + contentHtml + "</div>";
  article.textContent = text;
  // This length counts blanks between words, unlike compactTextLength, so the two can differ for
  // the same text.
  article.length = static_cast<std::int64_t>(text::graphemeCount(text));
  article.excerpt = text::graphemePrefix(text, 160);
  article.byline = byline;
  // The fixed site name also serves as the author when the page itself names none, since
  // extractWeChatAuthor falls back to it.
  article.siteName = std::string(wechat_page::siteName);
  return article;
}

}  // namespace ls
