/*
 * Pulls article links out of copied text with one regular expression, cleans each match, and lets
 * the cache scanner turn the list into candidates. Invisible characters must go before trailing
 * punctuation, since one at the very end would hide the punctuation from the trimming. The
 * activation probe runs the same path, but remembers the last change count so that one clipboard
 * state is examined once.
 */
#include "import/wechat/wechat_article_clipboard_import.h"

#include <map>
#include <set>

#include "core/cleaning/site_hosts.h"
#include "core/text/regex.h"
#include "core/text/text.h"
#include "core/wechat/wechat_article_cache_scanner.h"

namespace ls {
namespace {

const std::set<char32_t>& invisibleUrlArtifactScalars() {
  static const std::set<char32_t> scalars{0x00AD, 0x034F, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D,
                                          0x200E, 0x200F, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064,
                                          0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};
  return scalars;
}

// Entries are strings because the Chinese marks take several bytes in UTF-8; they are compared
// with whole graphemes.
const std::set<std::string, std::less<>>& alwaysTrimTrailingCharacters() {
  static const std::set<std::string, std::less<>> characters{
      ".", ",", ";", ":", "!", "?", "，", "。", "；", "：", "、", "！", "？", "…",
      "\"", "'", "“", "”", "‘", "’", "「", "」", "『", "』"};
  return characters;
}

// Maps each closing bracket to its opening one. Brackets can belong to a link, so they are trimmed
// only when unbalanced.
const std::map<std::string, std::string, std::less<>>& trailingOpeningPairs() {
  static const std::map<std::string, std::string, std::less<>> pairs{
      {")", "("}, {"]", "["}, {"}", "{"}, {"）", "（"}, {"】", "【"}, {"》", "《"}};
  return pairs;
}

std::size_t occurrences(std::string_view text, std::string_view character) {
  std::size_t count = 0;
  for (std::size_t at = text.find(character); at != std::string_view::npos; at = text.find(character, at + 1)) ++count;
  return count;
}

// Counts over the whole text: "a(b)" has one of each and keeps its end, while "a(b))" has one
// opening against two closing and loses the last.
bool shouldTrimUnbalancedClosingCharacter(std::string_view character, std::string_view text) {
  const auto pair = trailingOpeningPairs().find(character);
  if (pair == trailingOpeningPairs().end()) return false;
  return occurrences(text, pair->second) < occurrences(text, character);
}

const Regex& articleLinkPattern() {
  static const Regex pattern = [] {
    const std::string host = Regex::escape(site_hosts::kWeChatArticleHost);
    // Chinese punctuation and quotes end a link here, but ASCII marks such as "." and ")" may
    // occur inside one, so they are matched and left to cleanTrailingPunctuation.
    const std::string permitted = R"re([^\s<>"'，。；：、！？…“”‘’「」『』]+)re";
    // The lookbehind applies to links without a scheme: it stops the host from matching as the
    // tail of a longer host name or of a mail address.
    return Regex("https?://" + host + "/" + permitted + "|(?<![A-Za-z0-9._%+\\-@])" + host + "/" + permitted,
                 Regex::CaseInsensitive);
  }();
  return pattern;
}

}  // namespace

std::string WeChatArticleClipboardImport::removingInvisibleUrlArtifacts(std::string_view text) {
  std::string out;
  const std::u16string units = text::toUtf16(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t scalar = units[i];
    std::size_t width = 1;
    if (scalar >= 0xD800 && scalar <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair into one scalar: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. An unpaired surrogate is looked up as it is.
      scalar = 0x10000 + ((scalar - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      width = 2;
    }
    if (!invisibleUrlArtifactScalars().contains(scalar)) out += text::fromUtf16(std::u16string_view(units).substr(i, width));
    // The loop adds one itself, so only the second unit of a pair is skipped here.
    i += width - 1;
  }
  return out;
}

std::string WeChatArticleClipboardImport::cleanTrailingPunctuation(std::string_view text) {
  std::string current(text);
  while (!current.empty()) {
    // Each pass looks at the new end: "a(b))." loses ".", then one ")", and stops at "a(b)", where
    // the brackets balance.
    const std::string last = text::graphemeSuffix(current, 1);
    if (alwaysTrimTrailingCharacters().contains(last) || shouldTrimUnbalancedClosingCharacter(last, current)) {
      current.resize(current.size() - last.size());
      continue;
    }
    break;
  }
  return current;
}

std::vector<std::string> WeChatArticleClipboardImport::articleURLs(std::string_view text) {
  static const Regex scheme("^https?://", Regex::CaseInsensitive);
  std::vector<std::string> links;
  for (const RegexMatch& match : articleLinkPattern().findAll(text)) {
    std::string link = cleanTrailingPunctuation(removingInvisibleUrlArtifacts(match.group()));
    // Links matched by host alone get https; a link copied with http keeps it.
    if (!scheme.search(link)) link = "https://" + link;
    if (!link.empty()) links.push_back(std::move(link));
  }
  return links;
}

WeChatArticleClipboardImportRequest WeChatArticleClipboardImport::makeRequest(const std::optional<std::string>& text) {
  std::vector<std::string> links;
  if (text && !text->empty()) links = articleURLs(*text);
  WeChatArticleClipboardImportRequest request{WeChatArticleCacheScanner::clipboardArticleCandidates(links),
                                              std::nullopt};
  // Depends on the candidates, not the links, so links that yield no candidate also lead to the
  // guidance.
  if (request.candidates.empty()) request.guidance = std::string(emptyClipboardGuidance);
  return request;
}

WeChatArticleClipboardImportRequest WeChatArticleClipboardImport::read(const WeChatClipboard& clipboard) {
  return makeRequest(clipboard.plainText());
}

std::optional<WeChatArticleClipboardImportRequest> WeChatArticleClipboardActivationProbe::checkOnceOnActivation(
    const WeChatClipboard& clipboard) {
  auto text = clipboard.plainText();
  return checkOnceOnActivation(text, clipboard.changeCount());
}

std::optional<WeChatArticleClipboardImportRequest> WeChatArticleClipboardActivationProbe::checkOnceOnActivation(
    const std::optional<std::string>& text, std::int64_t changeCount) {
  // Before the first call the stored count is empty and equals no number, so that call always
  // examines the text.
  if (lastCheckedChangeCount_ == changeCount) return std::nullopt;
  // Stored before the text is examined, so a text without links is not examined again either until
  // the count changes.
  lastCheckedChangeCount_ = changeCount;
  auto request = WeChatArticleClipboardImport::makeRequest(text);
  // The guidance is dropped here: activating the app with no link copied gives the caller nothing
  // to show.
  if (request.candidates.empty()) return std::nullopt;
  return request;
}

}  // namespace ls
