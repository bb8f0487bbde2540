/*
 * Judges by patterns and character counts whether clipboard content is one link with its preview.
 * The HTML side drops the invisible blocks, counts linked addresses, then weighs what text stands
 * outside the anchors. The plain-text side splits the text into lines, takes candidate addresses
 * from the first and last, and accepts one when its length and the other addresses fit. Addresses
 * are compared through one dedup normalisation, never as raw strings. Patterns are function-local
 * statics, built on first use and only read afterwards.
 */
#include "app/importsetup/import_link_preview.h"

#include <memory>

#include "app/importsetup/import_clipboard_reader.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls::ImportClipboardReader {
namespace {

// A pattern that fails to compile becomes null instead of an exception, so each user has to allow
// for null: deletion and counting act as if nothing matched, and the yes/no tests answer false.
std::unique_ptr<Regex> compiled(std::string_view pattern, unsigned flags = Regex::None) {
  try {
    return std::make_unique<Regex>(pattern, flags);
  } catch (const RegexError&) {
    return nullptr;
  }
}

// DotAll lets `.*?` run across line breaks; without it a script or anchor spread over several
// lines would not match.
constexpr unsigned kBlock = Regex::CaseInsensitive | Regex::DotAll;

std::string deleting(const Regex* pattern, std::string_view text) {
  if (!pattern) return std::string(text);
  return pattern->replaceAll(text, [](const RegexMatch&) { return std::string(); });
}

// Shared by the counting and the deleting in isLinkOnlyHtml, so both agree on what an anchor is.
const Regex* anchorPattern() {
  static const auto pattern = compiled(R"(<a\b[^>]*>.*?</a>)", kBlock);
  return pattern.get();
}

// Head, style, script and comments out.
std::string strippedHtml(std::string_view html) {
  static const auto head = compiled(R"(<head\b[^>]*>.*?</head>)", kBlock);
  static const auto style = compiled(R"(<style\b[^>]*>.*?</style>)", kBlock);
  static const auto script = compiled(R"(<script\b[^>]*>.*?</script>)", kBlock);
  static const auto comment = compiled(R"(<!--.*?-->)", Regex::DotAll);
  // Runs from the inside out: head, style, script, then comments, each on the output of the one
  // before.
  return deleting(comment.get(), deleting(script.get(), deleting(style.get(), deleting(head.get(), html))));
}

// Tags go without a space in their place, so `<p>a</p><p>b</p>` gives "ab". Of the entities only
// the non-breaking space is decoded; `&amp;` stays as written.
std::string visibleText(std::string_view html) {
  static const auto tag = compiled(R"(<[^>]+>)");
  static const auto nbsp = compiled(R"(&nbsp;|&#160;|&#x0*a0;)", Regex::CaseInsensitive);
  std::string text = deleting(tag.get(), html);
  if (nbsp) text = nbsp->replaceAll(text, [](const RegexMatch&) { return std::string(" "); });
  text = text::replacingOccurrences(text, "\u00A0", " ");
  return text::trimWhitespace(text);
}

std::size_t matchCount(const Regex* pattern, std::string_view text) { return pattern ? pattern->findAll(text).size() : 0; }

std::string key(std::string_view url) { return normalizeImportUrlForDedup(url); }

// The one address of a URL line.
std::optional<std::string> urlLineAddress(std::string_view line) {
  // A short label may share the line: "来源：" before the address trims to 来源, 2 characters, and
  // passes, while 13 or more make it a sentence with a link in it. Two addresses on a line give
  // nothing.
  const auto urls = extractUrls(line);
  if (urls.size() != 1) return std::nullopt;
  static const std::u32string trimSet = U" \t:：-—–|｜[]【】()（）<>《》\"'“”‘’";
  // Each character of the trim set is a single UTF-16 unit, so trimming unit by unit cannot split
  // a character, as bytes of UTF-8 could.
  const std::u16string rest = text::toUtf16(urlFreeText(line));
  std::size_t begin = 0, end = rest.size();
  auto inSet = [&](char16_t c) { return trimSet.find(static_cast<char32_t>(c)) != std::u32string::npos; };
  while (begin < end && inSet(rest[begin])) ++begin;
  while (end > begin && inSet(rest[end - 1])) --end;
  if (compactCharacterCount(text::fromUtf16(rest.substr(begin, end - begin))) >= 13) return std::nullopt;
  return urls.front();
}

std::optional<std::string> bareHost(std::string_view url) {
  auto components = UrlComponents::parse(url);
  if (!components) return std::nullopt;
  auto host = components->lowercasedHost();
  if (host && text::startsWith(*host, "www.")) host->erase(0, 4);
  return host;
}

}  // namespace

std::size_t compactCharacterCount(std::string_view input) {
  static const auto whitespace = compiled(R"(\s)");
  const std::string valid = text::toValidUtf8(input);
  if (!whitespace) return text::scalarCount(valid);
  return text::scalarCount(deleting(whitespace.get(), valid));
}

// Folding white space lets markup and plain text with different line breaks compare equal: "A \n
// B" becomes "A B".
std::string normalizedInlineText(std::string_view input) {
  static const auto run = compiled(R"(\s+)");
  std::string text(input);
  if (run) text = run->replaceAll(text, [](const RegexMatch&) { return std::string(" "); });
  return text::trimWhitespace(text);
}

// An anchor without text, such as one around an image, still adds an empty string, which callers
// have to skip.
std::vector<std::string> anchorInnerTexts(std::string_view html) {
  static const auto anchor = compiled(R"(<a\b[^>]*>(.*?)</a>)", kBlock);
  std::vector<std::string> texts;
  if (!anchor) return texts;
  for (const auto& match : anchor->findAll(html)) texts.push_back(normalizedInlineText(visibleText(match.group(1))));
  return texts;
}

// The name may stand anywhere inside a class or id value of any element, so `class="big
// link-card"` counts, but only beside exactly one linked address.
bool isMarkedRichLinkPreview(std::string_view html) {
  static const auto marker = compiled(
      R"re((?i)(?:class|id)\s*=\s*["'][^"']*(?:link-preview|link_preview|preview-card|link-card|rich-link|rich_link|bookmark-card|url-card|og-card)[^"']*["'])re");
  return linkHrefUrls(html).size() == 1 && marker && marker->search(html);
}

bool isGenericSingleLinkPreview(std::string_view html, const std::optional<std::string>& plainText) {
  if (!plainText) return false;
  if (linkHrefUrls(html).size() != 1) return false;
  const std::string visible = normalizedInlineText(visibleText(html));
  if (visible != normalizedInlineText(*plainText)) return false;
  for (const auto& text : anchorInnerTexts(html)) {
    // An empty string is a prefix of every text, so an image link would otherwise accept any page.
    if (text.empty()) continue;
    if (text::startsWith(visible, text) || text::endsWith(visible, text)) return true;
  }
  return false;
}

bool isLinkOnlyHtml(std::string_view html, const std::optional<std::string>& plainText, bool hasExplicitSourceUrl) {
  const std::string stripped = strippedHtml(html);
  const std::size_t linked = linkHrefUrls(stripped).size();
  // An anchor whose address was not counted is let through only when the source address is known
  // separately and it is the sole anchor.
  const bool goOn = linked == 1 || (linked == 0 && hasExplicitSourceUrl && matchCount(anchorPattern(), stripped) == 1);
  if (!goOn) return false;
  const std::string rest = visibleText(deleting(anchorPattern(), stripped));
  if (rest.empty()) {
    if (!plainText || text::isBlank(*plainText)) return true;
    if (normalizedInlineText(visibleText(stripped)) == normalizedInlineText(*plainText)) return true;
    const auto inMarkup = extractUrls(stripped);
    const auto inPlain = extractUrls(*plainText);
    // The texts differ, so one common address decides. It is sought in the markup, not the visible
    // text, since it may stand only in an attribute.
    for (const auto& a : inMarkup)
      for (const auto& b : inPlain)
        if (key(a) == key(b)) return true;
    return false;
  }
  // Text outside the anchors needs one of three proofs, and each asks for exactly one linked
  // address; a payload let in by its explicit source alone therefore ends as false here. The
  // length test counts anchor text too: 99 characters pass, 100 go on to the last test.
  if (isMarkedRichLinkPreview(stripped)) return true;
  if (linked == 1 && compactCharacterCount(visibleText(stripped)) < 100) return true;
  return isGenericSingleLinkPreview(stripped, plainText);
}

bool isLikelyPlainTextPreviewSourceLine(std::string_view input) {
  // Takes a bare domain such as news.example.com; a scheme, port or path makes it fail.
  static const auto domain = compiled(R"(^[A-Za-z0-9](?:[A-Za-z0-9-]*\.)+[A-Za-z]{2,}$)");
  static const auto whitespace = compiled(R"(\s)");
  const std::string line = text::trimWhitespace(input);
  if (line.empty() || compactCharacterCount(line) > 80) return false;
  if (!whitespace || whitespace->search(line)) return false;
  return domain && domain->search(line);
}

bool isLikelyPlainTextPreviewSourceUrlLine(std::string_view line, std::string_view primaryUrl) {
  const auto address = urlLineAddress(line);
  if (!address) return false;
  auto lineUrl = UrlComponents::parse(*address);
  auto primary = UrlComponents::parse(primaryUrl);
  // Both must parse before hosts are compared: bareHost gives nothing on failure, and two nothings
  // would be equal.
  if (!lineUrl || !primary) return false;
  if (bareHost(*address) != bareHost(primaryUrl)) return false;
  std::string_view path = lineUrl->path();
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path.empty() && !lineUrl->query() && !lineUrl->fragment();
}

bool nonPrimaryUrlsAreSourceLines(const std::vector<std::string>& lines, std::string_view primaryUrl) {
  const std::string primaryKey = key(primaryUrl);
  for (const auto& line : lines)
    for (const auto& url : extractUrls(line))
      if (key(url) != primaryKey && !isLikelyPlainTextPreviewSourceUrlLine(line, primaryUrl)) return false;
  return true;
}

bool hasPlainTextLinkPreviewSourceLine(const std::vector<std::string>& lines, std::string_view primaryUrl) {
  const std::string primaryKey = key(primaryUrl);
  for (const auto& line : lines) {
    // The primary address's own line is passed over; a home page would otherwise vouch for itself
    // as its source.
    if (auto address = urlLineAddress(line); address && key(*address) == primaryKey) continue;
    if (isLikelyPlainTextPreviewSourceLine(line) || isLikelyPlainTextPreviewSourceUrlLine(line, primaryUrl)) return true;
  }
  return false;
}

std::optional<std::string> plainTextLinkPreviewPrimaryUrl(std::string_view text, const std::vector<std::string>& urls,
                                                          std::string_view textWithoutUrls) {
  if (urls.empty()) return std::nullopt;
  // CR LF splits twice; the empty piece between is dropped below.
  static const auto breaks = compiled("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]");
  std::vector<std::string> lines;
  for (const auto& piece : breaks ? breaks->split(text) : std::vector<std::string>{std::string(text)}) {
    std::string line = text::trimWhitespace(piece);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  if (lines.size() < 2) return std::nullopt;
  std::vector<std::string> candidates;
  for (const auto* line : {&lines.front(), &lines.back()})
    if (auto address = urlLineAddress(*line)) candidates.push_back(*address);
  const std::size_t t = compactCharacterCount(textWithoutUrls);
  // Addresses with no other text are a list of links, not a preview.
  if (candidates.empty() || t == 0) return std::nullopt;
  // Walked backwards, so the last line's address wins over the first's. Up to 320 characters a
  // lone address is enough; up to 1200 a source line is needed as well. A 500-character text
  // ending in its address passes only if another line reads, say, example.com.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    const bool othersAreSources = nonPrimaryUrlsAreSourceLines(lines, *it);
    if (t <= 320 && (urls.size() == 1 || othersAreSources)) return *it;
    if (othersAreSources && hasPlainTextLinkPreviewSourceLine(lines, *it) && t <= 1200) return *it;
  }
  return std::nullopt;
}

}  // namespace ls::ImportClipboardReader
