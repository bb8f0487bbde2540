/*
 * Decides which tags and attributes stay in cleaned HTML and turns presentational markup into
 * semantic markup. The tag tests are binary searches in sorted tables; the attribute test is a
 * chain of rules that ends in refusal. Link-like elements go through a short pipeline: a target is
 * picked from data attributes and made into an href, then the children move into a new anchor,
 * inside an emphasis element where the source had one. Names are compared exactly, so they must
 * arrive in lower case.
 */
#include "core/cleaning/tag_rules.h"

#include <algorithm>
#include <array>

#include "core/cleaning/cleaning_text.h"
#include "core/cleaning/image_sources.h"
#include "core/cleaning/link_targets.h"
#include "core/cleaning/url_safety.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Sorts a copy at compile time, so the tables can be written in any order and still meet the
// precondition of the binary searches below.
template <std::size_t N>
constexpr std::array<std::string_view, N> sorted(std::array<std::string_view, N> names) {
  std::sort(names.begin(), names.end());
  return names;
}

constexpr auto kAllowedTags = sorted(std::array<std::string_view, 33>{
    "a", "article", "blockquote", "br", "code", "details", "div", "em", "figcaption", "figure", "h1",
    "h2", "h3", "h4", "h5", "h6", "hr", "img", "li", "ol", "p", "pre", "section", "span", "strong",
    "summary", "table", "tbody", "td", "th", "thead", "tr", "ul"});

// Raw-text and escapable raw-text elements, the inert template, and frame content: unwrapping
// would turn their source text into article text.
constexpr auto kDroppedWholeTags = sorted(std::array<std::string_view, 12>{
    "script", "style", "template", "iframe", "noembed", "noframes", "xmp", "plaintext", "textarea",
    "title", "frameset", "frame"});

constexpr std::array<std::string_view, 6> kLinkLikeTags{"span", "strong", "em", "b", "i", "code"};
constexpr std::array<std::string_view, 4> kLinkTargetAttributes{"data-href", "data-url", "data-link", "data-link-url"};

// Bold means the keyword or a weight of 600 to 900 in whole hundreds: "font-weight: 700" matches,
// "font-weight: 500" does not. The end is open, so "bolder" matches too.
const Regex& boldStylePattern() {
  static const Regex pattern(R"(font-weight\s*:\s*(bold|[6-9]00))", Regex::CaseInsensitive);
  return pattern;
}

const Regex& italicStylePattern() {
  static const Regex pattern(R"(font-style\s*:\s*italic)", Regex::CaseInsensitive);
  return pattern;
}

bool isCaptureSourceMarker(std::string_view value) {
  const std::string lower = cleaning::lowercased(value);
  return lower == "x" || lower == "chatgpt" || lower == "wechat";
}

}  // namespace

bool isAllowedTag(std::string_view lowerTag) {
  return std::binary_search(kAllowedTags.begin(), kAllowedTags.end(), lowerTag);
}

bool isDroppedWholeTag(std::string_view lowerTag) {
  return std::binary_search(kDroppedWholeTags.begin(), kDroppedWholeTags.end(), lowerTag);
}

// The value matters only for some names: an anchor keeps title, target and rel whatever they hold,
// but href only when isSafeUrl accepts it, and an image's src depends on isSafeImageSource.
bool isAllowedAttribute(std::string_view tag, std::string_view name, std::string_view value, bool isChatGPTCapture) {
  if (name.starts_with("on")) return false;
  if (name == "style") return true;
  if (tag == "a" && (name == "href" || name == "title" || name == "target" || name == "rel")) {
    return name != "href" || isSafeUrl(value);
  }
  if (tag == "img" && (name == "src" || name == "alt" || name == "title")) {
    return name != "src" || isSafeImageSource(value);
  }
  if (tag == "img" && name == "data-ls-emoji") return true;
  if (tag == "section" && name == "data-ls-turn") {
    const std::string lower = cleaning::lowercased(value);
    return lower == "user" || lower == "assistant";
  }
  // Outside a ChatGPT capture this branch is skipped, no later rule matches such a name on an
  // article, and the final return refuses it.
  if (isChatGPTCapture && tag == "article" && name.starts_with("data-ls-")) {
    return isSafeChatGPTCaptureMetadataAttribute(name, value);
  }
  if (tag == "section" && name == "data-ls-video") return cleaning::lowercased(value) == "wechat";
  if (tag == "section" && name == "data-ls-video-id") {
    static const Regex kVideoId(R"(^wxv_[0-9A-Za-z_\-]+$)");
    return kVideoId.search(value);
  }
  if (tag == "a" && (name == "data-ls-video-link" || name == "data-ls-citation")) return true;
  if (tag == "img" && name == "data-ls-citation-icon") return true;
  if (tag == "span" && (name == "data-ls-citation-domain" || name == "data-ls-citation-count")) return true;
  if (tag == "details" && name == "open") return true;
  if (name == "class" || name == "id") return true;
  // The capture-source marker stays so that cleaning stored HTML again picks the same site rules,
  // and the reader can tell a WeChat article's subtree.
  if (name == "data-larkspan-source") return isCaptureSourceMarker(value);
  return false;
}

bool semanticRename(html::Element& element) {
  const std::string_view tag = element.tagName();
  if (tag == "b") return element.setTagName("strong");
  if (tag == "i") return element.setTagName("em");
  if (tag == "section") {
    return element.attr("data-role") == "title" && element.setTagName("h2");
  }
  if (tag == "span") {
    const std::string_view style = element.attr("style");
    if (style.empty()) return false;
    // Bold is tested first, so a span that is both bold and italic becomes strong;
    // linkSemanticWrapperTag uses the same order and gives the same answer.
    if (boldStylePattern().search(style)) return element.setTagName("strong");
    if (italicStylePattern().search(style)) return element.setTagName("em");
  }
  return false;
}

std::string selectLinkLikeTarget(const html::Element& element) {
  for (std::string_view name : kLinkTargetAttributes) {
    const std::string_view value = element.attr(name);
    if (value.empty()) continue;
    if (!text::trimSpaces(value).empty()) return std::string(value);
  }
  return {};
}

// Accepts the names from before and after semanticRename, so the result does not depend on whether
// renaming has already run.
std::string linkSemanticWrapperTag(const html::Element& element) {
  const std::string_view tag = element.tagName();
  if (tag == "strong" || tag == "b") return "strong";
  if (tag == "em" || tag == "i") return "em";
  if (tag == "code") return "code";
  if (tag == "span") {
    const std::string_view style = element.attr("style");
    if (boldStylePattern().search(style)) return "strong";
    if (italicStylePattern().search(style)) return "em";
  }
  return {};
}

// Every check that can return null comes before the first child is moved, so a null result leaves
// the element as it was. A bold span with a usable data-url yields an anchor holding a strong that
// holds the old children; the caller has to put that anchor into the tree.
html::Element* linkLikeInlineElementToAnchor(html::Element& element, std::optional<std::string_view> baseUrl) {
  const std::string_view tag = element.tagName();
  if (std::find(kLinkLikeTags.begin(), kLinkLikeTags.end(), tag) == kLinkLikeTags.end()) return nullptr;
  const std::string target = selectLinkLikeTarget(element);
  if (target.empty()) return nullptr;
  const std::string href = normalizeHrefTarget(target, baseUrl);
  if (href.empty()) return nullptr;
  html::Document& document = element.document();
  html::Element* anchor = document.createElement("a");
  if (anchor == nullptr) return nullptr;
  anchor->setAttr("href", href);
  anchor->setAttr("target", "_blank");
  anchor->setAttr("rel", "noreferrer");
  html::Element* into = anchor;
  const std::string wrapperTag = linkSemanticWrapperTag(element);
  if (!wrapperTag.empty()) {
    if (html::Element* wrapper = document.createElement(wrapperTag)) {
      anchor->appendChild(wrapper);
      into = wrapper;
    }
  }
  // Relies on appendChild taking the child out of the element, which brings up the next one. A
  // refused append has to end the loop, or the same child would come up forever.
  while (html::Node* child = element.firstChild()) {
    if (!into->appendChild(child)) break;
  }
  return anchor;
}

// An anchor without href is left alone. When the normaliser returns nothing, "#note" or "/page"
// stays as written, while "page.html" is removed because isSafeUrl accepts no such beginning.
void normalizeAnchorHref(html::Element& anchor, std::optional<std::string_view> baseUrl) {
  const std::optional<std::string_view> href = anchor.findAttr("href");
  if (!href) return;
  const std::string normalized = normalizeHrefTarget(text::trimSpaces(*href), baseUrl);
  if (!normalized.empty()) {
    anchor.setAttr("href", normalized);
  } else if (!isSafeUrl(*href)) {
    // An href that could not be made absolute stays only when it is a safe relative one.
    anchor.removeAttr("href");
  }
}

}  // namespace ls
