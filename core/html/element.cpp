/*
 * Holds an element's name and attributes, and builds the class, text and selector operations on
 * them. Attributes sit in one ordered vector, and findAttribute scans it linearly for the getters,
 * setAttr and the class functions. Text extraction, serialising and matching are handed to free
 * functions and to Selector. New children come from the owning document, so they live in the same
 * arena as their parent.
 */
#include "core/html/element.h"

#include "core/html/document.h"
#include "core/html/selector.h"
#include "core/html/serializer.h"
#include "core/html/tags.h"
#include "core/html/text_content.h"

namespace ls::html {
namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Calls f with each token until f returns true. Leading, trailing and repeated white space yields
// no empty tokens: "  a  b " gives "a" and "b".
template <class F>
void forEachClassToken(std::string_view classes, F&& f) {
  std::size_t i = 0;
  while (i < classes.size()) {
    while (i < classes.size() && isAsciiSpace(classes[i])) ++i;
    const std::size_t start = i;
    while (i < classes.size() && !isAsciiSpace(classes[i])) ++i;
    if (i > start && f(classes.substr(start, i - start))) return;
  }
}

}  // namespace

Element::Element(Document* document, std::string_view lowerName)
    : Node(NodeType::Element, document), name_(lowerName, allocator()), attributes_(allocator()) {}

bool Element::setTagName(std::string_view name) {
  // Checked before the assignment, so a refused name leaves the old one in place.
  if (!detail::isWritableTagName(name)) return false;
  name_.assign(name.data(), name.size());
  for (char& c : name_) c = detail::asciiLowerChar(c);
  return true;
}

Attribute* Element::findAttribute(std::string_view name) {
  for (Attribute& attribute : attributes_) {
    if (detail::equalsIgnoringAsciiCase(attribute.name_, name)) return &attribute;
  }
  return nullptr;
}

const Attribute* Element::findAttribute(std::string_view name) const {
  return const_cast<Element*>(this)->findAttribute(name);
}

bool Element::hasAttr(std::string_view name) const { return findAttribute(name) != nullptr; }

// A missing attribute and one with an empty value both give ""; findAttr tells them apart.
std::string_view Element::attr(std::string_view name) const {
  const Attribute* attribute = findAttribute(name);
  return attribute != nullptr ? std::string_view(attribute->value_) : std::string_view();
}

std::optional<std::string_view> Element::findAttr(std::string_view name) const {
  const Attribute* attribute = findAttribute(name);
  if (attribute == nullptr) return std::nullopt;
  return std::string_view(attribute->value_);
}

bool Element::setAttr(std::string_view name, std::string_view value) {
  // Trimming comes before the look-up, so " href " updates an existing href instead of adding a
  // second one.
  name = detail::trimControlAndSpace(name);
  if (name.empty()) return false;
  if (Attribute* existing = findAttribute(name)) {
    existing->value_.assign(value.data(), value.size());
    return true;
  }
  // The vector hands its allocator to the Attribute constructor, so both strings use the same
  // memory resource. Growth may move the attributes, which invalidates earlier pointers, views and
  // spans.
  Attribute& added = attributes_.emplace_back(name, value);
  for (char& c : added.name_) c = detail::asciiLowerChar(c);
  return true;
}

bool Element::removeAttr(std::string_view name) {
  for (auto it = attributes_.begin(); it != attributes_.end(); ++it) {
    if (detail::equalsIgnoringAsciiCase(it->name_, name)) {
      // Later attributes shift down by one, which keeps their order but makes views into them
      // stale.
      attributes_.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<AttributeCopy> Element::attributesCopy() const {
  std::vector<AttributeCopy> copies;
  copies.reserve(attributes_.size());
  for (const Attribute& attribute : attributes_) {
    copies.push_back({std::string(attribute.name()), std::string(attribute.value())});
  }
  return copies;
}

bool Element::hasClass(std::string_view className) const {
  const Attribute* classes = findAttribute("class");
  if (classes == nullptr || className.empty()) return false;
  bool found = false;
  // Returning found stops the walk at the first match. A className containing white space matches
  // nothing, since no token contains any.
  forEachClassToken(classes->value(), [&](std::string_view token) {
    found = detail::equalsIgnoringAsciiCase(token, className);
    return found;
  });
  return found;
}

// The views point into the class attribute's value, so they must not be used after it changes.
// Repeated tokens are kept.
std::vector<std::string_view> Element::classNames() const {
  std::vector<std::string_view> names;
  if (const Attribute* classes = findAttribute("class")) {
    forEachClassToken(classes->value(), [&](std::string_view token) {
      names.push_back(token);
      return false;
    });
  }
  return names;
}

bool Element::isBlock() const { return isBlockTag(name_); }

bool Element::unwrap() {
  Node* parent = parentNode();
  if (parent == nullptr) return false;
  // Each child is detached and then linked in front of this element, so children a and b end up as
  // a, b, this. The element has to stay attached until the loop ends, because it marks the place.
  while (Node* child = firstChild()) {
    child->detach();
    child->link(parent, this);
  }
  detach();
  return true;
}

std::string Element::text() const { return elementText(*this); }

std::string Element::ownText() const { return elementOwnText(*this); }

std::string Element::wholeText() const { return elementWholeText(*this); }

Element* Element::appendElement(std::string_view name) {
  Element* child = document().createElement(name);
  if (child != nullptr) appendChild(child);
  return child;
}

// An empty text still leaves one empty child node.
void Element::setText(std::string_view text) {
  removeChildren();
  appendText(text);
}

void Element::appendText(std::string_view text) {
  // The node kind follows the tag name at this moment; a later setTagName does not convert
  // existing children. The casts give both branches the common type that the conditional needs.
  Node* node = isDataTag(name_) ? static_cast<Node*>(document().createData(text))
                                : static_cast<Node*>(document().createText(text));
  appendChild(node);
}

std::string Element::html() const {
  std::string out;
  appendInnerHtml(*this, out);
  return out;
}

// The selector text is parsed again on every call, here and in the two functions below. To run one
// selector over many elements, keep a Selector object, as Document::title does.
std::vector<Element*> Element::select(std::string_view css) const { return Selector(css).select(*this); }

Element* Element::selectFirst(std::string_view css) const { return Selector(css).selectFirst(*this); }

bool Element::is(std::string_view css) const { return Selector(css).matches(*this); }

}  // namespace ls::html
