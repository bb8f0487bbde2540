/*
 * Walks and rewires a tree in which each node holds links to its parent, its first and last child
 * and its two siblings. appendChild, prependChild, before, after and replaceWith all go through
 * insertBefore, which checks the move first and then runs detach and link, so a refused move
 * leaves the tree as it was. Moving changes links only, and a moved node keeps its own children.
 * The searches and counts follow the links on each call and cache nothing.
 */
#include "core/html/node.h"

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/serializer.h"
#include "core/html/text_content.h"

namespace ls::html {

// The cast rests on type_ alone: Node has no virtual functions, so dynamic_cast could not do this.
Element* Node::asElement() { return isElement() ? static_cast<Element*>(this) : nullptr; }
const Element* Node::asElement() const { return isElement() ? static_cast<const Element*>(this) : nullptr; }
Text* Node::asText() { return isText() ? static_cast<Text*>(this) : nullptr; }
const Text* Node::asText() const { return isText() ? static_cast<const Text*>(this) : nullptr; }

CharacterData* Node::asCharacterData() {
  return (isText() || isData() || isComment()) ? static_cast<CharacterData*>(this) : nullptr;
}
const CharacterData* Node::asCharacterData() const {
  return (isText() || isData() || isComment()) ? static_cast<const CharacterData*>(this) : nullptr;
}

// Strings built with this allocator take their memory from the document's arena.
std::pmr::polymorphic_allocator<char> Node::allocator() const { return &document_->arena_; }

// Gives nullptr below the document node, so a loop that climbs with parent() ends at the topmost
// element.
Element* Node::parent() const { return parent_ != nullptr ? parent_->asElement() : nullptr; }

Element* Node::nextElementSibling() const {
  for (Node* n = next_; n != nullptr; n = n->next_) {
    if (n->isElement()) return static_cast<Element*>(n);
  }
  return nullptr;
}

Element* Node::previousElementSibling() const {
  for (Node* n = previous_; n != nullptr; n = n->previous_) {
    if (n->isElement()) return static_cast<Element*>(n);
  }
  return nullptr;
}

Element* Node::firstElementChild() const {
  for (Node* n = firstChild_; n != nullptr; n = n->next_) {
    if (n->isElement()) return static_cast<Element*>(n);
  }
  return nullptr;
}

Element* Node::lastElementChild() const {
  for (Node* n = lastChild_; n != nullptr; n = n->previous_) {
    if (n->isElement()) return static_cast<Element*>(n);
  }
  return nullptr;
}

std::size_t Node::childNodeCount() const {
  std::size_t count = 0;
  for (Node* n = firstChild_; n != nullptr; n = n->next_) ++count;
  return count;
}

std::vector<Node*> Node::childNodes() const {
  std::vector<Node*> nodes;
  for (Node* n = firstChild_; n != nullptr; n = n->next_) nodes.push_back(n);
  return nodes;
}

std::vector<Element*> Node::children() const {
  std::vector<Element*> elements;
  for (Node* n = firstChild_; n != nullptr; n = n->next_) {
    if (n->isElement()) elements.push_back(static_cast<Element*>(n));
  }
  return elements;
}

std::size_t Node::childElementCount() const {
  std::size_t count = 0;
  for (Node* n = firstChild_; n != nullptr; n = n->next_) count += n->isElement() ? 1 : 0;
  return count;
}

// Counts the siblings before this node, so the third child gets 2 and the cost grows with the
// position.
std::size_t Node::siblingIndex() const {
  std::size_t index = 0;
  for (Node* n = previous_; n != nullptr; n = n->previous_) ++index;
  return index;
}

// Climbs from this node, so the cost is its depth and not the size of the subtree under `other`.
bool Node::isInclusiveDescendantOf(const Node& other) const {
  for (const Node* n = this; n != nullptr; n = n->parent_) {
    if (n == &other) return true;
  }
  return false;
}

// Closes the gap on both sides. With children A, B, C, detaching B points A at C and C back at A;
// at either end the parent's first or last link moves instead.
void Node::detach() {
  if (parent_ == nullptr) return;
  if (previous_ != nullptr) {
    previous_->next_ = next_;
  } else {
    parent_->firstChild_ = next_;
  }
  if (next_ != nullptr) {
    next_->previous_ = previous_;
  } else {
    parent_->lastChild_ = previous_;
  }
  // A null parent_ is what marks a node as detached, and it makes a second detach do nothing.
  parent_ = nullptr;
  previous_ = nullptr;
  next_ = nullptr;
}

// Needs a node that is already detached, and a `before` that is null or a child of `parent`; the
// old links are overwritten unread.
void Node::link(Node* parent, Node* before) {
  parent_ = parent;
  next_ = before;
  // Has to be read before before->previous_ is pointed at this node further down.
  previous_ = before != nullptr ? before->previous_ : parent->lastChild_;
  if (previous_ != nullptr) {
    previous_->next_ = this;
  } else {
    parent->firstChild_ = this;
  }
  if (before != nullptr) {
    before->previous_ = this;
  } else {
    parent->lastChild_ = this;
  }
}

bool Node::insertBefore(Node* node, Node* reference) {
  if (node == nullptr || !isContainer() || node->isDocument() || node->document_ != document_) return false;
  if (reference != nullptr && reference->parent_ != this) return false;
  // The node is already in place. Going on would link it before itself, making it its own sibling.
  if (node == reference) return true;
  // A node that has children could be an ancestor of this one; a leaf only when it is this one.
  if (node == this || (node->firstChild_ != nullptr && isInclusiveDescendantOf(*node))) return false;
  // Detaching comes before linking because link reads the reference's previous sibling. Moving B
  // before C in A, B, C first makes A the one before C, so B lands between them again.
  node->detach();
  node->link(this, reference);
  return true;
}

bool Node::appendChild(Node* node) { return insertBefore(node, nullptr); }

// In an empty container firstChild_ is null, which insertBefore takes as an append.
bool Node::prependChild(Node* node) { return insertBefore(node, firstChild_); }

bool Node::remove() {
  if (parent_ == nullptr) return false;
  detach();
  return true;
}

bool Node::before(Node* node) {
  if (parent_ == nullptr) return false;
  return parent_->insertBefore(node, this);
}

// If `node` is already the next sibling, it is passed as both node and reference, and insertBefore
// returns true without touching a link.
bool Node::after(Node* node) {
  if (parent_ == nullptr) return false;
  if (node == this) return true;
  return parent_->insertBefore(node, next_);
}

bool Node::replaceWith(Node* replacement) {
  if (parent_ == nullptr || replacement == nullptr) return false;
  // Without this test insertBefore would report success for the node in its own place, and the
  // detach below would then drop it from the tree.
  if (replacement == this) return true;
  // The replacement goes in while this node still marks the place. It may come from inside this
  // node, which unwraps it; an ancestor of this node is refused.
  if (!parent_->insertBefore(replacement, this)) return false;
  detach();
  return true;
}

// Each detach moves firstChild_ on to the next child, which ends the loop. The children keep their
// own subtrees.
void Node::removeChildren() {
  while (firstChild_ != nullptr) firstChild_->detach();
}

std::string Node::outerHtml() const {
  std::string out;
  appendOuterHtml(*this, out);
  return out;
}

// The Node base is built first, so document_ is set by the time allocator() reads it.
CharacterData::CharacterData(NodeType type, Document* document, std::string_view data)
    : Node(type, document), data_(data, allocator()) {}

std::string Text::text() const { return normaliseWhitespace(data()); }

// A no-break space is not in the list and counts as content.
bool Text::isBlank() const {
  for (char c : data()) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  }
  return true;
}

Doctype::Doctype(Document* document, std::string_view name, std::string_view publicId, std::string_view systemId)
    : Node(NodeType::Doctype, document),
      name_(name, allocator()),
      publicId_(publicId, allocator()),
      systemId_(systemId, allocator()) {}

}  // namespace ls::html
