#include "core/cleaning/html_sanitizer.h"

#include <unordered_map>
#include <vector>

#include "core/cleaning/cleaning_text.h"
#include "core/cleaning/image_sources.h"
#include "core/cleaning/inline_style.h"
#include "core/cleaning/link_targets.h"
#include "core/cleaning/media_promotion.h"
#include "core/cleaning/site_hosts.h"
#include "core/cleaning/site_normalizers.h"
#include "core/cleaning/tag_rules.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/importing/import_source_hosts.h"
#include "core/net/url.h"
#include "core/text/text.h"

namespace ls {
namespace {

const html::Selector& imageSelector() {
  static const html::Selector selector("img");
  return selector;
}

const html::Selector& everyElement() {
  static const html::Selector selector("*");
  return selector;
}

std::int64_t imageCount(const html::Element& root) {
  std::int64_t count = 0;
  for (const html::Element* image : imageSelector().select(root))
    if (image != &root) ++count;
  return count;
}

bool hasMarker(const html::Element& root, std::string_view value) {
  static const html::Selector kX("[data-larkspan-source=x]");
  static const html::Selector kChatGpt("[data-larkspan-source=chatgpt]");
  static const html::Selector kWeChat("[data-larkspan-source=wechat]");
  const html::Selector& selector = value == "x" ? kX : value == "chatgpt" ? kChatGpt : kWeChat;
  return selector.selectFirst(root) != nullptr;
}

// A "</main>" in the input closes the wrapper early; what follows it is still the article.
void takeBackContentAfterWrapper(html::Element& root) {
  while (html::Node* next = root.nextSibling()) {
    if (!root.appendChild(next)) break;
  }
}

// Raw-text elements hold source text, not article text: they go whole, before any rule can move
// their content. Frames stay until the media promotion has read their address.
void dropRawTextElements(html::Element& root) {
  static const html::Selector kRawText("script,style,template,noembed,noframes,xmp,plaintext,textarea,title,frameset,frame");
  for (html::Element* element : kRawText.select(root)) {
    if (element != &root) element->remove();
  }
}

bool isWeChatEmojiImage(const html::Element& image) {
  const std::string lowerClass = cleaning::lowercased(image.attr("class"));
  std::size_t i = 0;
  while (i < lowerClass.size()) {
    while (i < lowerClass.size() && (lowerClass[i] == ' ' || lowerClass[i] == '\t' || lowerClass[i] == '\n')) ++i;
    std::size_t j = i;
    while (j < lowerClass.size() && !(lowerClass[j] == ' ' || lowerClass[j] == '\t' || lowerClass[j] == '\n')) ++j;
    if (std::string_view(lowerClass).substr(i, j - i) == "we-emoji") return true;
    i = j;
  }
  return !text::trimWhitespace(image.attr("data-ls-emoji")).empty();
}

void cleanImages(html::Element& root, std::optional<std::string_view> baseUrl, bool isXCapture) {
  for (html::Element* image : imageSelector().select(root)) {
    if (image == &root) continue;
    promoteLazyImageSource(*image, baseUrl);
    if (isXCapture && isXAvatarImage(*image)) {
      image->remove();
      continue;
    }
    if (isWeChatEmojiImage(*image)) continue;
    const std::string_view source = image->attr("src");
    // An image whose source the attribute filter would drop is gone here already, so that the
    // de-duplication sees the images that a second cleaning sees.
    if (isPlaceholderImageSrc(text::trimSpaces(source)) || !isSafeImageSource(source)) image->remove();
  }
}

// Each element's nearest readable ancestor background, from the styles as they came in: the
// filter rewrites styles bottom-up, so they are read once, top-down, before it starts. The walk
// stops at the wrapper: a style above it came from the input's own body or html tag, which the
// output does not keep, so a colour judged against it would be dropped by the next cleaning.
std::unordered_map<const html::Element*, InlineCSSColor> inheritedBackgrounds(const html::Element& root,
                                                                             const std::vector<html::Element*>& elements) {
  std::unordered_map<const html::Element*, InlineCSSColor> inherited;
  std::unordered_map<const html::Element*, InlineCSSColor> own;
  auto backgroundBelow = [&](const html::Element* parent) -> std::optional<InlineCSSColor> {
    if (parent == nullptr) return std::nullopt;
    if (auto it = own.find(parent); it != own.end()) return it->second;
    if (auto it = inherited.find(parent); it != inherited.end()) return it->second;
    return std::nullopt;
  };
  for (const html::Element* element : elements) {
    if (element != &root) {
      if (auto background = backgroundBelow(element->parent())) inherited.emplace(element, *background);
    }
    if (auto background = readableBackgroundColor(element->attr("style"))) own.emplace(element, *background);
  }
  return inherited;
}

void filterElements(html::Element& root, std::optional<std::string_view> baseUrl, InlineStyleMode styleMode,
                    bool isChatGPTCapture) {
  const std::vector<html::Element*> elements = everyElement().select(root);
  std::unordered_map<const html::Element*, InlineCSSColor> inherited;
  if (styleMode == InlineStyleMode::weChat) inherited = inheritedBackgrounds(root, elements);

  for (std::size_t index = elements.size(); index-- > 0;) {
    html::Element* element = elements[index];
    if (element == &root) continue;
    if (html::Element* anchor = linkLikeInlineElementToAnchor(*element, baseUrl)) {
      element->replaceWith(anchor);
      continue;
    }
    semanticRename(*element);
    const std::string name = cleaning::lowercased(element->tagName());
    if (!isAllowedTag(name)) {
      if (isDroppedWholeTag(name)) {
        element->remove();
      } else {
        element->unwrap();
      }
      continue;
    }
    std::string style;
    element->removeAttrsIf([&](const html::Attribute& attribute) {
      const std::string attributeName = cleaning::lowercased(attribute.name());
      if (attributeName != "style") return !isAllowedAttribute(name, attributeName, attribute.value(), isChatGPTCapture);
      std::optional<InlineCSSColor> background;
      if (auto it = inherited.find(element); it != inherited.end()) background = it->second;
      style = sanitizeInlineStyle(attribute.value(), styleMode, background);
      return style.empty();
    });
    // Rewritten in place: a style moved to the end would move again in a second cleaning.
    if (!style.empty()) element->setAttr("style", style);
    if (name == "a") {
      normalizeAnchorHref(*element, baseUrl);
      element->setAttr("target", "_blank");
      element->setAttr("rel", "noreferrer");
    }
  }
}

// The cleaned tree can hold nestings that the HTML parser never builds (a figure inside a
// paragraph, text straight inside a table): reading the HTML back would rearrange them, so a
// second cleaning would not give the same HTML. The HTML is therefore given in the form the
// parser reads it back in, which the reader's web view shows the same way. One reading can
// itself leave such a nesting (moving a link out of a heading leaves the heading inside another),
// and a paragraph that the reading frees of a figure may now have its blank lines restored, so
// the HTML is read back, with that last step, until it stops changing, a few times at most.
// The reading that found nothing to change is the HTML as parsed, and is kept for its measures;
// one that had content to take back after the wrapper is not, as a fresh parse keeps it outside.
struct StableHtml {
  std::string html;
  WrappedHtml parsed;  // empty when no reading was a plain parse of the HTML
};

StableHtml parserStableHtml(std::string html) {
  constexpr int kMaxReadings = 8;
  for (int reading = 0; reading < kMaxReadings; ++reading) {
    WrappedHtml read = parseWrappedHtml(html);
    if (read.wrapper == nullptr) return {std::move(html), {}};
    const bool contentAfterWrapper = read.wrapper->nextSibling() != nullptr;
    takeBackContentAfterWrapper(*read.wrapper);
    restoreBlankLineParagraphs(*read.wrapper);
    std::string readBack = read.wrapper->html();
    if (readBack == html) {
      if (contentAfterWrapper) read = {};
      return {std::move(html), std::move(read)};
    }
    html = std::move(readBack);
  }
  return {std::move(html), {}};
}

bool decideXCapture(const html::Element& root, std::optional<std::string_view> baseUrl) {
  if (hasMarker(root, "x")) return true;
  if (!baseUrl) return looksLikeXCapture(root);
  if (isXUrl(*baseUrl)) return true;
  if (text::trimWhitespace(*baseUrl).empty()) return looksLikeXCapture(root);
  return false;
}

}  // namespace

bool HtmlSanitizer::isAllowedTag(std::string_view lowerTag) { return ls::isAllowedTag(lowerTag); }

bool isWeChatArticleUrl(std::string_view url) {
  const auto components = UrlComponents::parse(url);
  if (!components || !components->host() || components->host()->empty()) return false;
  std::string host = cleaning::lowercased(*components->host());
  if (host.starts_with("www.")) host.erase(0, 4);
  return host == site_hosts::kWeChatArticleHost && components->path() == "/s";
}

namespace {

SanitizedArticleHtml sanitizeArticle(std::string_view input, std::optional<std::string_view> baseUrl,
                                     const HtmlSanitizer::InputInspector& inspectInput) {
  SanitizedArticleHtml sanitized;
  HtmlSanitizationResult& result = sanitized.result;
  WrappedHtml parsedInput = parseWrappedHtml(input);
  if (parsedInput.wrapper == nullptr) return sanitized;
  if (inspectInput) inspectInput(parsedInput);
  html::Element* root = parsedInput.wrapper;
  takeBackContentAfterWrapper(*root);
  dropRawTextElements(*root);

  const std::int64_t discovered = diagnosticDiscoveredImageCount(*root, baseUrl);

  promoteWeChatVideoModules(*root, baseUrl);
  promoteEmbeddedMedia(*root, baseUrl);
  promoteBackgroundImages(*root, baseUrl);

  const std::int64_t materialized = imageCount(*root);

  const bool isXCapture = decideXCapture(*root, baseUrl);
  const bool isChatGPTCapture = hasMarker(*root, "chatgpt") || (baseUrl && isChatGptUrl(*baseUrl));
  const bool isWeChatArticle = hasMarker(*root, "wechat") || (baseUrl && isWeChatArticleUrl(*baseUrl));
  result.mode = isWeChatArticle ? ImportSanitizationMode::weChatArticle : ImportSanitizationMode::generic;
  const InlineStyleMode styleMode = isWeChatArticle ? InlineStyleMode::weChat : InlineStyleMode::general;

  if (isXCapture) {
    replaceXInlineEmojiImages(*root);
    normalizeXTweetTextLayout(*root);
    normalizeXArticleLongform(*root, baseUrl);
    pruneXChrome(*root);
    stripXPresentationAttributes(*root);
  }
  if (isChatGPTCapture) {
    normalizeChatGPTTurns(*root);
    normalizeChatGPTCodeMirrorBlocks(*root);
    normalizeChatGPTInlineCitationCapsules(*root, baseUrl);
    normalizeChatGPTCitationCards(*root, baseUrl);
    collapseChatGPTDeadWrappers(*root);
    stripChatGPTPresentationClasses(*root);
  }

  cleanImages(*root, baseUrl, isXCapture);
  deduplicateAdjacentMedia(*root);
  if (isXCapture) collapseRedundantXWrapperDivs(*root);

  filterElements(*root, baseUrl, styleMode, isChatGPTCapture);
  // The wrapper collapses above judged elements and attributes that the filter then dropped, and
  // stored HTML is cleaned again later: what they would collapse in that cleaning goes now.
  if (isXCapture) collapseRedundantXWrapperDivs(*root);
  if (isChatGPTCapture) collapseChatGPTDeadWrappers(*root);
  restoreBlankLineParagraphs(*root);

  const std::int64_t retained = imageCount(*root);
  std::string cleaned = root->html();
  parsedInput = {};
  StableHtml stable = parserStableHtml(std::move(cleaned));
  result.html = std::move(stable.html);
  result.imageCounts = ImportImageCounts(discovered, materialized, retained);
  sanitized.parsed = std::move(stable.parsed);
  return sanitized;
}

}  // namespace

HtmlSanitizationResult HtmlSanitizer::sanitizeWithDiagnostics(std::string_view input,
                                                              std::optional<std::string_view> baseUrl) {
  return sanitizeArticle(input, baseUrl, {}).result;
}

SanitizedArticleHtml HtmlSanitizer::sanitizeKeepingParse(std::string_view html, std::optional<std::string_view> baseUrl,
                                                         const InputInspector& inspectInput) {
  SanitizedArticleHtml sanitized = sanitizeArticle(html, baseUrl, inspectInput);
  if (!sanitized.parsed.document) sanitized.parsed = parseWrappedHtml(sanitized.result.html);
  return sanitized;
}

std::string HtmlSanitizer::sanitize(std::string_view html, std::optional<std::string_view> baseUrl) {
  return sanitizeWithDiagnostics(html, baseUrl).html;
}

}  // namespace ls
