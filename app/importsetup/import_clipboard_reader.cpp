/*
 * Turns pasted text or clipboard HTML into a list of web addresses. Plain text is first rejoined
 * where an address was broken across lines, then matched by one pattern, and each match is
 * trimmed, decoded, stripped of invisible characters and given a scheme. HTML takes the href
 * values of its anchors and sends each through that same path. The only shared state is the set of
 * patterns, each compiled on first use and then kept; a caller must check the pointer for null
 * before using it.
 */
#include "app/importsetup/import_clipboard_reader.h"

#include <memory>
#include <set>

#include "core/linkimport/import_url_dedup.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls::ImportClipboardReader {
namespace {

// A pattern that does not compile leaves its operation to its fallback.
std::unique_ptr<Regex> compiled(std::string_view pattern, unsigned flags) {
  try {
    return std::make_unique<Regex>(pattern, flags);
  } catch (const RegexError&) {
    return nullptr;
  }
}

// One address character. Chinese sentence punctuation ends an address here, while ASCII
// punctuation and brackets such as "）" pass, so cleanTrailingPunctuation has to deal with them
// afterwards.
#define LS_ADDRESS_CHARS R"([^\s<>"'，。；：、！？…“”‘’「」『』])"

const Regex* urlPattern() {
  static const auto pattern = compiled(
      "https?://" LS_ADDRESS_CHARS "+|www\\." LS_ADDRESS_CHARS
      "+|(?<![A-Za-z0-9._%+\\-@])(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,}(?:/" LS_ADDRESS_CHARS "*|\\?" LS_ADDRESS_CHARS "+)",
      Regex::CaseInsensitive);
  return pattern.get();
}

// Group 1 is an address start that ends in a joining mark right before the line break, group 2 the
// ASCII run that opens the next line. Blanks and tabs around the break belong to neither group, so
// joining drops them.
const Regex* softWrapPattern() {
  static const auto pattern = compiled(
      "((?:https?://|www\\.|(?<![A-Za-z0-9._%+\\-@])(?:[A-Za-z0-9-]+\\.)+[A-Za-z]{2,})" LS_ADDRESS_CHARS
      "*[/?#&=:%._~-])[\\t ]*(?:\\r\\n|\\r|\\n)[\\t ]*([A-Za-z0-9._~%!$&'()*+,;=:@/?#-]+)",
      Regex::CaseInsensitive);
  return pattern.get();
}

#undef LS_ADDRESS_CHARS

// Groups 1, 2 and 3 hold the double-quoted, single-quoted and unquoted value; one of them takes
// part in a match.
const Regex* anchorHrefPattern() {
  static const auto pattern =
      compiled(R"re(<a\b[^>]*\bhref\s*=\s*(?:"([^"]+)"|'([^']+)'|([^\s>"']+)))re", Regex::CaseInsensitive | Regex::DotAll);
  return pattern.get();
}

const Regex* numericReferencePattern() {
  static const auto pattern = compiled("&#(?:x([0-9A-Fa-f]+)|([0-9]+));", Regex::CaseInsensitive);
  return pattern.get();
}

const Regex* continuationMarkPattern() {
  static const auto pattern = compiled("[/?#&=:%._~-]", Regex::None);
  return pattern.get();
}

bool hasScheme(std::string_view url) {
  const std::string lowered = text::asciiLower(url.substr(0, 8));
  return text::startsWith(lowered, "http://") || text::startsWith(lowered, "https://");
}

// The last character (grapheme) of a text.
std::string lastCharacter(std::string_view text) { return text::graphemeSuffix(text, 1); }

// Counts matches that do not overlap. The needle must not be empty, or the search would not
// advance.
std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

std::string replaceIgnoringCase(std::string text, std::string_view from, std::string_view to) {
  const std::string loweredFrom = text::asciiLower(from);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text::asciiLower(std::string_view(text).substr(at, from.size())) == loweredFrom) {
      out += to;
      at += from.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace

bool isLikelyWrappedUrlContinuation(std::string_view continuation, std::string_view head) {
  const std::string lowered = text::asciiLower(continuation.substr(0, 8));
  if (text::startsWith(lowered, "http://") || text::startsWith(lowered, "https://") || text::startsWith(lowered, "www."))
    return false;
  if (const Regex* marks = continuationMarkPattern(); marks && marks->search(continuation)) return true;
  if (head.empty()) return false;
  const char last = head.back();
  return last == '?' || last == '&' || last == '=' || last == '%';
}

std::string textByJoiningSoftWrappedUrlLines(std::string_view input) {
  std::string current(input);
  const Regex* pattern = softWrapPattern();
  if (current.empty() || !pattern) return current;
  // One pass joins a line with the next but has then consumed that second line, so an address
  // spread over three lines needs another pass. Each accepted join removes a line break, which
  // makes the loop end.
  while (true) {
    bool replaced = false;
    std::string joined = pattern->replaceAll(current, [&](const RegexMatch& match) {
      const std::string_view head = match.group(1);
      const std::string_view continuation = match.group(2);
      if (!isLikelyWrappedUrlContinuation(continuation, head)) return std::string(match.group(0));
      replaced = true;
      return std::string(head) + std::string(continuation);
    });
    if (!replaced || joined == current) return current;
    current = std::move(joined);
  }
}

// The brackets are counted over the whole remaining text. "wiki/A_(b)" keeps its ")" at one
// against one, while "(a))" loses one at one against two.
bool shouldTrimUnbalancedClosingCharacter(std::string_view character, std::string_view text) {
  static const std::pair<std::string_view, std::string_view> pairs[] = {
      {")", "("}, {"]", "["}, {"}", "{"}, {"）", "（"}, {"】", "【"}, {"》", "《"}};
  for (const auto& [closing, opening] : pairs)
    if (character == closing) return occurrences(text, opening) < occurrences(text, closing);
  return false;
}

std::string cleanTrailingPunctuation(std::string_view url) {
  static const std::set<std::string_view> alwaysTrim = {".", ",", ";", ":", "!", "?", "，", "。", "；", "：", "、", "！",
                                                        "？", "…", "\"", "'", "“", "”", "‘", "’", "「", "」", "『", "』"};
  std::string text(url);
  while (!text.empty()) {
    const std::string last = lastCharacter(text);
    if (alwaysTrim.contains(last) || shouldTrimUnbalancedClosingCharacter(last, text)) {
      text.erase(text.size() - last.size());
      continue;
    }
    break;
  }
  return text;
}

std::string replacingNumericHtmlEntities(std::string_view input) {
  const Regex* pattern = numericReferencePattern();
  if (!pattern) return std::string(input);
  return pattern->replaceAll(input, [](const RegexMatch& match) {
    const bool hex = match.matched(1);
    const std::string_view digits = hex ? match.group(1) : match.group(2);
    std::uint64_t value = 0;
    for (char c : digits) {
      // Setting bit 0x20 folds hex letters to lower case: "F" gives 15, so "&#x2F;" becomes 2 * 16
      // + 15 = 47, a "/".
      const int digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
      // Checking after each digit keeps the 64-bit value from overflowing however long the
      // reference is.
      if (value > 0xFFFFFFFFull) return std::string(match.group(0));
    }
    // Surrogates and values beyond Unicode are no characters, so such a reference stays as
    // written.
    if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF)) return std::string(match.group(0));
    return text::fromCodePoint(static_cast<char32_t>(value));
  });
}

std::string decodeHtmlEntitiesInUrl(std::string_view url) {
  // These three replacements need no pattern, so ampersands are decoded even if the numeric
  // pattern did not compile.
  std::string text = replaceIgnoringCase(std::string(url), "&amp;", "&");
  text = replaceIgnoringCase(std::move(text), "&#38;", "&");
  text = replaceIgnoringCase(std::move(text), "&#x26;", "&");
  return replacingNumericHtmlEntities(text);
}

std::string removingInvisibleUrlArtifacts(std::string_view input) {
  static const std::set<char32_t> invisible = {0x00AD, 0x034F, 0x061C, 0x180E, 0x200B, 0x200C, 0x200D,
                                               0x200E, 0x200F, 0x2060, 0x2061, 0x2062, 0x2063, 0x2064,
                                               0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF};
  const std::u16string utf16 = text::toUtf16(input);
  std::string out;
  for (std::size_t i = 0; i < utf16.size();) {
    char32_t scalar = utf16[i];
    std::size_t width = 1;
    // A surrogate pair is combined before the lookup: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    if (scalar >= 0xD800 && scalar <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      scalar = 0x10000 + ((scalar - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      width = 2;
    }
    if (!invisible.contains(scalar)) out += text::fromCodePoint(scalar);
    i += width;
  }
  return out;
}

std::vector<std::string> deduplicatedUrls(const std::vector<std::string>& urls) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  // The key only decides what is a duplicate; the first spelling is kept, in input order.
  for (const auto& url : urls)
    if (seen.insert(normalizeImportUrlForDedup(url)).second) kept.push_back(url);
  return kept;
}

std::vector<std::string> extractUrls(std::string_view input) {
  const std::string joined = textByJoiningSoftWrappedUrlLines(input);
  const Regex* pattern = urlPattern();
  if (joined.empty() || !pattern) return {};
  std::vector<std::string> result;
  std::set<std::string> seen;
  for (const RegexMatch& match : pattern->findAll(joined)) {
    std::string candidate =
        removingInvisibleUrlArtifacts(decodeHtmlEntitiesInUrl(cleanTrailingPunctuation(match.group(0))));
    // This comes after the cleaning, so that the scheme test and the dedup key see the final
    // address.
    if (!hasScheme(candidate)) candidate = "https://" + candidate;
    if (seen.insert(normalizeImportUrlForDedup(candidate)).second) result.push_back(std::move(candidate));
  }
  return result;
}

std::string urlFreeText(std::string_view input) {
  const std::string joined = textByJoiningSoftWrappedUrlLines(input);
  const Regex* pattern = urlPattern();
  if (!pattern) return joined;
  // Uses the same joining and pattern as extractUrls. The whole match goes, including trailing
  // punctuation that extractUrls would only trim.
  return pattern->replaceAll(joined, [](const RegexMatch&) { return std::string(); });
}

std::vector<std::string> linkHrefUrls(std::string_view html) {
  const Regex* pattern = anchorHrefPattern();
  if (!pattern) return {};
  std::vector<std::string> collected;
  for (const RegexMatch& match : pattern->findAll(html)) {
    std::optional<std::string_view> value;
    for (std::size_t group = 1; group <= 3 && !value; ++group)
      if (match.matched(group)) value = match.group(group);
    if (!value) continue;
    // Decoding comes first because the address pattern needs a literal "://". A relative href such
    // as "/about" matches nothing and adds nothing.
    for (auto& url : extractUrls(decodeHtmlEntitiesInUrl(*value))) collected.push_back(std::move(url));
  }
  // extractUrls removes repeats within one href only; this removes them across anchors.
  return deduplicatedUrls(collected);
}

}  // namespace ls::ImportClipboardReader
