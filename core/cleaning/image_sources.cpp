/*
 * Works out which address an image really shows when a page hides it behind a placeholder, and
 * reduces image addresses to a form in which two spellings of one picture compare equal.
 * promoteLazyImageSource drives the first half: it reads src, asks lazyImageSource for a candidate
 * from the lazy attributes, the srcset lists or an enclosing picture, passes it through
 * normalizeImageSource and writes the outcome back to the element. canonicalMediaDedupSource is
 * the second half and changes no element. The functions share only constant tables and patterns,
 * so they need no set-up call.
 */
#include "core/cleaning/image_sources.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/cleaning/cleaning_text.h"
#include "core/cleaning/site_hosts.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/net/url.h"
#include "core/net/web_url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Entries must be lower case, because class tokens are lower-cased before the comparison. The
// selector in htmlContainsWeChatLazyPlaceholderResidue spells the same names out again, so a name
// added here has to be added there too.
constexpr std::array<std::string_view, 2> kLazyPlaceholderClassNames{"wx_img_placeholder", "js_img_placeholder"};

// The order is the priority: lazyImageSource takes the first of these whose value is not blank and
// looks no further.
constexpr std::array<std::string_view, 8> kLazySourceAttributes{
    "data-src", "data-original", "data-original-src", "data-lazy-src",
    "data-origin-src", "data-actualsrc", "data-backsrc", "data-croporisrc"};

// Also tried in order, but an attribute whose candidates are all invalid passes the turn to the
// next. The picture selector in lazyImageSource repeats these names and must stay in step.
constexpr std::array<std::string_view, 3> kSrcsetAttributes{"srcset", "data-srcset", "data-original-srcset"};

bool isLazyPlaceholderClass(std::string_view token) {
  const std::string lower = cleaning::lowercased(token);
  return std::find(kLazyPlaceholderClassNames.begin(), kLazyPlaceholderClassNames.end(), lower) !=
         kLazyPlaceholderClassNames.end();
}

// The ASCII members of Unicode White_Space.
bool isAsciiWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Splits at Unicode white space, dropping empty tokens.
std::vector<std::string> whitespaceTokens(std::string_view text) {
  // Needed only for text with non-ASCII bytes; plain ASCII, the common case for class lists, is
  // split by hand below without the regex.
  static const Regex kWhitespace(R"(\s+)");
  std::vector<std::string> tokens;
  if (cleaning::isAscii(text)) {
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && isAsciiWhiteSpace(text[i])) ++i;
      std::size_t j = i;
      while (j < text.size() && !isAsciiWhiteSpace(text[j])) ++j;
      if (j > i) tokens.emplace_back(text.substr(i, j - i));
      i = j;
    }
    return tokens;
  }
  // White space at the start or end of the text leaves an empty piece there, which must not become
  // a token.
  for (std::string& piece : kWhitespace.split(text))
    if (!piece.empty()) tokens.push_back(std::move(piece));
  return tokens;
}

// Narrower than isAsciiWhiteSpace: a vertical tab is not a space to HTML, so in a srcset it stays
// part of the URL or descriptor.
bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Empty text is refused, which is what rejects a descriptor that is a bare "w" or "h" with no
// number before it.
bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The HTML standard's valid floating-point number: "1", "1.5", ".5", "-2", "1e3".
bool isFloatingPointNumber(std::string_view text) {
  // Only a minus may lead; "+1" fails later because the plus is not a digit.
  if (text.starts_with('-')) text.remove_prefix(1);
  const std::size_t exponent = text.find_first_of("eE");
  // For "1e3" the power is "3" and "1" goes on to the checks below. "1e" is refused, its power
  // being empty.
  if (exponent != std::string_view::npos) {
    std::string_view power = text.substr(exponent + 1);
    if (power.starts_with('-') || power.starts_with('+')) power.remove_prefix(1);
    if (!isDigits(power)) return false;
    text = text.substr(0, exponent);
  }
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return isDigits(text);
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = text.substr(dot + 1);
  // Digits may be missing before the dot but not after it: ".5" passes, "1." does not.
  return (whole.empty() || isDigits(whole)) && isDigits(fraction);
}

struct SrcsetCandidate {
  std::string url;
  // Empty for a candidate with a density or with no descriptor; bestSrcsetCandidate then has no
  // width to compare it by.
  std::optional<long long> width;
};

// One candidate's descriptors, as the standard judges them; nothing when they are invalid, and
// the candidate is then dropped. The letters are read in either case, which browsers do not:
// a page's "800W" still names a width.
std::optional<SrcsetCandidate> describedCandidate(std::string url, const std::vector<std::string>& descriptors) {
  SrcsetCandidate candidate{std::move(url), std::nullopt};
  bool density = false;
  bool height = false;
  for (const std::string& descriptor : descriptors) {
    // Setting bit 0x20 lower-cases an ASCII letter, so "800W" and "800w" both end in 'w' here.
    const char last = static_cast<char>(descriptor.empty() ? '\0' : (descriptor.back() | 0x20));
    const std::string_view number = std::string_view(descriptor).substr(0, descriptor.size() - 1);
    // Each kind of descriptor may appear once, and a width excludes a density: "800w 2x" drops the
    // candidate, whichever comes first.
    if (last == 'w' && !candidate.width && !density && isDigits(number)) {
      long long width = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), width);
      // A width too large for long long is reported as an error by from_chars and drops the
      // candidate, as does a width of zero.
      if (error != std::errc() || end != number.data() + number.size() || width == 0) return std::nullopt;
      candidate.width = width;
    } else if (last == 'x' && !candidate.width && !density && !height && isFloatingPointNumber(number) &&
               !number.starts_with('-')) {
      // The sign is tested apart because isFloatingPointNumber accepts "-2". The density's value
      // is not kept, only that there was one.
      density = true;
    } else if (last == 'h' && !height && !density && isDigits(number)) {
      height = true;
    } else {
      return std::nullopt;
    }
  }
  // Checked after the loop because the order is free: "600h 800w" is valid, "600h" alone is not.
  if (height && !candidate.width) return std::nullopt;
  return candidate;
}

// The HTML standard's "parse a srcset attribute": a URL runs to the next white space, commas
// inside it included (CDN transformation paths, data URIs), and a candidate ends at a comma
// after its URL or after its descriptors, never at one inside parentheses.
std::vector<SrcsetCandidate> srcsetCandidates(std::string_view value) {
  std::vector<SrcsetCandidate> candidates;
  std::size_t at = 0;
  while (true) {
    while (at < value.size() && (isHtmlSpace(value[at]) || value[at] == ',')) ++at;
    // The only way out of the loop. Stray commas and spaces before a candidate have just been
    // skipped, so a value such as ", ," ends here with no candidates.
    if (at >= value.size()) return candidates;
    const std::size_t urlStart = at;
    while (at < value.size() && !isHtmlSpace(value[at])) ++at;
    std::string url(value.substr(urlStart, at - urlStart));
    std::vector<std::string> descriptors;
    // A comma stuck to the URL ends the candidate before any descriptor: "a.jpg, b.jpg 2x" gives a
    // bare a.jpg, then b.jpg with its density. The URL cannot become empty, since leading commas
    // were skipped before it began.
    if (url.ends_with(',')) {
      while (url.ends_with(',')) url.pop_back();
    } else {
      while (at < value.size() && isHtmlSpace(value[at])) ++at;
      std::string current;
      bool inParens = false;
      const auto flush = [&] {
        if (!current.empty()) descriptors.push_back(std::move(current));
        // A moved-from string has unspecified content, so it is emptied explicitly before the next
        // descriptor is collected.
        current.clear();
      };
      for (; at < value.size(); ++at) {
        const char c = value[at];
        // Inside parentheses commas and spaces are ordinary characters. Nesting is not counted:
        // the first ")" closes, and an unclosed "(" runs to the end of the value.
        if (inParens) {
          current += c;
          if (c == ')') inParens = false;
        } else if (isHtmlSpace(c)) {
          flush();
        } else if (c == ',') {
          ++at;
          break;
        } else {
          current += c;
          if (c == '(') inParens = true;
        }
      }
      // A descriptor ended by a comma or by the end of the value has met no space to flush it;
      // without this the "800w" of "a.jpg 800w" would be lost.
      flush();
    }
    if (auto candidate = describedCandidate(std::move(url), descriptors)) candidates.push_back(std::move(*candidate));
  }
}

std::string firstSrcsetSource(const html::Element& element) {
  for (std::string_view name : kSrcsetAttributes) {
    if (auto best = bestSrcsetCandidate(element.attr(name))) return std::move(*best);
  }
  return {};
}

std::string deleteNoBreakSpaces(std::string text) {
  // The search resumes at the same position after an erase, because the following bytes have moved
  // there; adjacent no-break spaces are thus all removed.
  for (std::size_t at = text.find("\xC2\xA0"); at != std::string::npos; at = text.find("\xC2\xA0", at)) text.erase(at, 2);
  return text;
}

}  // namespace

// An empty result means the source is refused. Inline images come back without being resolved;
// everything else must resolve to http or https.
std::string normalizeImageSource(std::string_view source, std::optional<std::string_view> baseUrl) {
  std::string text = deleteNoBreakSpaces(text::trimSpaces(source));
  if (text.empty()) return {};
  if (text.starts_with("javascript") || text.starts_with("data:text")) return {};
  if (text.starts_with("data:image/")) return text;
  // A source without a scheme is fetched over https, whatever page it came from.
  if (text.starts_with("//")) text.insert(0, "https:");
  const std::optional<WebUrl> resolved = WebUrl::resolve(text, baseUrl);
  // This also stops what the case-sensitive prefix tests above let by, such as "JAVASCRIPT:",
  // along with schemes like file or blob.
  if (!resolved || (resolved->scheme != "http" && resolved->scheme != "https")) return {};
  return resolved->href();
}

// Returns the value as the page wrote it, possibly relative, so the caller has to normalise it.
// The image's own attributes come before those of a surrounding picture.
std::string lazyImageSource(const html::Element& element) {
  for (std::string_view name : kLazySourceAttributes) {
    std::string value = text::trimSpaces(element.attr(name));
    if (!value.empty()) return value;
  }
  if (std::string source = firstSrcsetSource(element); !source.empty()) return source;
  const html::Element* parent = element.parent();
  if (parent != nullptr && cleaning::lowercased(parent->tagName()) == "picture") {
    static const html::Selector kPictureSources(
        "source[srcset], source[data-srcset], source[data-original-srcset]");
    // Only the first source carrying one of the attributes is read; if its candidates are all
    // invalid, the result is empty.
    if (const html::Element* source = kPictureSources.selectFirst(*parent)) return firstSrcsetSource(*source);
  }
  return {};
}

// The widest candidate wins: "a.jpg 400w, b.jpg 800w" gives b.jpg, and of two equal widths the
// first stays. When none has a width the last is taken, so "a.jpg 1x, b.jpg 2x" gives b.jpg by
// position, not by comparing densities.
std::optional<std::string> bestSrcsetCandidate(std::string_view srcset) {
  const std::vector<SrcsetCandidate> candidates = srcsetCandidates(srcset);
  if (candidates.empty()) return std::nullopt;
  const SrcsetCandidate* best = nullptr;
  for (const SrcsetCandidate& candidate : candidates) {
    // best is only ever set to a candidate that has a width, which makes the dereference of its
    // width valid.
    if (candidate.width && (best == nullptr || *candidate.width > *best->width)) best = &candidate;
  }
  if (best != nullptr) return best->url;
  return candidates.back().url;
}

std::vector<std::string> imgClassNames(const html::Element& element) { return whitespaceTokens(element.attr("class")); }

bool hasLazyPlaceholderClass(const html::Element& element) {
  for (const std::string& token : imgClassNames(element))
    if (isLazyPlaceholderClass(token)) return true;
  return false;
}

void removeLazyPlaceholderClasses(html::Element& element) {
  std::string kept;
  for (const std::string& token : imgClassNames(element)) {
    if (isLazyPlaceholderClass(token)) continue;
    if (!kept.empty()) kept.push_back(' ');
    kept += token;
  }
  // Removes the attribute rather than leaving an empty class behind. Otherwise the kept names are
  // rejoined with single spaces.
  if (kept.empty()) {
    element.removeAttr("class");
  } else {
    element.setAttr("class", kept);
  }
}

void promoteLazyImageSource(html::Element& image, std::optional<std::string_view> baseUrl) {
  const std::string current = text::trimSpaces(image.attr("src"));
  const std::string lazy = lazyImageSource(image);
  if (!lazy.empty() && (isPlaceholderImageSrc(current) || hasLazyPlaceholderClass(image) ||
                        cleaning::startsWithAsciiNoCase(current, "data:"))) {
    const std::string promoted = normalizeImageSource(lazy, baseUrl);
    // A lazy value that was refused or is itself inline data is not promoted, and the placeholder
    // classes then stay on the image.
    if (cleaning::startsWithAsciiNoCase(promoted, "http:") || cleaning::startsWithAsciiNoCase(promoted, "https:")) {
      image.setAttr("src", promoted);
      removeLazyPlaceholderClasses(image);
      return;
    }
  }
  // Without a promotion the image's own src is made absolute. If it is refused, the attribute is
  // left as it was.
  const std::string normalized = normalizeImageSource(current, baseUrl);
  if (!normalized.empty() && normalized != current) image.setAttr("src", normalized);
}

bool isPlaceholderImageSrc(std::string_view source) {
  const std::string lower = cleaning::lowercased(text::trimSpaces(source));
  if (lower.empty() || lower == "about:blank" || lower.starts_with("data:image/gif")) return true;
  // Matches anywhere in the address, so "img/Placeholder.png" counts by its file name alone.
  if (lower.find("placeholder") != std::string::npos || lower.find("transparent") != std::string::npos) return true;
  return isBlankSvgDataPlaceholder(lower);
}

// The caller must pass lower-cased text: the patterns look for "viewbox", which the usual
// "viewBox" spelling would not match.
bool isBlankSvgDataPlaceholder(std::string_view lowercasedSource) {
  if (!lowercasedSource.starts_with("data:image/svg")) return false;
  static const Regex kViewBox(R"(viewbox=['"]?0 0 1 1(?![\d.]))");
  // The look-ahead refuses a further digit or dot, so a view box of "0 0 1 16" is not taken for a
  // one-pixel picture.
  static const Regex kWidth(R"((?<![-\w])width=['"]?1(px)?['"]?(?![\d.]))");
  // The look-behind keeps "stroke-width=1" from counting as the picture's width.
  static const Regex kHeight(R"((?<![-\w])height=['"]?1(px)?['"]?(?![\d.]))");
  const std::optional<std::string> decoded = percentDecode(lowercasedSource);
  // Text that cannot be percent-decoded is searched as it stands.
  const std::string_view text = decoded ? std::string_view(*decoded) : lowercasedSource;
  if (kViewBox.search(text)) return true;
  return kWidth.search(text) && kHeight.search(text);
}

// Returns a reference to a static set, valid for the life of the program. Host and query names are
// compared in lower case, so the caller lower-cases both.
const std::set<std::string, std::less<>>& mediaDedupIgnoredQueryKeys(std::string_view lowercasedHost) {
  static const std::set<std::string, std::less<>> kAny{"w", "width", "h", "height", "dpr", "fit", "crop", "q", "quality"};
  static const std::set<std::string, std::less<>> kX = [] {
    auto keys = kAny;
    keys.insert({"name", "format"});
    return keys;
  }();
  static const std::set<std::string, std::less<>> kWeChat = [] {
    auto keys = kAny;
    keys.insert({"wxfrom", "wx_lazy", "tp", "from"});
    return keys;
  }();
  static const std::set<std::string, std::less<>> kBoth = [] {
    auto keys = kX;
    keys.insert(kWeChat.begin(), kWeChat.end());
    return keys;
  }();
  // A subdomain counts only when a dot stands right before the domain; a host that merely ends in
  // the same letters does not. The size test comes first so that the index of that dot cannot wrap
  // below zero.
  const bool x = lowercasedHost == site_hosts::kXMediaHost ||
                 (lowercasedHost.ends_with(site_hosts::kXMediaDomain) &&
                  lowercasedHost.size() > site_hosts::kXMediaDomain.size() &&
                  lowercasedHost[lowercasedHost.size() - site_hosts::kXMediaDomain.size() - 1] == '.');
  const bool weChat = lowercasedHost == site_hosts::kWeChatImageHost ||
                      (lowercasedHost.ends_with(site_hosts::kWeChatImageDomain) &&
                       lowercasedHost.size() > site_hosts::kWeChatImageDomain.size() &&
                       lowercasedHost[lowercasedHost.size() - site_hosts::kWeChatImageDomain.size() - 1] == '.');
  if (x && weChat) return kBoth;
  if (x) return kX;
  if (weChat) return kWeChat;
  return kAny;
}

// Drops the extension and any size suffix, so "/media/Ab.jpg:large" and "/media/Ab.png" both
// become "/media/Ab". The letter case of the name is kept.
std::string canonicalTwitterMediaPath(std::string_view path, std::string_view lowercasedHost) {
  static const Regex kSuffix(R"((?i)\.(?:jpg|jpeg|png|webp|gif)(?::(?:small|medium|large|orig))?$)");
  if (lowercasedHost != site_hosts::kXMediaHost || !path.starts_with("/media/")) return std::string(path);
  return kSuffix.replaceAll(path, "");
}

// Builds a key for comparison: the fragment goes, size and tracking parameters go, and the rest is
// sorted, so "?b=2&w=640&a=1" compares equal to "?a=1&b=2". A source that cannot be parsed is its
// own key.
std::string canonicalMediaDedupSource(std::string_view source) {
  auto components = UrlComponents::parse(source);
  if (!components) return std::string(source);
  (void)components->setFragment(std::nullopt);
  // Without a host, as in a relative path, only the fragment is removed.
  if (components->host()) {
    const std::string host = cleaning::lowercased(*components->host());
    const std::string path = canonicalTwitterMediaPath(components->path(), host);
    if (path != components->path()) (void)components->setPath(path);
    auto items = components->queryItems();
    if (items && !items->empty()) {
      const auto& ignored = mediaDedupIgnoredQueryKeys(host);
      std::vector<UrlQueryItem> kept;
      for (auto& item : *items) {
        const std::string lowerName = cleaning::lowercased(item.name);
        // Names are lower-cased just for this test; a parameter that is kept retains its own
        // spelling.
        if (ignored.contains(lowerName) || lowerName.starts_with("utm_")) continue;
        kept.push_back(std::move(item));
      }
      std::stable_sort(kept.begin(), kept.end(), [](const UrlQueryItem& a, const UrlQueryItem& b) {
        if (a.name != b.name) return a.name < b.name;
        // A missing value sorts like an empty one, and the stable sort leaves such pairs in page
        // order.
        return a.value.value_or(std::string()) < b.value.value_or(std::string());
      });
      if (kept.empty()) {
        components->setQueryItems(std::nullopt);
      } else {
        components->setQueryItems(kept);
      }
    }
  }
  return components->string().value_or(std::string(source));
}

bool isXAvatarImage(const html::Element& image) {
  // Lower-cased after the canonical form is built, because the path rules there keep the letter
  // case while the searches below expect lower case.
  const std::string key = cleaning::lowercased(canonicalMediaDedupSource(text::trimWhitespace(image.attr("src"))));
  const std::string domain(site_hosts::kXMediaDomain);
  return key.find(domain + "/profile_images/") != std::string::npos ||
         key.find(domain + "/sticky/default_profile_images/") != std::string::npos;
}

bool htmlContainsWeChatLazyPlaceholderResidue(std::string_view html) {
  bool mentioned = false;
  // A plain text search first, so that HTML without either name is never parsed.
  for (std::string_view name : kLazyPlaceholderClassNames) mentioned = mentioned || html.find(name) != std::string_view::npos;
  if (!mentioned) return false;
  const auto document = html::Document::parse(html);
  // HTML that mentions a name but cannot be parsed is reported as having residue.
  if (document == nullptr) return true;
  static const html::Selector kResidue("img.wx_img_placeholder, img.js_img_placeholder");
  // The name must be a class on an img; an article that only mentions it in its text does not
  // count.
  return kResidue.selectFirst(*document) != nullptr;
}

}  // namespace ls
