#pragma once

// The mutable DOM that every HTML operation works on. A Document owns all of its nodes: they live
// in the document's arena and stay valid (also when removed from the tree) until the document is
// destroyed. Nodes are handed out as raw pointers; nothing here throws, and an operation that
// cannot be done (no parent, a node of another document, a cycle) returns false and changes
// nothing. A document and its nodes belong to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace ls::html {

class Document;
class Element;
class Text;
class DataNode;
class Comment;
class Doctype;
class CharacterData;

enum class NodeType : std::uint8_t { Document, Element, Text, Data, Comment, Doctype };

class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  NodeType type() const { return type_; }
  bool isElement() const { return type_ == NodeType::Element; }
  bool isText() const { return type_ == NodeType::Text; }
  bool isData() const { return type_ == NodeType::Data; }
  bool isComment() const { return type_ == NodeType::Comment; }
  bool isDocument() const { return type_ == NodeType::Document; }
  bool isDoctype() const { return type_ == NodeType::Doctype; }
  // Elements and the document hold children; the other kinds are leaves.
  bool isContainer() const { return type_ == NodeType::Element || type_ == NodeType::Document; }

  // Checked downcasts: nullptr when the node is of another kind.
  Element* asElement();
  const Element* asElement() const;
  Text* asText();
  const Text* asText() const;
  CharacterData* asCharacterData();
  const CharacterData* asCharacterData() const;

  Document& document() const { return *document_; }

  Node* parentNode() const { return parent_; }
  // The parent when it is an element (nullptr at the top and under the document node).
  Element* parent() const;
  Node* firstChild() const { return firstChild_; }
  Node* lastChild() const { return lastChild_; }
  Node* nextSibling() const { return next_; }
  Node* previousSibling() const { return previous_; }
  Element* nextElementSibling() const;
  Element* previousElementSibling() const;
  Element* firstElementChild() const;
  Element* lastElementChild() const;

  bool hasChildNodes() const { return firstChild_ != nullptr; }
  std::size_t childNodeCount() const;
  // Snapshots: later changes to the tree do not change the returned lists.
  std::vector<Node*> childNodes() const;
  std::vector<Element*> children() const;
  std::size_t childElementCount() const;
  // Position among the parent's child nodes; 0 without a parent.
  std::size_t siblingIndex() const;
  // Whether this node is `other` or lies below it.
  bool isInclusiveDescendantOf(const Node& other) const;

  // Detaches the node from its parent; it stays usable and may be inserted again.
  bool remove();
  // Puts `replacement` (moved from wherever it is) in this node's place and detaches this node.
  bool replaceWith(Node* replacement);
  // Inserts `node` (moved from wherever it is) just before or after this node.
  bool before(Node* node);
  bool after(Node* node);
  // Children of a container; `node` is moved from wherever it is.
  bool appendChild(Node* node);
  bool prependChild(Node* node);
  // Inserts before `reference`, a child of this node; a null reference appends.
  bool insertBefore(Node* node, Node* reference);
  // Detaches every child.
  void removeChildren();

  // This node serialised as HTML (see serializer.h for the output settings).
  std::string outerHtml() const;

 protected:
  Node(NodeType type, Document* document) : type_(type), document_(document) {}
  ~Node() = default;

  std::pmr::polymorphic_allocator<char> allocator() const;

 private:
  friend class Document;
  friend class Element;
  friend struct TreeAccess;

  // Raw link surgery without checks; callers have validated.
  void detach();
  void link(Node* parent, Node* before);

  NodeType type_;
  Document* document_;
  Node* parent_ = nullptr;
  Node* firstChild_ = nullptr;
  Node* lastChild_ = nullptr;
  Node* previous_ = nullptr;
  Node* next_ = nullptr;
};

// Text, data and comment nodes: a run of characters.
class CharacterData : public Node {
 public:
  std::string_view data() const { return data_; }
  void setData(std::string_view data) { data_.assign(data.data(), data.size()); }
  void appendData(std::string_view data) { data_.append(data.data(), data.size()); }

 protected:
  CharacterData(NodeType type, Document* document, std::string_view data);

 private:
  std::pmr::string data_;
};

class Text : public CharacterData {
 public:
  // The raw text, entities decoded.
  std::string_view wholeText() const { return data(); }
  // The text with every run of white space collapsed to one space, not trimmed.
  std::string text() const;
  // Whether the text is empty or only white space.
  bool isBlank() const;

 private:
  friend class Document;
  Text(Document* document, std::string_view text) : CharacterData(NodeType::Text, document, text) {}
};

// The contents of script and style elements: not text, never part of an element's text.
class DataNode : public CharacterData {
 private:
  friend class Document;
  DataNode(Document* document, std::string_view data) : CharacterData(NodeType::Data, document, data) {}
};

class Comment : public CharacterData {
 private:
  friend class Document;
  Comment(Document* document, std::string_view data) : CharacterData(NodeType::Comment, document, data) {}
};

class Doctype : public Node {
 public:
  std::string_view name() const { return name_; }
  std::string_view publicId() const { return publicId_; }
  std::string_view systemId() const { return systemId_; }

 private:
  friend class Document;
  Doctype(Document* document, std::string_view name, std::string_view publicId, std::string_view systemId);

  std::pmr::string name_;
  std::pmr::string publicId_;
  std::pmr::string systemId_;
};

}  // namespace ls::html
