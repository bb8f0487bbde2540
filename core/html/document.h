#pragma once

// The parsed HTML document: gumbo's HTML5 parse turned into our own mutable tree.

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "core/html/element.h"
#include "core/html/node.h"

namespace ls::html {

class Document : public Node {
 public:
  // Inputs above this size are refused: gumbo counts offsets in 32 bits.
  static constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

  // A whole-document HTML5 parse. Any bytes are accepted (invalid UTF-8 becomes U+FFFD); the
  // result is null only when the input is too large to parse, or would make the parser abort
  // the process (MarkupShape::foreignSelect).
  static std::unique_ptr<Document> parse(std::string_view html);
  // Parses the text as the content of a body element, the way a fragment of a page is read, and
  // puts the nodes into the body of a new html/head/body shell.
  static std::unique_ptr<Document> parseBodyFragment(std::string_view html);
  // An html element holding empty head and body elements.
  static std::unique_ptr<Document> createShell();

  // An empty document without children.
  Document();
  ~Document();

  // The root html element, head, body and the normalised text of the first title element.
  Element* documentElement() const;
  Element* head() const;
  Element* body() const;
  std::string title() const;

  // New detached nodes of this document. Element names are lower-cased; an empty or unwritable
  // name gives null.
  Element* createElement(std::string_view name);
  Text* createText(std::string_view text);
  DataNode* createData(std::string_view data);
  Comment* createComment(std::string_view data);
  Doctype* createDoctype(std::string_view name, std::string_view publicId = {}, std::string_view systemId = {});

  // The serialised children (the whole document).
  std::string html() const;

  std::vector<Element*> select(std::string_view css) const;
  Element* selectFirst(std::string_view css) const;

 private:
  friend class Node;
  friend struct DocumentBuilder;

  explicit Document(std::size_t arenaHint);

  template <class T, class... Args>
  T* make(Args&&... args);
  // Element creation for names already lower-cased and checked.
  Element* makeElement(std::string_view lowerName);

  std::pmr::monotonic_buffer_resource arena_;
};

}  // namespace ls::html
