/*
 * Rebuilds a captured X long-form page as one flat article element holding headings, paragraphs
 * and figures. normalizeXArticleLongform first asks looksLikeXArticleLongform, then walks the
 * matching pictures and text containers in document order, sending pictures to xArticleFigure and
 * text to addTextBlock. An ArticleBuild carries the state between those calls: what was already
 * emitted, whether the title is taken, and the totals that decide whether the result is kept. The
 * new tree grows detached, and root's old children go only once those totals pass, so a rejected
 * rebuild leaves root as it was.
 */
#include "core/importing/readable_body_text.h"
#include "core/cleaning/x_article.h"

#include <cstddef>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/cleaning/image_sources.h"
#include "core/cleaning/link_targets.h"
#include "core/cleaning/site_hosts.h"
#include "core/cleaning/site_normalizers.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// Host and path without a scheme, because the result is used as a substring, both in the image
// selector and in the source check of xArticleFigure.
std::string mediaPath() {
  std::string path(site_hosts::kXMediaHost);
  path += "/media/";
  return path;
}


// Gives relative and absolute links one form, so that "/name" and its full URL yield the same
// path. Empty when the reference or the base does not parse.
std::optional<Url> resolvedAgainstXWebHost(std::string_view href) {
  static const std::optional<Url> base = Url::parse("https://" + std::string(site_hosts::kXCurrentWebHost));
  auto reference = Url::parseEncodingInvalidCharacters(href);
  if (!base || !reference) return std::nullopt;
  return base->resolving(reference->components());
}

// Copies inline content without recursion: each frame walks the child nodes of one source
// element into one output parent. A frame for a copied inline element keeps it aside until its
// children are done, then appends it unless it came out empty.
class InlineCopier {
 public:
  InlineCopier(html::Document& document, std::optional<std::string_view> baseUrl)
      : document_(document), baseUrl_(baseUrl) {}

  // Runs until the stack is empty. The first frame has no pending element, so whatever it yields
  // lands directly in `block`.
  bool copy(const html::Element& source, html::Element& block) {
    frames_.push_back(Frame{source.firstChild(), &block, nullptr, false});
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next == nullptr) {
        finish(frame);
        frames_.pop_back();
        continue;
      }
      const html::Node* node = frame.next;
      // The cursor moves on before visit runs, because visit may push a frame, and a growing
      // vector invalidates `frame`.
      frame.next = node->nextSibling();
      visit(*node, *frame.target);
    }
    return appended_;
  }

 private:
  struct Frame {
    const html::Node* next;
    html::Element* target;
    html::Element* pending;  // the copied element whose children `target` receives, if any
    // The value of appended_ when the frame was pushed, compared again in finish.
    bool appendedBefore;
  };

  void finish(const Frame& frame) {
    if (frame.pending == nullptr) return;
    // finish runs before its frame is popped, so the frame below the top is the one whose target
    // receives the finished copy.
    html::Element* parent = frames_.size() >= 2 ? frames_[frames_.size() - 2].target : nullptr;
    if (parent == nullptr) return;
    // appended_ never returns to false, so the two values are also equal when earlier content had
    // already set it. The text of the copy then decides: an empty strong after some words is
    // dropped, one with words is kept.
    if (appended_ == frame.appendedBefore && text::collapsed(frame.pending->text()).empty()) return;
    parent->appendChild(frame.pending);
    appended_ = true;
  }

  void visit(const html::Node& node, html::Element& parent) {
    if (const html::Text* textNode = node.asText()) {
      const std::string value = text::collapsed(textNode->text());
      if (value.empty()) return;
      if (html::Text* copy = document_.createText(value)) {
        parent.appendChild(copy);
        appended_ = true;
      }
      return;
    }
    const html::Element* element = node.asElement();
    if (element == nullptr) return;
    const std::string_view tag = semanticInlineTag(*element);
    if (tag.empty()) {
      // An element without an inline tag is transparent: its children are walked into the same
      // output parent, with nothing pending.
      frames_.push_back(Frame{element->firstChild(), &parent, nullptr, false});
      return;
    }
    html::Element* copy = document_.createElement(tag);
    if (copy == nullptr) return;
    if (tag == "a") {
      const std::string href = normalizeHrefTarget(element->attr("href"), baseUrl_);
      // A link whose target normalises to nothing loses its anchor but keeps its content, which
      // goes straight to the parent.
      if (href.empty()) {
        frames_.push_back(Frame{element->firstChild(), &parent, nullptr, false});
        return;
      }
      copy->setAttr("href", href);
      copy->setAttr("target", "_blank");
      copy->setAttr("rel", "noreferrer");
    }
    // A line break is appended at once. It has no text, so passing it through finish could drop it
    // as empty.
    if (tag == "br") {
      parent.appendChild(copy);
      appended_ = true;
      return;
    }
    frames_.push_back(Frame{element->firstChild(), copy, copy, appended_});
  }

  html::Document& document_;
  std::optional<std::string_view> baseUrl_;
  std::vector<Frame> frames_;
  bool appended_ = false;
};

// The working state of one rebuild.
struct ArticleBuild {
  html::Element* article = nullptr;
  std::set<std::string, std::less<>> emittedImages;
  std::set<std::string, std::less<>> emittedTexts;
  std::size_t blocks = 0;
  std::size_t figures = 0;
  bool hasTitle = false;
  // Counted from paragraphs after the title; headers and the title itself add nothing.
  std::size_t bodyCharacters = 0;
};

// Adds one heading or paragraph unless its text is empty, chrome, already emitted, or inside a
// profile or status link. Comparing collapsed text means that nested containers with the same
// words yield one block.
void addTextBlock(ArticleBuild& build, const html::Element& node, std::optional<std::string_view> baseUrl) {
  const std::string value = text::collapsed(node.text());
  if (value.empty() || build.emittedTexts.contains(value) || isXArticleChromeTextValue(value)) return;
  if (isInsideXProfileLink(node) || isInsideXStatusMetaLink(node)) return;
  build.emittedTexts.insert(value);
  const std::string_view tag = xArticleTextOutputTag(node, build.hasTitle);
  html::Element* block = node.document().createElement(tag);
  if (block == nullptr) return;
  // When the inline copy appends nothing, the plain collapsed text is used, so the block is not
  // left empty.
  if (!appendXArticleSemanticInlineContent(node, *block, baseUrl)) block->setText(value);
  build.article->appendChild(block);
  // hasTitle still describes the time before this block, so it must be set afterwards. For a
  // title, a header and a paragraph, just the paragraph's characters are counted.
  if (build.hasTitle && tag != "h2") build.bodyCharacters += static_cast<std::size_t>(compactCharacterCount(value));
  build.hasTitle = true;
  ++build.blocks;
}

}  // namespace

bool looksLikeXArticleLongform(const html::Element& root) {
  static const html::Selector articleLinks("a[href*='/article/'], a[href*='/i/article/']");
  static const html::Selector coverImages("img[alt*='Article cover image'], img[alt='Article']");
  return articleLinks.selectFirst(root) != nullptr || coverImages.selectFirst(root) != nullptr;
}

html::Element* xArticleFigure(const html::Element& image, std::set<std::string, std::less<>>& emittedImages,
                              std::optional<std::string_view> baseUrl) {
  if (isXAvatarImage(image)) return nullptr;
  const std::string source = normalizeImageSource(text::trimWhitespace(image.attr("src")), baseUrl);
  static const std::string media = mediaPath();
  // The check uses the normalised source, so two spellings of one picture that normalise alike
  // give a single figure.
  if (!text::contains(source, media) || emittedImages.contains(source)) return nullptr;
  html::Document& document = image.document();
  html::Element* figure = document.createElement("figure");
  html::Element* copy = document.createElement("img");
  if (figure == nullptr || copy == nullptr) return nullptr;
  // Recorded after both elements exist, so a failed creation does not mark the picture as emitted.
  emittedImages.insert(source);
  copy->setAttr("src", source);
  const std::string alt = text::collapsed(image.attr("alt"));
  if (!alt.empty() && !isXArticleChromeTextValue(alt)) copy->setAttr("alt", alt);
  figure->appendChild(copy);
  return figure;
}

std::string_view xArticleTextOutputTag(const html::Element& block, bool hasTitle) {
  if (!hasTitle) return "h1";
  static const html::Selector headers("h2.longform-header-two, h2");
  return headers.selectFirst(block) != nullptr ? "h2" : "p";
}

bool isXArticleChromeTextValue(std::string_view value) {
  static const Regex whitespace("\\s");
  // The whole text must be a number with optional unit letters: "1,234", "12.5K" and "3万" match,
  // "12 people" does not.
  static const Regex count("^[\\d,.]+[KMBkmb万亿千]*$");
  // Not anchored, so a label such as "1,204 Views" matches through its word alone.
  static const Regex counterWord("(上午|下午|Views|views|回复|转发|喜欢|收藏|引用)");
  const std::string text = text::collapsed(value);
  if (text.empty()) return true;
  if (text == "相关" || text == "查看引用" || text == "Article") return true;
  // A lone handle such as "@name" is chrome; "@name wrote this" has white space and passes on to
  // the later tests.
  if (text.starts_with("@") && !whitespace.search(text)) return true;
  if (count.search(text)) return true;
  return counterWord.search(text);
}

std::vector<const html::Element*> ancestorAnchors(const html::Element& element) {
  std::vector<const html::Element*> anchors;
  // The walk starts at the parent, so an anchor passed in is not listed itself.
  for (const html::Element* ancestor = element.parent(); ancestor != nullptr; ancestor = ancestor->parent())
    if (ancestor->tagName() == "a") anchors.push_back(ancestor);
  return anchors;
}

bool isInsideXProfileLink(const html::Element& element) {
  for (const html::Element* anchor : ancestorAnchors(element)) {
    auto resolved = resolvedAgainstXWebHost(anchor->attr("href"));
    if (!resolved) continue;
    std::string trimmed = resolved->decodedPath();
    const std::size_t first = trimmed.find_first_not_of('/');
    if (first == std::string::npos) continue;
    // Trims slashes at both ends. For "/name/" the first other character is at 1 and the last at
    // 4, giving four characters, "name".
    trimmed = trimmed.substr(first, trimmed.find_last_not_of('/') - first + 1);
    // A single path segment is taken as a profile, so "name" counts while "name/status/1" does
    // not. Search pages also have one segment and are excepted.
    if (trimmed.find('/') == std::string::npos && !trimmed.starts_with("search")) return true;
  }
  return false;
}

bool isInsideXStatusMetaLink(const html::Element& element) {
  // Tied to the end of the href: "/status/123" matches, "/status/123/photo/1" does not.
  static const Regex statusPathEnd("/status/\\d+$");
  for (const html::Element* anchor : ancestorAnchors(element)) {
    const std::string_view href = anchor->attr("href");
    if (text::contains(href, "/analytics") || text::contains(href, "/quotes") || statusPathEnd.search(href))
      return true;
  }
  return false;
}

std::string_view semanticInlineTag(const html::Element& element) {
  // Numeric weights count from 600 to 900; "font-weight: 500" stays plain.
  static const Regex boldStyle("font-weight\\s*:\\s*(bold|[6-9]00)", Regex::CaseInsensitive);
  static const Regex italicStyle("font-style\\s*:\\s*italic", Regex::CaseInsensitive);
  const std::string_view tag = element.tagName();
  if (tag == "strong" || tag == "b") return "strong";
  if (tag == "em" || tag == "i") return "em";
  if (tag == "code" || tag == "a" || tag == "br") return tag;
  if (tag == "span") {
    const std::string_view style = element.attr("style");
    // Bold is tested first, so a span that is both bold and italic becomes strong.
    if (boldStyle.search(style)) return "strong";
    if (italicStyle.search(style)) return "em";
  }
  return {};
}

bool appendXArticleSemanticInlineContent(const html::Element& source, html::Element& block,
                                         std::optional<std::string_view> baseUrl) {
  InlineCopier copier(block.document(), baseUrl);
  return copier.copy(source, block);
}

void normalizeXArticleLongform(html::Element& root, std::optional<std::string_view> baseUrl) {
  if (!looksLikeXArticleLongform(root)) return;
  html::Document& document = root.document();
  ArticleBuild build;
  build.article = document.createElement("article");
  if (build.article == nullptr) return;
  build.article->setAttr("class", "larkspan-x-article");

  // One selector covers pictures and text together, which keeps figures at their place between the
  // paragraphs.
  static const html::Selector sources("img[src*='" + mediaPath() + "'], div.css-146c3p1, div.longform-unstyled");
  for (const html::Element* node : sources.select(root)) {
    if (node->tagName() == "img") {
      if (html::Element* figure = xArticleFigure(*node, build.emittedImages, baseUrl)) {
        build.article->appendChild(figure);
        ++build.blocks;
        ++build.figures;
      }
      continue;
    }
    addTextBlock(build, *node, baseUrl);
  }

  // A title alone is not enough: there must also be body text or at least one figure. Otherwise
  // root keeps its original content.
  if (build.blocks == 0 || !build.hasTitle || (build.bodyCharacters == 0 && build.figures == 0)) return;
  root.removeChildren();
  root.appendChild(build.article);
}

}  // namespace ls
