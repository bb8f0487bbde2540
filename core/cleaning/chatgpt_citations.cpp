/*
 * Rewrites the markup of a ChatGPT conversation: messages become marked sections, small inline
 * citation links become uniform capsules, and larger citation cards are taken out and gathered
 * into one source list at the end of the root. Capsules and cards are told apart by tags,
 * descriptive attributes and the images inside. Capsules have to be handled before cards, because
 * an inline link whose icon address contains "s2/favicons" also passes as a card and would be
 * moved to the list; the data-ls-citation mark then keeps a finished capsule out of both passes.
 */
#include "core/cleaning/chatgpt_citations.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/cleaning/chatgpt_wrappers.h"
#include "core/cleaning/image_sources.h"
#include "core/cleaning/link_targets.h"
#include "core/cleaning/site_normalizers.h"
#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector.h"
#include "core/net/url.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace ls {
namespace {

// The host of a link target with every "www" and the character after it removed: the dot is
// unescaped on purpose, as in the site tests of the import routes, so labels stay as they were.
std::string hostWithoutWwwRuns(std::string_view target) {
  auto url = Url::parseEncodingInvalidCharacters(target);
  if (!url || !url->host()) return {};
  static const Regex www("www.");
  return www.replaceAll(*url->host(), "");
}

html::Element* newElement(html::Document& document, std::string_view tag) { return document.createElement(tag); }

void setLinkTarget(html::Element& anchor, std::string_view href) {
  anchor.setAttr("href", href);
  anchor.setAttr("target", "_blank");
  anchor.setAttr("rel", "noreferrer");
}

// Only these tags can be taken out as a card; a span, say, may match isChatGPTCitationCard and
// still stays, though it blocks the elements below it.
bool isSelectedCardCandidate(const html::Element& element) {
  const std::string_view tag = element.tagName();
  if (tag == "a") return element.hasAttr("href");
  return tag == "div" || tag == "section" || tag == "aside" || tag == "li";
}

// Which elements lie below a citation card, worked out in document order so that every element
// asks only about its parent: the answer for its other ancestors is already known.
class CardAncestry {
 public:
  bool isCard(const html::Element& element) {
    // The answer is kept from the first time of asking, so a card that has been removed still
    // blocks its descendants, which remain in the list being walked.
    auto it = cards_.find(&element);
    if (it == cards_.end()) it = cards_.emplace(&element, isChatGPTCitationCard(element)).first;
    return it->second;
  }

  bool hasCardAncestor(const html::Element& element) {
    auto known = blocked_.find(&element);
    if (known != blocked_.end()) return known->second;
    const html::Element* parent = element.parent();
    bool blocked = false;
    // main is the boundary: whatever lies directly below it starts unblocked, even if something
    // further out is a card.
    if (parent != nullptr && parent->tagName() != "main") {
      auto parentKnown = blocked_.find(parent);
      // With the parent's answer known, one card test is enough. Otherwise, as for the children of
      // the root, which the pass skips, the full walk upward runs, so the root and the elements
      // above it count too.
      blocked = parentKnown != blocked_.end() ? parentKnown->second || isCard(*parent)
                                              : hasChatGPTCitationCardAncestor(element);
    }
    blocked_.emplace(&element, blocked);
    return blocked;
  }

 private:
  std::unordered_map<const html::Element*, bool> cards_;
  std::unordered_map<const html::Element*, bool> blocked_;
};

}  // namespace

void normalizeChatGPTTurns(html::Element& root) {
  static const html::Selector messages("[data-message-author-role]");
  for (html::Element* message : messages.select(root)) {
    const std::string role = text::toLower(text::trimWhitespace(message->attr("data-message-author-role")));
    if (role != "user" && role != "assistant") continue;
    message->setTagName("section");
    message->setAttr("data-ls-turn", role);
    message->removeAttr("data-message-author-role");
  }
}

// Goes by the icon address or, failing that, by two size classes compared as whole words: "h-3 w-3
// rounded" matches, "h-32 w-3" does not.
bool isChatGPTCitationFaviconImage(const html::Element& image) {
  if (text::contains(text::toLower(image.attr("src")), "s2/favicons")) return true;
  bool h3 = false;
  bool w3 = false;
  const std::string classes = text::toLower(image.attr("class"));
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && std::isspace(static_cast<unsigned char>(classes[i]))) ++i;
    const std::size_t start = i;
    while (i < classes.size() && !std::isspace(static_cast<unsigned char>(classes[i]))) ++i;
    const std::string_view token = std::string_view(classes).substr(start, i - start);
    h3 = h3 || token == "h-3";
    w3 = w3 || token == "w-3";
  }
  return h3 && w3;
}

bool isChatGPTInlineCitationCapsuleAnchor(const html::Element& link) {
  static const html::Selector images("img");
  static const html::Selector blocks("p, div, h1, h2, h3, h4, h5, h6, figure, table, ul, ol, blockquote, pre");
  const std::vector<html::Element*> found = images.select(link);
  if (found.size() != 1 || !isChatGPTCitationFaviconImage(*found.front())) return false;
  if (blocks.selectFirst(link) != nullptr) return false;
  // Counted in graphemes, not bytes, so a Chinese label gets the same allowance as a Latin one; 64
  // still passes, 65 does not.
  return text::graphemeCount(text::collapsed(link.text())) <= 64;
}

bool chatGPTCitationCardDescriptorMatches(const html::Element& element) {
  static constexpr std::array<std::string_view, 5> kAttributes{"class", "id", "role", "aria-label", "data-testid"};
  static constexpr std::array<std::string_view, 5> kWords{"citation", "source", "reference", "quote", "引用"};
  std::string descriptor;
  for (std::size_t i = 0; i < kAttributes.size(); ++i) {
    // The spaces keep a word from forming across two attributes. The search is by substring, so a
    // class such as "source-list" counts.
    if (i > 0) descriptor += ' ';
    descriptor += element.attr(kAttributes[i]);
  }
  descriptor = text::toLower(descriptor);
  for (auto word : kWords)
    if (text::contains(descriptor, word)) return true;
  return false;
}

// The element itself is tested but the container is not, so a description on the root does not
// rule out the links within it.
bool isInsideChatGPTCitationCardBlock(const html::Element& element, const html::Element& container) {
  for (const html::Element* node = &element; node != nullptr && node != &container; node = node->parent())
    if (chatGPTCitationCardDescriptorMatches(*node)) return true;
  return false;
}

// Climbs through spans that hold nothing else of meaning. For a link in two such spans the outer
// one is returned, so replacing it leaves no empty wrapper; a span that also holds text stops the
// climb and stays.
html::Element* outermostSingleChildSpanWrapper(html::Element& link, const html::Element& container) {
  html::Element* current = &link;
  for (;;) {
    html::Element* parent = current->parent();
    if (parent == nullptr || parent == &container || parent->tagName() != "span") return current;
    if (chatGPTMeaningfulChildNodes(*parent).size() != 1) return current;
    current = parent;
  }
}

html::Element* chatGPTCitationCapsule(const html::Element& link, std::string_view href) {
  static const Regex countLabel("^\\+\\d+$");
  static const html::Selector images("img");
  static const html::Selector spans("span");
  html::Document& document = link.document();
  html::Element* capsule = newElement(document, "a");
  capsule->setAttr("data-ls-citation", "");
  setLinkTarget(*capsule, href);

  if (const html::Element* image = images.selectFirst(link)) {
    const std::string icon = normalizeImageSource(image->attr("src"), std::nullopt);
    if (!icon.empty() && isSafeImageSource(icon)) {
      html::Element* iconImage = newElement(document, "img");
      iconImage->setAttr("data-ls-citation-icon", "");
      iconImage->setAttr("src", icon);
      iconImage->setAttr("alt", "");
      capsule->appendChild(iconImage);
    }
  }

  std::string domain;
  std::string count;
  // The first label of the form "+2" becomes the count and the first other label the domain; later
  // ones of either kind are dropped. Spans reading "Example News", "+2" and "More" give "Example
  // News" and "+2".
  for (const html::Element* span : spans.select(link)) {
    std::string label = text::collapsed(span->ownText());
    if (label.empty()) continue;
    if (countLabel.search(label)) {
      if (count.empty()) count = std::move(label);
    } else if (domain.empty()) {
      domain = std::move(label);
    }
  }
  // The fallbacks run from the link's own text to the host and at last the address, so the capsule
  // has a label even when the spans gave none.
  if (domain.empty()) domain = text::collapsed(link.ownText());
  if (domain.empty()) domain = hostWithoutWwwRuns(href);
  if (domain.empty()) domain = std::string(href);

  html::Element* domainSpan = newElement(document, "span");
  domainSpan->setAttr("data-ls-citation-domain", "");
  domainSpan->setText(domain);
  capsule->appendChild(domainSpan);
  if (!count.empty()) {
    html::Element* countSpan = newElement(document, "span");
    countSpan->setAttr("data-ls-citation-count", "");
    countSpan->setText(count);
    capsule->appendChild(countSpan);
  }
  return capsule;
}

void normalizeChatGPTInlineCitationCapsules(html::Element& root, std::optional<std::string_view> baseUrl) {
  static const html::Selector links("a[href]");
  for (html::Element* link : links.select(root)) {
    // The links were collected before the first replacement, so one may have lost its parent
    // since. Finished capsules are skipped, which lets the pass run again.
    if (link->parentNode() == nullptr || link->hasAttr("data-ls-citation")) continue;
    if (!isChatGPTInlineCitationCapsuleAnchor(*link) || isInsideChatGPTCitationCardBlock(*link, root)) continue;
    const std::string target = normalizeHrefTarget(link->attr("href"), baseUrl);
    if (target.empty()) continue;
    html::Element* capsule = chatGPTCitationCapsule(*link, target);
    outermostSingleChildSpanWrapper(*link, root)->replaceWith(capsule);
  }
}

html::Element* chatGPTCitationAnchor(const html::Element& element) {
  if (element.tagName() == "a" && !text::isBlank(element.attr("href"))) return const_cast<html::Element*>(&element);
  static const html::Selector links("a[href]");
  return links.selectFirst(element);
}

bool isChatGPTCitationCard(const html::Element& element) {
  // A capsule is a link that may hold a favicon, so without this mark it could pass the image test
  // below and be taken for a card.
  if (element.hasAttr("data-ls-citation")) return false;
  // Only a described element or a link can qualify; the subtree searches come after that.
  const bool described = chatGPTCitationCardDescriptorMatches(element);
  const bool isLink = element.tagName() == "a";
  if (!described && !isLink) return false;
  static const html::Selector images("img");
  const std::vector<html::Element*> found = images.select(element);
  if (found.empty() || chatGPTCitationAnchor(element) == nullptr) return false;
  if (described) return true;
  // A link without a description needs a hint in an image's address, alternative text or class.
  std::string imageText;
  for (const html::Element* image : found) {
    imageText += image->attr("src");
    imageText += ' ';
    imageText += image->attr("alt");
    imageText += ' ';
    imageText += image->attr("class");
    imageText += ' ';
  }
  imageText = text::toLower(imageText);
  return text::contains(imageText, "favicon") || text::contains(imageText, "logo");
}

bool hasChatGPTCitationCardAncestor(const html::Element& element) {
  for (const html::Element* ancestor = element.parent(); ancestor != nullptr; ancestor = ancestor->parent()) {
    if (ancestor->tagName() == "main") return false;
    if (isChatGPTCitationCard(*ancestor)) return true;
  }
  return false;
}

std::string trimmingTrailingCitationLocation(std::string_view title, std::string_view href, std::string_view host) {
  static const Regex scheme("^https?://", Regex::CaseInsensitive);
  std::string result = text::trimWhitespace(title);
  std::string address = scheme.replaceFirst(href, "");
  const std::size_t first = address.find_first_not_of('/');
  address = first == std::string::npos ? std::string() : address.substr(first, address.find_last_not_of('/') - first + 1);

  // Address before host: a title ending in "example.com example.com/a" loses both, while the
  // reverse order would leave the host standing.
  for (std::string_view location : {std::string_view(address), host}) {
    if (location.empty()) continue;
    const std::string lowerLocation = text::toLower(location);
    const std::string lowerTitle = text::toLower(result);
    if (lowerTitle == lowerLocation) {
      result.clear();
    } else if (lowerTitle.ends_with(" " + lowerLocation)) {
      // Lower-casing can change the number of bytes, so the cut is counted in graphemes and made
      // on the original; the minimum keeps the unsigned subtraction from wrapping.
      const std::size_t drop = text::graphemeCount(lowerLocation) + 1;
      const std::size_t keep = text::graphemeCount(result) - std::min(drop, text::graphemeCount(result));
      result = text::trimWhitespace(text::graphemePrefix(result, keep));
    }
  }
  return result;
}

// The first non-empty of aria-label, title and text is the sole candidate. If trimming leaves
// nothing of it, the host is used, not the next candidate.
std::string chatGPTCitationTitle(const html::Element& anchor, std::string_view href) {
  const std::string host = hostWithoutWwwRuns(href);
  std::string candidate = text::collapsed(anchor.attr("aria-label"));
  if (candidate.empty()) candidate = text::collapsed(anchor.attr("title"));
  if (candidate.empty()) candidate = text::collapsed(anchor.text());
  std::string title = trimmingTrailingCitationLocation(candidate, href, host);
  if (!title.empty()) return title;
  if (!host.empty()) return host;
  return std::string(href);
}

std::optional<ChatGPTCitationSource> chatGPTCitationSource(const html::Element& card,
                                                           std::optional<std::string_view> baseUrl) {
  const html::Element* anchor = chatGPTCitationAnchor(card);
  if (anchor == nullptr) return std::nullopt;
  std::string target = normalizeHrefTarget(anchor->attr("href"), baseUrl);
  if (target.empty()) return std::nullopt;
  std::string title = chatGPTCitationTitle(*anchor, target);
  return ChatGPTCitationSource{std::move(target), std::move(title)};
}

void normalizeChatGPTCitationCards(html::Element& root, std::optional<std::string_view> baseUrl) {
  static const html::Selector everything("*");
  CardAncestry ancestry;
  std::vector<ChatGPTCitationSource> sources;
  std::unordered_set<std::string> seen;
  for (html::Element* element : everything.select(root)) {
    if (element == &root) continue;
    // Every element is placed under its parent here, in document order, so the ancestry of the
    // next ones is known when they ask.
    const bool blocked = ancestry.hasCardAncestor(*element);
    if (!isSelectedCardCandidate(*element) || element->parentNode() == nullptr || blocked) continue;
    if (!ancestry.isCard(*element)) continue;
    std::optional<ChatGPTCitationSource> source = chatGPTCitationSource(*element, baseUrl);
    // A card without a usable link stays in the page and still blocks its descendants, so a nested
    // card is not taken in its place.
    if (!source) continue;
    // Address and title together identify a source: the same page under two titles is listed
    // twice, an exact repeat once. The repeated card is removed all the same.
    if (seen.insert(source->href + "\n" + source->title).second) sources.push_back(std::move(*source));
    element->remove();
  }
  // Cards are removed only after giving a source, so an empty list means the root was not changed.
  if (sources.empty()) return;

  html::Document& document = root.document();
  html::Element* details = newElement(document, "details");
  details->setAttr("class", "larkspan-citation-sources");
  html::Element* summary = newElement(document, "summary");
  summary->setText("引用来源");
  details->appendChild(summary);
  html::Element* list = newElement(document, "ol");
  for (const ChatGPTCitationSource& source : sources) {
    html::Element* item = newElement(document, "li");
    html::Element* link = newElement(document, "a");
    setLinkTarget(*link, source.href);
    link->setText(source.title);
    item->appendChild(link);
    list->appendChild(item);
  }
  details->appendChild(list);
  root.appendChild(details);
}

}  // namespace ls
