/*
 * Allocates a document's nodes from its own arena and answers queries on the whole tree. The
 * create functions go through make, which gives each node its owning document; a new node stays
 * detached until it is appended. The look-ups for html, head and body walk direct children on each
 * call and cache nothing, so they follow later changes to the tree. A node pointer must not
 * outlive its document.
 */
#include "core/html/document.h"

#include <algorithm>

#include "core/html/selector.h"
#include "core/html/serializer.h"
#include "core/html/tags.h"
#include "core/html/text_content.h"

namespace ls::html {
namespace {

constexpr std::size_t kMinArenaBytes = 4096;

// The comparison is exact, so the name must be lower case. Accepting a null parent lets head() and
// body() pass on a missing html element unchecked.
Element* firstChildElementNamed(const Node* parent, std::string_view name) {
  if (parent == nullptr) return nullptr;
  for (Node* child = parent->firstChild(); child != nullptr; child = child->nextSibling()) {
    if (Element* element = child->asElement(); element != nullptr && element->tagName() == name) return element;
  }
  return nullptr;
}

}  // namespace

// Nodes are never destroyed one by one: everything they own lives in the arena, which goes as a
// whole with the document. That also keeps teardown free of any walk over a deep tree.
Document::Document() : Document(kMinArenaBytes) {}

// The hint can only raise the arena's starting size: 100 becomes 4096, 50000 stays. The Node base
// is constructed before arena_, so its constructor must not allocate from the arena.
Document::Document(std::size_t arenaHint)
    : Node(NodeType::Document, this), arena_(std::max(arenaHint, kMinArenaBytes)) {}

Document::~Document() = default;

template <class T, class... Args>
T* Document::make(Args&&... args) {
  void* memory = arena_.allocate(sizeof(T), alignof(T));
  // No destructor runs for this object, so a member using the global heap, such as a plain
  // std::string, would leak.
  return ::new (memory) T(this, std::forward<Args>(args)...);
}

Element* Document::makeElement(std::string_view lowerName) { return make<Element>(lowerName); }

std::unique_ptr<Document> Document::createShell() {
  auto document = std::make_unique<Document>();
  Element* html = document->makeElement("html");
  document->appendChild(html);
  html->appendChild(document->makeElement("head"));
  html->appendChild(document->makeElement("body"));
  return document;
}

Element* Document::createElement(std::string_view name) {
  if (!detail::isWritableTagName(name)) return nullptr;
  return makeElement(detail::asciiLower(name));
}

Text* Document::createText(std::string_view text) { return make<Text>(text); }

DataNode* Document::createData(std::string_view data) { return make<DataNode>(data); }

Comment* Document::createComment(std::string_view data) { return make<Comment>(data); }

Doctype* Document::createDoctype(std::string_view name, std::string_view publicId, std::string_view systemId) {
  return make<Doctype>(name, publicId, systemId);
}

Element* Document::documentElement() const { return firstChildElementNamed(this, "html"); }

Element* Document::head() const { return firstChildElementNamed(documentElement(), "head"); }

Element* Document::body() const {
  Element* html = documentElement();
  // A body is preferred even when a frameset comes before it.
  if (Element* body = firstChildElementNamed(html, "body")) return body;
  return firstChildElementNamed(html, "frameset");
}

std::string Document::title() const {
  // Parsed once, on the first call, then shared by all documents.
  static const Selector kTitle("title");
  const Element* title = kTitle.selectFirst(*this);
  if (title == nullptr) return {};
  return std::string(trimWhitespace(normaliseWhitespace(title->text())));
}

std::string Document::html() const {
  std::string out;
  appendInnerHtml(*this, out);
  return out;
}

std::vector<Element*> Document::select(std::string_view css) const { return Selector(css).select(*this); }

Element* Document::selectFirst(std::string_view css) const { return Selector(css).selectFirst(*this); }

}  // namespace ls::html
