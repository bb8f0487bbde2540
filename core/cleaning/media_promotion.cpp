/*
 * Turns pictures and media that a page holds in styles, data attributes or embedded players into
 * plain figure, img and a elements, and drops images that repeat one just shown. The promotions
 * share one pattern: a selector finds candidates under the root, ordered attribute lists yield a
 * source, cover or label, and a new figure is put into the tree. Background figures go after their
 * element, which stays, while embedded media is replaced, so promoting media first would lose the
 * backgrounds of replaced elements. The image count reads the same sources without changing the
 * tree and belongs before the promotions.
 */
#include "core/cleaning/media_promotion.h"

#include <algorithm>
#include <array>

#include "core/cleaning/cleaning_text.h"
#include "core/cleaning/image_sources.h"
#include "core/cleaning/link_targets.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/importing/import_source_hosts.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Casts a wider net than the extraction: style="background: red" matches here but yields no url(),
// so callers skip it. An attribute named in kBackgroundAttributes has effect only if this selector
// can find its element too.
const html::Selector& backgroundSelector() {
  static const html::Selector selector(
      "[style*=background-image],[style*=background:],[data-style*=background-image],"
      "[data-original-style*=background-image],[data-bg],[data-background],[data-bg-img],"
      "[data-background-image],[data-bg-src],[data-bg-url],[data-lazy-bg],[data-croporisrc],[data-src]");
  return selector;
}

// Matches by tag or by data attribute, so a plain div carrying data-video-url counts as media as
// well.
const html::Selector& embeddedMediaSelector() {
  static const html::Selector selector(
      "audio,iframe,mp-common-article,mp-miniprogram,mp-common-file,mpvoice,mpvideo,mp-common-audio,video,"
      "mp-common-videosnap,[data-audio-src],[data-audio-url],[data-article-url],[data-card-url],"
      "[data-download-url],[data-file-url],[data-link-card-url],[data-miniprogram-appid],"
      "[data-miniprogram-imageurl],[data-miniprogram-title],[data-msg-url],[data-video-src],[data-video-url]");
  return selector;
}

const html::Selector& imageSelector() {
  static const html::Selector selector("img");
  return selector;
}

// The style attribute is absent because extractBackgroundImageSources reads it separately, first,
// and accepts only url() values from it. The attributes here may also hold a bare address.
constexpr std::array<std::string_view, 11> kBackgroundAttributes{
    "data-style", "data-original-style", "data-bg", "data-background", "data-bg-img", "data-background-image",
    "data-bg-src", "data-bg-url", "data-lazy-bg", "data-croporisrc", "data-src"};

// Order is priority: the first attribute with a non-blank value wins, so src beats data-src.
constexpr std::array<std::string_view, 15> kMediaSourceAttributes{
    "src", "data-src", "data-audio-src", "data-audio-url", "data-video-src", "data-video-url", "data-article-url",
    "data-card-url", "data-download-url", "data-file-url", "data-link-card-url", "data-link-url", "data-msg-url",
    "data-url", "data-href"};

constexpr std::array<std::string_view, 12> kMediaCoverAttributes{
    "poster", "data-poster", "data-cover", "data-cover-url", "data-cover-src", "data-coverurl", "data-img-url",
    "data-imageurl", "data-image-url", "data-msg-img", "data-miniprogram-imageurl", "data-miniprogram-image-url"};

constexpr std::array<std::string_view, 9> kMediaLabelAttributes{
    "title", "aria-label", "name", "data-name", "data-title", "data-file-name", "data-miniprogram-title",
    "data-desc", "data-description"};

// These attributes can also hold something other than a picture, such as a colour or a player's
// address, so their values must pass looksLikeImage.
bool isRestrictedBackgroundAttribute(std::string_view name) {
  return name == "data-bg" || name == "data-background" || name == "data-src";
}

// The extension must be followed by "?", "#" or the end: "a.JPG?w=2" passes, "a.jpgx" and
// "/img?fmt=png" do not.
bool looksLikeImage(std::string_view candidate) {
  static const Regex kDataImage(R"(^data:image/)", Regex::CaseInsensitive);
  static const Regex kImageExtension(R"(\.(avif|gif|jpe?g|png|svg|webp)(\?|#|$))", Regex::CaseInsensitive);
  const std::string trimmed = text::trimWhitespace(candidate);
  return kDataImage.search(trimmed) || kImageExtension.search(trimmed);
}

// Compares exact strings and keeps the order of first appearance. The linear search suits the
// handful of sources one element has.
void addDistinct(std::vector<std::string>& sources, std::string source) {
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(std::move(source));
}

std::string firstNonBlankAttribute(const html::Element& element, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    std::string value = text::trimSpaces(element.attr(name));
    if (!value.empty()) return value;
  }
  return {};
}

std::vector<std::string> normalizedBackgroundSources(const html::Element& element, std::optional<std::string_view> baseUrl) {
  std::vector<std::string> normalized;
  for (const std::string& source : extractBackgroundImageSources(element)) {
    std::string image = normalizeImageSource(source, baseUrl);
    if (!image.empty()) normalized.push_back(std::move(image));
  }
  return normalized;
}

// Returns null when the element could not be created, so callers test the result before using it.
html::Element* appendNew(html::Element& parent, std::string_view tag) {
  html::Element* child = parent.document().createElement(tag);
  if (child != nullptr) parent.appendChild(child);
  return child;
}

// The table cell or list item an image stands in: the same icon in one cell after another is
// data (a comparison table's ticks), not a repeat.
const html::Element* dataCellOf(const html::Element& image, const html::Element& root) {
  // The nearest cell wins, and the walk stops below the root, so a list item that is or encloses
  // the root is ignored. Two images outside any cell both give null and so compare as being in the
  // same place.
  for (const html::Element* at = image.parent(); at != nullptr && at != &root; at = at->parent()) {
    const std::string tag = cleaning::lowercased(at->tagName());
    if (tag == "td" || tag == "th" || tag == "li" || tag == "dt" || tag == "dd") return at;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> extractCssUrlSources(std::string_view css) {
  // The closing quote must equal the opening one, so url("a)b.png") gives a)b.png, while an
  // unquoted address ends at the first closing parenthesis.
  static const Regex kCssUrl(R"(url\((['"]?)(.*?)\1\))", Regex::CaseInsensitive);
  std::vector<std::string> sources;
  if (css.find('(') == std::string_view::npos) return sources;
  for (const RegexMatch& match : kCssUrl.findAll(css)) {
    std::string source = text::trimSpaces(match.group(2));
    if (!source.empty()) sources.push_back(std::move(source));
  }
  return sources;
}

std::vector<std::string> extractBackgroundImageSources(const html::Element& element) {
  std::vector<std::string> sources;
  for (std::string& source : extractCssUrlSources(element.attr("style"))) addDistinct(sources, std::move(source));
  for (std::string_view name : kBackgroundAttributes) {
    const std::string value = text::trimSpaces(element.attr(name));
    if (value.empty()) continue;
    std::vector<std::string> candidates = extractCssUrlSources(value);
    // With no url() in it, the whole value is taken as the address. So data-bg-img="/a" is kept as
    // it stands, while data-bg="#fff" becomes a candidate that the next check drops.
    if (candidates.empty()) candidates.push_back(value);
    for (std::string& candidate : candidates) {
      if (isRestrictedBackgroundAttribute(name) && !looksLikeImage(candidate)) continue;
      addDistinct(sources, std::move(candidate));
    }
  }
  return sources;
}

void promoteBackgroundImages(html::Element& root, std::optional<std::string_view> baseUrl) {
  for (html::Element* element : backgroundSelector().select(root)) {
    // A figure placed after the root would lie outside the tree being cleaned. An img can match
    // through data-src but is already an image, so promoting it would show it twice.
    if (element == &root || cleaning::lowercased(element->tagName()) == "img") continue;
    const std::vector<std::string> sources = normalizedBackgroundSources(*element, baseUrl);
    if (sources.empty()) continue;
    std::string alt = text::trimSpaces(element->attr("aria-label"));
    if (alt.empty()) alt = text::trimSpaces(element->attr("title"));
    html::Node* insertAfter = element;
    for (const std::string& source : sources) {
      html::Element* figure = element->document().createElement("figure");
      if (figure == nullptr) continue;
      html::Element* image = appendNew(*figure, "img");
      if (image != nullptr) {
        image->setAttr("src", source);
        if (!alt.empty()) image->setAttr("alt", alt);
      }
      // Moving the insertion point keeps several backgrounds in source order. Always inserting
      // after the element would reverse them.
      if (insertAfter->after(figure)) insertAfter = figure;
    }
  }
}

std::string firstEmbeddedMediaSource(const html::Element& element) {
  return firstNonBlankAttribute(element, kMediaSourceAttributes);
}

std::string firstEmbeddedMediaCover(const html::Element& element) {
  return firstNonBlankAttribute(element, kMediaCoverAttributes);
}

// Line breaks and runs of spaces become one space, since the label ends up as alt text, link text
// or a caption. No value means every label attribute was missing or blank.
std::optional<std::string> directEmbeddedMediaLabel(const html::Element& element) {
  static const Regex kWhitespaceRun(R"(\s+)");
  for (std::string_view name : kMediaLabelAttributes) {
    const std::string_view value = element.attr(name);
    if (value.empty()) continue;
    std::string label = text::trimSpaces(kWhitespaceRun.replaceAll(value, " "));
    if (!label.empty()) return label;
  }
  return std::nullopt;
}

// The element's own label wins; otherwise the first labelled media element inside it supplies one.
// This has to be read before the element is replaced, and unlike the direct lookup it reports
// nothing found as an empty string.
std::string embeddedMediaLabel(const html::Element& element) {
  if (auto own = directEmbeddedMediaLabel(element)) return std::move(*own);
  for (const html::Element* inner : embeddedMediaSelector().select(element)) {
    if (inner == &element) continue;
    if (auto label = directEmbeddedMediaLabel(*inner)) return std::move(*label);
  }
  return {};
}

void promoteEmbeddedMedia(html::Element& root, std::optional<std::string_view> baseUrl) {
  for (html::Element* element : embeddedMediaSelector().select(root)) {
    if (element == &root) continue;
    const std::string link = normalizeHrefTarget(firstEmbeddedMediaSource(*element), baseUrl);
    const std::string cover = normalizeImageSource(firstEmbeddedMediaCover(*element), baseUrl);
    // With neither a link nor a cover there is nothing to show, so the element stays as it was.
    if (link.empty() && cover.empty()) continue;
    const std::string label = embeddedMediaLabel(*element);
    const bool xVideo = cleaning::lowercased(element->tagName()) == "video" && baseUrl && isXUrl(*baseUrl);

    html::Document& document = element->document();
    html::Element* figure = document.createElement("figure");
    if (figure == nullptr) continue;
    if (!cover.empty()) {
      // The image goes inside the link when there is one. If the anchor cannot be created, the
      // holder is still the figure and the cover is not lost.
      html::Element* holder = figure;
      if (!link.empty()) {
        if (html::Element* anchor = appendNew(*figure, "a")) {
          anchor->setAttr("href", link);
          holder = anchor;
        }
      }
      if (html::Element* image = appendNew(*holder, "img")) {
        image->setAttr("src", cover);
        if (!label.empty()) image->setAttr("alt", label);
      }
    } else if (html::Element* anchor = appendNew(*figure, "a")) {
      // The link cannot be empty here: the cover is, and the case of both being empty has already
      // been skipped. Without a label the address itself becomes the text, so the link stays
      // visible.
      anchor->setAttr("href", link);
      anchor->appendText(label.empty() ? link : label);
    }
    if (!label.empty()) {
      if (html::Element* caption = appendNew(*figure, "figcaption")) caption->appendText(label);
    }
    // xVideo is true only when baseUrl has a value, which makes the dereference valid. The extra
    // caption links back to the page the video came from.
    if (xVideo && !text::trimWhitespace(*baseUrl).empty()) {
      if (html::Element* caption = appendNew(*figure, "figcaption")) {
        if (html::Element* anchor = appendNew(*caption, "a")) {
          anchor->setAttr("href", *baseUrl);
          anchor->appendText("原推文");
        }
      }
    }
    element->replaceWith(figure);
  }
}

// Adds up img elements, usable backgrounds and usable media covers. Backgrounds stay in place
// after promotion, so one background counts as 1 before promoteBackgroundImages but as 2 after it,
// once for its new img.
std::int64_t diagnosticDiscoveredImageCount(const html::Element& root, std::optional<std::string_view> baseUrl) {
  std::int64_t count = 0;
  for (const html::Element* image : imageSelector().select(root)) {
    if (image != &root) ++count;
  }
  for (const html::Element* element : backgroundSelector().select(root)) {
    if (element == &root || cleaning::lowercased(element->tagName()) == "img") continue;
    count += static_cast<std::int64_t>(normalizedBackgroundSources(*element, baseUrl).size());
  }
  for (const html::Element* element : embeddedMediaSelector().select(root)) {
    if (element == &root) continue;
    if (!normalizeImageSource(firstEmbeddedMediaCover(*element), baseUrl).empty()) ++count;
  }
  return count;
}

// Gives the wrapper instead of the image when the wrapper would be left empty: a figure, p or div
// with this as its only img, at any depth, and no text. Otherwise just the image goes.
html::Element* removableMediaElement(html::Element& image) {
  html::Element* parent = image.parent();
  if (parent == nullptr) return &image;
  const std::string tag = cleaning::lowercased(parent->tagName());
  if (tag != "figure" && tag != "p" && tag != "div") return &image;
  if (imageSelector().select(*parent).size() != 1) return &image;
  if (!text::trimWhitespace(parent->text()).empty()) return &image;
  return parent;
}

// Walks the tree in document order, remembering the last image kept and the text since then. An
// image is a repeat when it has the same key, stands in the same cell and at most seven characters
// lie between.
void deduplicateAdjacentMedia(html::Element& root) {
  // Only whether the trimmed running text has more than seven characters matters, and once it
  // has, more text cannot bring it back under: so the text kept is capped.
  constexpr std::size_t kEnoughBytes = 256;
  // Text since the last kept image, not since the last repeat. In A "abc" A "defgh" A, the second
  // A is dropped at 3 characters, but the third is kept because the text has grown to 8.
  std::string running;
  bool runningIsLong = false;
  std::optional<std::string> lastKey;
  const html::Element* lastCell = nullptr;
  // Removal waits until the walk is over, because the walk goes on from the current node's
  // siblings and parents, which a detached node would no longer have. It also lets
  // removableMediaElement count images in the unchanged tree.
  std::vector<html::Element*> removals;

  auto runningFitsSeparator = [&] {
    return !runningIsLong && cleaning::characterCount(text::trimWhitespace(running)) <= 7;
  };

  html::Node* node = root.firstChild();
  while (node != nullptr) {
    bool descend = false;
    if (const html::Text* textNode = node->asText()) {
      if (!runningIsLong) {
        running.append(textNode->wholeText());
        if (running.size() > kEnoughBytes && cleaning::characterCount(text::trimWhitespace(running)) > 7) {
          runningIsLong = true;
          running.clear();
        }
      }
    } else if (html::Element* element = node->asElement()) {
      if (cleaning::lowercased(element->tagName()) != "img") {
        // Wrappers are entered, not treated as separators, so only their text counts towards the
        // distance between two images.
        descend = element->hasChildNodes();
      } else if (!element->hasAttr("data-ls-citation-icon")) {
        std::string key = canonicalMediaDedupSource(text::trimWhitespace(element->attr("src")));
        const html::Element* cell = dataCellOf(*element, root);
        if (!key.empty() && lastKey && key == *lastKey && cell == lastCell && runningFitsSeparator()) {
          removals.push_back(removableMediaElement(*element));
        } else {
          if (!key.empty()) {
            lastKey = std::move(key);
            // The cell moves along with the key, so a tick repeated in three cells is kept three
            // times, each compared with the cell before.
            lastCell = cell;
          }
          running.clear();
          runningIsLong = false;
        }
      }
    }
    if (descend) {
      node = node->firstChild();
      continue;
    }
    while (node != nullptr && node != &root && node->nextSibling() == nullptr) node = node->parentNode();
    // The climb stops at the root before looking at its siblings, so the walk never leaves the
    // subtree.
    if (node == nullptr || node == &root) break;
    node = node->nextSibling();
  }
  for (html::Element* element : removals) element->remove();
}

}  // namespace ls
