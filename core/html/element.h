#pragma once

#include <cstddef>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/html/node.h"

namespace ls::html {

class Attribute {
 public:
  using allocator_type = std::pmr::polymorphic_allocator<char>;

  Attribute(std::string_view name, std::string_view value, const allocator_type& allocator)
      : name_(name, allocator), value_(value, allocator) {}
  Attribute(const Attribute& other, const allocator_type& allocator)
      : name_(other.name_, allocator), value_(other.value_, allocator) {}
  Attribute(Attribute&& other, const allocator_type& allocator)
      : name_(std::move(other.name_), allocator), value_(std::move(other.value_), allocator) {}
  Attribute(const Attribute&) = default;
  Attribute(Attribute&&) = default;
  Attribute& operator=(const Attribute&) = default;
  Attribute& operator=(Attribute&&) = default;

  std::string_view name() const { return name_; }
  std::string_view value() const { return value_; }

 private:
  friend class Element;
  friend struct DocumentBuilder;
  std::pmr::string name_;
  std::pmr::string value_;
};

// An owning copy of an attribute, for walking the attributes while changing them.
struct AttributeCopy {
  std::string name;
  std::string value;
  bool operator==(const AttributeCopy&) const = default;
};

class Element : public Node {
 public:
  // Lower case, as parsed or set.
  std::string_view tagName() const { return name_; }
  // Renames in place, keeping attributes and children. The name is lower-cased; an empty name or
  // one that could not be written as a tag (white space, "/", ">", "<", quotes, "=") is refused.
  bool setTagName(std::string_view name);

  // Attribute names are lower case; look-ups ignore ASCII case. Values are kept as given.
  bool hasAttr(std::string_view name) const;
  // The value, or "" when missing. The view lasts until the attributes change.
  std::string_view attr(std::string_view name) const;
  std::optional<std::string_view> findAttr(std::string_view name) const;
  // Sets the value, replacing an existing attribute in place or appending a new one. A name
  // that is empty after trimming is refused.
  bool setAttr(std::string_view name, std::string_view value);
  bool removeAttr(std::string_view name);
  // Removes every attribute for which `drop(const Attribute&)` is true and keeps the others in
  // order, in one pass: one removal at a time is quadratic in the number of attributes.
  template <class Drop>
  std::size_t removeAttrsIf(Drop drop) {
    return std::erase_if(attributes_, [&](const Attribute& attribute) { return drop(attribute); });
  }
  // In document order; the span lasts until the attributes change.
  std::span<const Attribute> attributes() const { return {attributes_.data(), attributes_.size()}; }
  std::vector<AttributeCopy> attributesCopy() const;
  void clearAttributes() { attributes_.clear(); }

  std::string_view id() const { return attr("id"); }
  // Class tokens are split at ASCII white space; hasClass ignores ASCII case, as jsoup does.
  bool hasClass(std::string_view className) const;
  std::vector<std::string_view> classNames() const;

  bool isBlock() const;

  // Puts the child nodes in the element's place, in order, and detaches the element.
  bool unwrap();

  // The whitespace-normalised text of the element and its descendants: text nodes in document
  // order with runs of white space (space, tab, LF, FF, CR, no-break space) collapsed to one
  // space, also across nodes; text whose parent or grandparent is pre, plaintext, title or
  // textarea verbatim; one space before a block element or a br when the text so far does not
  // end in a space; trimmed. Script and style contents and comments are not text.
  std::string text() const;
  // The same over the element's own text children only; a br child counts as a space.
  std::string ownText() const;
  // The raw text of every descendant text node, concatenated.
  std::string wholeText() const;
  // A new element of that name appended as the last child; null for a name createElement refuses.
  Element* appendElement(std::string_view name);
  // Replaces the children by one text node (a data node in script and style).
  void setText(std::string_view text);
  void appendText(std::string_view text);

  // The serialised children.
  std::string html() const;

  // CSS selection over the element and its descendants, in document order; the element itself
  // is included when it matches. An invalid selector finds nothing (see selector.h).
  std::vector<Element*> select(std::string_view css) const;
  Element* selectFirst(std::string_view css) const;
  // Whether the element matches the selector, ancestors bounded by the top of its tree.
  bool is(std::string_view css) const;

 private:
  friend class Document;
  friend struct DocumentBuilder;
  Element(Document* document, std::string_view lowerName);

  Attribute* findAttribute(std::string_view name);
  const Attribute* findAttribute(std::string_view name) const;

  std::pmr::string name_;
  std::pmr::vector<Attribute> attributes_;
};

}  // namespace ls::html
