/*
 * Recognises a captured X post and reduces it to its content. looksLikeXCapture answers whether
 * the tree is such a post; the other entry points are passes that edit the tree under root in
 * place, turning emoji pictures into text, removing controls, counters and meta links, stripping
 * presentation attributes and dissolving needless divs. Recognition and the emoji test read class
 * names, so they have to run before stripXPresentationAttributes removes them. Classes starting
 * with "larkspan-" survive that pass, and collapseRedundantXWrapperDivs leaves divs carrying them
 * alone.
 */
#include "core/cleaning/x_post.h"

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cleaning/site_hosts.h"
#include "core/cleaning/site_normalizers.h"
#include "core/cleaning/tag_rules.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

using site_hosts::kXCurrentWebHost;
using site_hosts::kXEmojiAssetHost;
using site_hosts::kXFormerWebHost;
using site_hosts::kXMediaHost;

std::string joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out += b;
  return out;
}

// Matches post pictures and videos but not avatars or emoji images from other paths. pruneXChrome
// uses it to spare buttons and links that wrap such media.
const html::Selector& mediaSelector() {
  static const html::Selector selector("img[src*='" + joined(kXMediaHost, "/media/") + "'], video");
  return selector;
}

const html::Selector& chromeSelector() {
  static const html::Selector selector(
      "[data-testid='User-Name'],[data-testid='Tweet-User-Avatar'],[data-testid*='UserAvatar'],"
      "[data-testid='socialContext'],[data-testid='reply'],[data-testid='retweet'],[data-testid='like'],"
      "[data-testid='bookmark'],[data-testid='caret'],button,[role='button'],time");
  return selector;
}

bool hasMediaOrFigure(const html::Element& element) {
  static const html::Selector media("img,video,figure");
  return media.selectFirst(element) != nullptr;
}

// True for an empty string. A non-breaking space is not in the list, so it counts as text.
bool isAsciiWhitespace(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  return true;
}

// The whole text must be a number followed by a counter word, in any letter case: "3,041 Reposts"
// matches, while a bare "3,041" or "Reposts" does not.
bool engagementCountText(const std::string& elementText) {
  static const Regex whitespaceRun("\\s+");
  static const Regex engagement(
      "^[\\d,.]+[KMBkmb万亿千]*\\s*(reply|replies|repost|reposts|like|likes|view|views|quote|quotes|bookmark|"
      "bookmarks|回复|转发|赞|喜欢|浏览|查看|引用|收藏)$",
      Regex::CaseInsensitive);
  const std::string spaced = whitespaceRun.replaceAll(text::trimWhitespace(elementText), " ");
  return !spaced.empty() && engagement.search(spaced);
}

// Compares the whole collapsed text, so a sentence that merely contains one of these labels is not
// residue.
bool chromeResidueText(const std::string& elementText) {
  const std::string value = text::collapsed(elementText);
  if (value.empty()) return false;
  if (value == "查看引用" || value == "相关") return true;
  const std::string lower = text::toLower(value);
  return lower == "view quotes" || lower == "show this thread";
}

// What the counter and residue tests need of every element, gathered in one walk before the pass
// that removes them. The pass visits elements in document order and removes only the one it
// visits, so an element's subtree is still the same when its turn comes.
class ChromeTextFacts {
 public:
  explicit ChromeTextFacts(const html::Element& root) {
    static const html::Selector everything("*");
    const std::vector<html::Element*> elements = everything.select(root);
    facts_.reserve(elements.size());
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) record(**it);
  }

  // Falls back to a direct search for an element that the walk did not record.
  bool hasMedia(const html::Element& element) const {
    auto it = facts_.find(&element);
    return it == facts_.end() ? hasMediaOrFigure(element) : it->second.hasMedia;
  }

  // Text is computed on first request and stored under its source element, so wrappers sharing a
  // source share one string. The returned reference stays valid while more texts are added,
  // because unordered_map does not move its elements on rehashing.
  const std::string& text(const html::Element& element) {
    auto it = facts_.find(&element);
    const html::Element* source = it == facts_.end() ? &element : it->second.textSource;
    auto cached = texts_.find(source);
    if (cached == texts_.end()) cached = texts_.emplace(source, source->text()).first;
    return cached->second;
  }

 private:
  struct Facts {
    bool hasMedia = false;
    // The element whose text this element's text equals: itself, or the end of a chain of
    // elements that each wrap one element and nothing but white space, so that a deep chain
    // of wrappers has its text computed once instead of once per level.
    const html::Element* textSource = nullptr;
  };

  // Children are recorded before their parents (the walk runs in reverse document order).
  void record(const html::Element& element) {
    const std::string_view tag = element.tagName();
    Facts facts;
    facts.hasMedia = tag == "img" || tag == "video" || tag == "figure";
    const html::Element* onlyChild = nullptr;
    std::size_t elementChildren = 0;
    bool otherText = false;
    for (const html::Node* child = element.firstChild(); child != nullptr; child = child->nextSibling()) {
      if (const html::Element* childElement = child->asElement()) {
        ++elementChildren;
        onlyChild = childElement;
        auto it = facts_.find(childElement);
        // A child's flag already includes everything below it, so looking at direct children is
        // enough.
        if (it != facts_.end() && it->second.hasMedia) facts.hasMedia = true;
      } else if (child->isText() && !isAsciiWhitespace(child->asCharacterData()->data())) {
        // Comments are not text nodes, so they do not break a wrapper chain.
        otherText = true;
      }
    }
    facts.textSource = &element;
    // The child's own source already points to the end of its chain. For a div around a span
    // around a b holding "5 likes", all three point to the b and its text is computed once. Outer
    // white space may differ, but both text tests disregard it.
    if (elementChildren == 1 && !otherText) {
      auto it = facts_.find(onlyChild);
      if (it != facts_.end()) facts.textSource = it->second.textSource;
    }
    facts_[&element] = facts;
  }

  std::unordered_map<const html::Element*, Facts> facts_;
  std::unordered_map<const html::Element*, std::string> texts_;
};

bool isXWebLinkHost(std::string_view lowercasedHost) {
  return site_hosts::hostIsOneOf(lowercasedHost, site_hosts::kXStatusLinkHosts);
}

}  // namespace

// A tweet marker settles the question alone. Without one, the tree needs both a link to X and a
// picture typical of a post, since ordinary pages may well link there.
bool looksLikeXCapture(const html::Element& root) {
  static const html::Selector tweet("article[data-testid='tweet'], [data-testid='tweet']");
  if (tweet.selectFirst(root) != nullptr) return true;

  static const std::string currentHostPath = joined(kXCurrentWebHost, "/");
  static const std::string formerHostPath = joined(kXFormerWebHost, "/");
  static const html::Selector anchors("a");
  bool linksToX = false;
  for (const html::Element* anchor : anchors.select(root)) {
    const std::string_view href = anchor->attr("href");
    if (text::contains(href, currentHostPath) || text::contains(href, formerHostPath)) {
      linksToX = true;
      break;
    }
  }
  if (!linksToX) return false;

  static const std::string profileImages = joined(kXMediaHost, "/profile_images/");
  static const std::string defaultProfileImages = joined(kXMediaHost, "/sticky/default_profile_images/");
  static const std::string mediaPath = joined(kXMediaHost, "/media/");
  static const html::Selector images("img");
  for (const html::Element* image : images.select(root)) {
    const std::string_view src = image->attr("src");
    if (text::contains(src, profileImages) || text::contains(src, defaultProfileImages)) return true;
    // A media picture needs this class as well, because a page may embed a picture from the media
    // host without being a post.
    if (image->hasClass("css-9pa8cd") && text::contains(src, mediaPath)) return true;
  }
  return false;
}

bool isEmojiText(std::string_view value) {
  static const Regex emojiScalar("[\\p{Emoji}\\p{Emoji_Presentation}]");
  const std::string trimmed = text::trimWhitespace(value);
  // Counts graphemes rather than code points, so an emoji joined from several code points uses up
  // one of the eight places.
  if (trimmed.empty() || text::graphemeCount(trimmed) > 8) return false;
  return emojiScalar.search(trimmed);
}

// The alt text must pass first. After that an emoji path or "twemoji" in the source is enough,
// whereas the class is a weaker sign and is overruled when the source is a post picture or a
// profile picture.
bool isXInlineEmojiImage(const html::Element& image, std::string_view alt) {
  if (!isEmojiText(alt)) return false;
  static const std::string emojiPath = joined(kXEmojiAssetHost, "/emoji/");
  static const std::string mediaPath = joined(kXMediaHost, "/media/");
  static const std::string profilePath = joined(kXMediaHost, "/profile_images/");
  // The source is lower-cased before it is compared, so the host constants must be lower case to
  // match.
  const std::string src = text::toLower(text::trimWhitespace(image.attr("src")));
  const std::string classes = text::toLower(image.attr("class"));
  if (text::contains(src, emojiPath)) return true;
  if (text::contains(src, "twemoji")) return true;
  return text::contains(classes, "r-4qtqp9") && !text::contains(src, mediaPath) && !text::contains(src, profilePath);
}

void replaceXInlineEmojiImages(html::Element& root) {
  static const html::Selector imagesWithAlt("img[alt]");
  for (html::Element* image : imagesWithAlt.select(root)) {
    const std::string alt = text::collapsed(image->attr("alt"));
    if (!isXInlineEmojiImage(*image, alt)) continue;
    // If no text node can be created, the image stays in place.
    if (html::Text* replacement = root.document().createText(alt)) image->replaceWith(replacement);
  }
}

bool isXStatusMetaHref(std::string_view href) {
  static const Regex statusMetaPath("/status/\\d+/(quotes|analytics)(\\?|#|$)");
  static const Regex metaPathEnd("/(quotes|analytics)$");
  // A numbered status path is accepted on the raw href, whatever the host:
  // "/status/123/quotes?x=1" matches here.
  if (statusMetaPath.search(href)) return true;

  static const std::optional<Url> base = Url::parse(joined("https://", kXCurrentWebHost));
  auto reference = Url::parseEncodingInvalidCharacters(href);
  if (!base || !reference) return false;
  // Other forms are resolved against the current web host, so "/name/quotes" gets a host to check.
  // The path excludes the query, so the end anchor still holds when one follows.
  const Url resolved = base->resolving(reference->components());
  const std::string host = resolved.lowercasedHost().value_or(std::string(kXCurrentWebHost));
  if (!isXWebLinkHost(host)) return false;
  return metaPathEnd.search(resolved.decodedPath());
}

// Uses the same text test as pruneXChrome, but searches for media and gathers the text anew on
// each call.
bool isXEngagementCountElement(const html::Element& element) {
  if (hasMediaOrFigure(element)) return false;
  return engagementCountText(element.text());
}

bool isXChromeResidueTextElement(const html::Element& element) {
  if (hasMediaOrFigure(element)) return false;
  return chromeResidueText(element.text());
}

// The walk begins with the element itself, so the tweet text element counts as inside.
bool isInsideXTweetText(const html::Element& element) {
  for (const html::Element* node = &element; node != nullptr; node = node->parent())
    if (node->attr("data-testid") == "tweetText") return true;
  return false;
}

// Works in three stages: marked controls, then links to quotes and analytics, then wrappers
// recognised by their text alone.
void pruneXChrome(html::Element& root) {
  for (html::Element* chrome : chromeSelector().select(root)) {
    // Some posts wrap a picture or video in an element with the button role; removing it would
    // lose the media. The exception depends on the role attribute, so a button element without it
    // is removed even around media.
    const bool mediaButton =
        text::toLower(chrome->attr("role")) == "button" && mediaSelector().selectFirst(*chrome) != nullptr;
    if (!mediaButton) chrome->remove();
  }

  static const html::Selector metaLinks("a[href*='/quotes'], a[href*='/analytics']");
  for (html::Element* link : metaLinks.select(root)) {
    if (link->parentNode() == nullptr) continue;
    // Both tests are needed: the selector matches these words anywhere in the href, and a link
    // around media is kept.
    if (isXStatusMetaHref(link->attr("href")) && mediaSelector().selectFirst(*link) == nullptr) link->remove();
  }

  // Gathered after the first two stages, since their removals change the text and media of the
  // surrounding elements.
  ChromeTextFacts facts(root);
  static const html::Selector wrappers("div,span");
  for (html::Element* element : wrappers.select(root)) {
    // An element with media is spared even if its text is just a counter.
    if (element->parentNode() == nullptr || facts.hasMedia(*element)) continue;
    const std::string& elementText = facts.text(*element);
    // The author may have written a label such as "show this thread", so labels inside the tweet
    // text stay. Counters have no such exception.
    if (engagementCountText(elementText) || (chromeResidueText(elementText) && !isInsideXTweetText(*element)))
      element->remove();
  }
}

void stripXPresentationAttributes(html::Element& root) {
  static const html::Selector everything("*");
  for (html::Element* element : everything.select(root)) {
    semanticRename(*element);
    // Collects the class tokens to keep in a string of its own, so that they outlive the removal
    // of the attribute. From "css-1 larkspan-x r-2" only "larkspan-x" remains.
    std::string kept;
    const std::string_view classes = element->attr("class");
    std::size_t i = 0;
    while (i < classes.size()) {
      while (i < classes.size() && (classes[i] == ' ' || classes[i] == '\t' || classes[i] == '\n')) ++i;
      const std::size_t start = i;
      while (i < classes.size() && classes[i] != ' ' && classes[i] != '\t' && classes[i] != '\n') ++i;
      const std::string_view token = classes.substr(start, i - start);
      // Trailing white space gives an empty token, which fails this test too.
      if (token.starts_with("larkspan-")) {
        if (!kept.empty()) kept += ' ';
        kept += token;
      }
    }
    element->removeAttr("style");
    element->removeAttr("id");
    element->removeAttr("class");
    if (!kept.empty()) element->setAttr("class", kept);
  }
}

// Removes empty divs and unwraps those holding nothing but block elements. A div with text or an
// inline child stays, because it is what separates that content from its neighbours.
void collapseRedundantXWrapperDivs(html::Element& root) {
  static const html::Selector divs("div");
  static const std::array<std::string_view, 20> blockTags{
      "article", "blockquote", "details", "div", "figcaption", "figure", "h1", "h2", "h3", "h4",
      "h5",      "h6",         "hr",      "li",  "ol",         "p",      "pre", "section", "table", "ul"};
  const auto isBlockTag = [](std::string_view tag) {
    for (auto block : blockTags)
      if (tag == block) return true;
    return false;
  };

  // Unwrapping changes what the parents hold, so passes repeat until one changes nothing.
  for (bool changed = true; changed;) {
    changed = false;
    const std::vector<html::Element*> candidates = divs.select(root);
    // Reverse document order reaches inner divs before outer ones. With an empty div inside
    // another, the inner is removed first and the outer, now empty, follows in the same pass.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      html::Element* div = *it;
      // Root itself must survive for the caller, and a div removed directly earlier has no parent
      // left to act on.
      if (div == &root || div->parentNode() == nullptr) continue;
      if (text::contains(div->attr("class"), "larkspan-")) continue;
      bool anyMeaningful = false;
      bool holdsText = false;
      bool onlyBlocks = true;
      for (const html::Node* child = div->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (const html::Element* element = child->asElement()) {
          anyMeaningful = true;
          // One child outside the block list, such as a span or an image, is enough to keep the
          // div.
          if (!isBlockTag(element->tagName())) onlyBlocks = false;
        } else if (child->isText() && !text::trimWhitespace(child->asCharacterData()->data()).empty()) {
          anyMeaningful = true;
          holdsText = true;
        }
      }
      if (!anyMeaningful) {
        // A div with just white space or comments ends up here as well.
        changed = div->remove() || changed;
      } else if (!holdsText && onlyBlocks) {
        changed = div->unwrap() || changed;
      }
    }
  }
}

}  // namespace ls
