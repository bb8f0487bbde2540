/*
 * Finds WeChat player modules in a page and replaces each accepted one with a small card. For
 * every selected element the promotion checks that it is still in the tree and not nested in
 * another module, then looks for a video identifier and a cover, and builds the card from what it
 * found. Both are optional, so a card may consist of the link alone. A separate test tells whether
 * stored HTML still holds such modules.
 */
#include "core/cleaning/wechat_video.h"

#include <array>
#include <vector>

#include "core/cleaning/image_sources.h"
#include "core/cleaning/link_targets.h"
#include "core/cleaning/site_hosts.h"
#include "core/cleaning/site_normalizers.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/importing/import_source_hosts.h"
#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// The same prefixes are written out in moduleSelector and containerSelector; the three have to
// change together, or an element could be selected and then not recognised as a module.
constexpr std::array<std::string_view, 2> kContainerIdPrefixes{"js_mp_video_container", "js_mpvedio_wrapper_wxv_"};
constexpr std::array<std::string_view, 6> kVideoIdAttributes{"id", "data-mpvid", "data-vid", "data-src", "src", "href"};
constexpr std::array<std::string_view, 5> kCoverAttributes{"data-cover", "data-poster", "poster", "data-cover-url",
                                                           "data-cover-src"};
constexpr std::array<std::string_view, 4> kAccountChromeWords{"account", "profile", "avatar", "full-screen"};
constexpr std::array<std::string_view, 2> kResidueMarkers{"js_mpvedio_wrapper_wxv_", "video_tail_module"};

const html::Selector& moduleSelector() {
  static const html::Selector selector(
      "span.video_iframe, iframe.video_iframe, [id^=js_mp_video_container], [id^=js_mpvedio_wrapper_wxv_]");
  return selector;
}

const html::Selector& containerSelector() {
  static const html::Selector selector("[id^=js_mp_video_container], [id^=js_mpvedio_wrapper_wxv_]");
  return selector;
}

const html::Selector& everyElement() {
  static const html::Selector selector("*");
  return selector;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool idHasContainerPrefix(const html::Element& element) {
  const std::string_view id = element.attr("id");
  for (auto prefix : kContainerIdPrefixes)
    if (id.starts_with(prefix)) return true;
  return false;
}

// Compares whole class tokens: "video_iframe" is found in "a Video_Iframe" but not in
// "video_iframe_big". The wanted token has to be lower case, as only the attribute is lower-cased.
bool hasLowercaseClassToken(const html::Element& element, std::string_view wanted) {
  const std::string classes = text::toLower(element.attr("class"));
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && isAsciiSpace(classes[i])) ++i;
    const std::size_t start = i;
    while (i < classes.size() && !isAsciiSpace(classes[i])) ++i;
    if (i > start && std::string_view(classes).substr(start, i - start) == wanted) return true;
  }
  return false;
}

// Whether the walk up from the element still meets `root`: an earlier replacement may have cut
// the element out of the tree.
bool isAttachedUnder(const html::Element& element, const html::Element& root) {
  // The walk starts at the parent, so root does not count as lying under itself and is never
  // replaced.
  for (const html::Node* node = element.parentNode(); node != nullptr; node = node->parentNode())
    if (node == &root) return true;
  return false;
}

// A cover candidate made absolute and checked, or nothing.
std::optional<std::string> acceptedCover(std::string_view raw, std::optional<std::string_view> baseUrl) {
  static const Regex percentEncodedUrl("^https?%3A", Regex::CaseInsensitive);
  std::string value = text::trimWhitespace(raw);
  // Only a value whose scheme separator is itself encoded, as in "https%3A", is decoded; escapes
  // inside an ordinary address stay as they are. When decoding fails, the raw value goes on to the
  // checks.
  if (percentEncodedUrl.search(value)) {
    if (auto decoded = percentDecode(value)) value = std::move(*decoded);
  }
  std::string normalized = normalizeImageSource(value, baseUrl);
  if (normalized.empty() || !isSafeImageSource(normalized)) return std::nullopt;
  return normalized;
}

}  // namespace

bool isWeChatVideoModuleElement(const html::Element& element) {
  const std::string_view tag = element.tagName();
  if ((tag == "span" || tag == "iframe") && hasLowercaseClassToken(element, "video_iframe")) return true;
  return idHasContainerPrefix(element);
}

bool hasWeChatVideoModuleAncestor(const html::Element& element, const html::Element& container) {
  for (const html::Element* ancestor = element.parent(); ancestor != nullptr; ancestor = ancestor->parent()) {
    if (ancestor == &container) return false;
    if (isWeChatVideoModuleElement(*ancestor)) return true;
  }
  return false;
}

bool hasWeChatVideoContainerMarker(const html::Element& element) {
  return idHasContainerPrefix(element) || containerSelector().selectFirst(element) != nullptr;
}

// Tries all the listed attributes of one element before going on to the next, starting with the
// module. The pattern is not anchored, so the id "js_mpvedio_wrapper_wxv_12" gives "wxv_12".
std::optional<std::string> extractWeChatVideoId(const html::Element& module) {
  static const Regex videoId("wxv_[0-9A-Za-z_\\-]+");
  std::vector<const html::Element*> candidates{&module};
  for (const html::Element* element : everyElement().select(module)) candidates.push_back(element);
  for (const html::Element* candidate : candidates) {
    for (auto name : kVideoIdAttributes) {
      const std::string_view value = candidate->attr(name);
      if (value.empty()) continue;
      if (auto match = videoId.find(value)) return std::string(match->group());
    }
  }
  return std::nullopt;
}

// Three passes run from the most explicit source to the least: cover attributes, images inside
// elements with a poster class, then other images. A candidate that acceptedCover refuses does not
// end the search.
std::optional<std::string> extractWeChatVideoCover(const html::Element& module,
                                                   std::optional<std::string_view> baseUrl) {
  std::vector<const html::Element*> candidates{&module};
  for (const html::Element* element : everyElement().select(module)) candidates.push_back(element);
  for (const html::Element* candidate : candidates) {
    for (auto name : kCoverAttributes) {
      auto value = candidate->findAttr(name);
      if (!value) continue;
      if (auto cover = acceptedCover(*value, baseUrl)) return cover;
    }
  }

  static const html::Selector posterImages("[class*=video_poster] img, [class*=poster] img");
  for (const html::Element* image : posterImages.select(module)) {
    if (auto cover = acceptedCover(image->attr("src"), baseUrl)) return cover;
  }

  static const html::Selector images("img");
  for (const html::Element* image : images.select(module)) {
    // This last pass looks at every image, so it leaves out the account block and requires the
    // WeChat image host. The host is searched as plain text, which also finds it in a
    // percent-encoded address that acceptedCover then decodes.
    if (isInsideWeChatVideoAccountChrome(*image, module)) continue;
    const std::string source = text::toLower(text::trimWhitespace(image->attr("src")));
    if (!text::contains(source, site_hosts::kWeChatImageHost)) continue;
    if (auto cover = acceptedCover(image->attr("src"), baseUrl)) return cover;
  }
  return std::nullopt;
}

bool isInsideWeChatVideoAccountChrome(const html::Element& image, const html::Element& module) {
  const html::Element* moduleParent = module.parent();
  for (const html::Element* element = &image; element != nullptr; element = element->parent()) {
    if (element == moduleParent) return false;
    std::string descriptor(element->attr("class"));
    descriptor += ' ';
    descriptor += element->attr("id");
    descriptor = text::toLower(descriptor);
    for (auto word : kAccountChromeWords)
      if (text::contains(descriptor, word)) return true;
    // Tested after the words, so the module's own class and id count too; going further up would
    // let the surrounding page decide.
    if (element == &module) return false;
  }
  return false;
}

// The link is added even without a usable target, then with its text but no href. The normaliser
// gets no base, so sourceUrl has to be usable by itself. The data-ls names and the value "wechat"
// are ones that isAllowedAttribute lets through.
html::Element* weChatVideoCard(html::Document& document, std::optional<std::string_view> videoId,
                               std::optional<std::string_view> cover, std::optional<std::string_view> sourceUrl) {
  html::Element* card = document.createElement("section");
  card->setAttr("data-ls-video", "wechat");
  if (videoId) card->setAttr("data-ls-video-id", *videoId);
  if (cover) {
    html::Element* image = document.createElement("img");
    image->setAttr("src", *cover);
    image->setAttr("alt", "视频封面");
    card->appendChild(image);
  }
  html::Element* link = document.createElement("a");
  link->setAttr("data-ls-video-link", "");
  const std::string target = normalizeHrefTarget(sourceUrl.value_or(std::string_view()), std::nullopt);
  if (!target.empty()) {
    link->setAttr("href", target);
    link->setAttr("target", "_blank");
    link->setAttr("rel", "noreferrer");
  }
  link->setText("视频 · 在原文中观看");
  card->appendChild(link);
  return card;
}

// The text search comes first so that HTML without a marker is never parsed. A marker can also
// stand in ordinary text, so the selector has the last word. Each marker has to correspond to a
// part of that selector, or its modules would be missed.
bool htmlContainsWeChatVideoShellResidue(std::string_view html) {
  bool mentioned = false;
  for (auto marker : kResidueMarkers) mentioned = mentioned || html.find(marker) != std::string_view::npos;
  if (!mentioned) return false;
  auto document = html::Document::parse(html);
  if (!document) return true;
  static const html::Selector residue("[id^=js_mpvedio_wrapper_wxv_], .video_tail_module");
  return residue.selectFirst(*document) != nullptr;
}

void promoteWeChatVideoModules(html::Element& root, std::optional<std::string_view> baseUrl) {
  static const html::Selector captureMarker("[data-larkspan-source=wechat]");
  const bool weChatPage =
      captureMarker.selectFirst(root) != nullptr || (baseUrl.has_value() && isWeChatUrl(*baseUrl));

  // The selected list can outlive changes to the tree: replacing an outer module leaves its nested
  // ones in the list but cut off from root, hence the first check.
  for (html::Element* module : moduleSelector().select(root)) {
    if (!isAttachedUnder(*module, root)) continue;
    if (hasWeChatVideoModuleAncestor(*module, root)) continue;
    std::optional<std::string> videoId = extractWeChatVideoId(*module);
    // The class alone is not enough: without an identifier, a WeChat page or a container id, the
    // element stays untouched.
    if (!videoId && !weChatPage && !hasWeChatVideoContainerMarker(*module)) continue;
    std::optional<std::string> cover = extractWeChatVideoCover(*module, baseUrl);
    // The page address serves as the link target, so the card leads to the article and not to a
    // video file; without a base URL the link has no href.
    html::Element* card = weChatVideoCard(root.document(), videoId, cover, baseUrl);
    if (card != nullptr) module->replaceWith(card);
  }
}

}  // namespace ls
