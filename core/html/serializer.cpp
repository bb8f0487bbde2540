/*
 * Writes a node tree as HTML, appending to the caller's string without clearing it. The outer walk
 * goes through the tree in a loop: enter writes what precedes a node's children and decides
 * whether to descend, and leave writes the end tag on the way back up. Text is escaped unless its
 * parent is a raw-text element whose whole content can stand unescaped, a decision made from all
 * the parent's children together. The only state carried between the steps is the output string
 * and the current node.
 */
#include "core/html/serializer.h"

#include "core/html/element.h"
#include "core/html/node.h"
#include "core/html/tags.h"

namespace ls::html {
namespace {

// Copies unchanged text in runs: runStart is the first byte not yet written, and a continue inside
// the switch leaves the byte in the current run. For "a<b" it writes "a", then the entity, sets
// runStart to 2 and appends "b" after the loop.
template <bool InAttribute>
void appendEscaped(std::string_view text, std::string& out) {
  std::size_t runStart = 0;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    std::string_view replacement;
    std::size_t consumed = 1;
    switch (c) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '"':
        if (!InAttribute) continue;
        replacement = "&quot;";
        break;
      case '\xC2':
        // U+00A0 is the bytes C2 A0 in UTF-8. C2 followed by another byte begins a different
        // character, which must stay whole.
        if (i + 1 >= size || text[i + 1] != '\xA0') continue;
        replacement = "&nbsp;";
        consumed = 2;
        break;
      default: continue;
    }
    out.append(text, runStart, i - runStart);
    out.append(replacement);
    // The loop's own increment accounts for the remaining byte.
    i += consumed - 1;
    runStart = i + 1;
  }
  out.append(text, runStart, size - runStart);
}

// "</name" followed by white space, "/" or ">" ends a raw-text element; at the very end of the
// text it is followed by our own end tag's "<", which does not.
bool containsEndTagOf(std::string_view text, std::string_view name) {
  for (std::size_t i = text.find("</"); i != std::string_view::npos; i = text.find("</", i + 1)) {
    const std::size_t after = i + 2 + name.size();
    // The length test comes first so that text[after] is in range. With name "script",
    // "a</scripty" puts after at 9, on "y", so the search goes on.
    if (after >= text.size() || !detail::equalsIgnoringAsciiCase(text.substr(i + 2, name.size()), name)) continue;
    const char c = text[after];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>') return true;
  }
  return false;
}

// A raw-text element is written raw only when nothing in it can end it early: its children are
// all text or data, and their concatenation holds no end tag of its name.
bool canWriteRaw(const Element& element) {
  if (!isRawTextTag(element.tagName())) return false;
  // A parser reads everything after this start tag as text, so no end tag can cut it short.
  if (element.tagName() == "plaintext") return true;
  // A single child is checked in place, without building a joined copy. A comment also has
  // character data, so it is ruled out explicitly.
  const Node* only = element.firstChild();
  if (only != nullptr && only->nextSibling() == nullptr) {
    const CharacterData* data = only->asCharacterData();
    return data != nullptr && !only->isComment() && !containsEndTagOf(data->data(), element.tagName());
  }
  // The pieces are searched as one string because an end tag may be split between neighbours, such
  // as "</scr" followed by "ipt>".
  std::string joined;
  for (const Node* child = element.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (!child->isText() && !child->isData()) return false;
    joined.append(child->asCharacterData()->data());
  }
  return !containsEndTagOf(joined, element.tagName());
}

// Replaces byte for byte, so the length stays the same: a name of a, space, b, equals sign becomes
// "a_b_".
void appendAttributeName(std::string_view name, std::string& out) {
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool bad = u <= 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '/' || c == '=' || c == '>';
    out.push_back(bad ? '_' : c);
  }
}

void appendStartTag(const Element& element, std::string& out) {
  out.push_back('<');
  out.append(element.tagName());
  for (const Attribute& attribute : element.attributes()) {
    if (attribute.name().empty()) continue;
    out.push_back(' ');
    appendAttributeName(attribute.name(), out);
    const std::string_view value = attribute.value();
    // A boolean attribute means true by being present, so "disabled" with an empty value or
    // "DISABLED" is written as the bare name. Any other value, such as "no", is written out.
    if ((value.empty() || detail::equalsIgnoringAsciiCase(value, attribute.name())) &&
        isBooleanAttribute(attribute.name())) {
      continue;
    }
    out.append("=\"");
    appendEscaped<true>(value, out);
    out.push_back('"');
  }
  out.push_back('>');
}

void appendComment(std::string_view data, bool insideRawText, std::string& out) {
  out.append("<!--");
  // The output already holds earlier markup, so every search and insertion below starts from here.
  std::size_t start = out.size();
  out.append(data);
  // Text that a parser would read as the end of the comment gets a space inside it.
  std::string& s = out;
  // A parser takes ">" or "->" directly after the opening as the end of the comment. With empty
  // data, start equals the size, which compare accepts.
  if (s.compare(start, 1, ">") == 0 || s.compare(start, 2, "->") == 0) s.insert(start, 1, ' ');
  for (std::size_t i = s.find("--", start); i != std::string::npos; i = s.find("--", i + 2)) {
    // "a-->b" becomes "a-- >b".
    if (s.compare(i + 2, 1, ">") == 0 || s.compare(i + 2, 2, "!>") == 0) s.insert(i + 2, 1, ' ');
  }
  // In a raw-text parent the comment is read back as plain text, so an end tag inside it would
  // close the parent. The search resumes four bytes on, behind the inserted entity.
  if (insideRawText) {
    for (std::size_t i = s.find("</", start); i != std::string::npos; i = s.find("</", i + 4)) {
      s.replace(i, 1, "&lt;");
    }
  }
  out.append("-->");
}

void appendDoctype(const Doctype& doctype, std::string& out) {
  const bool plain = doctype.publicId().empty() && doctype.systemId().empty();
  out.append(plain ? "<!doctype" : "<!DOCTYPE");
  if (!doctype.name().empty()) {
    out.push_back(' ');
    out.append(doctype.name());
  }
  if (!doctype.publicId().empty()) {
    out.append(" PUBLIC \"");
    out.append(doctype.publicId());
    out.push_back('"');
  }
  if (!doctype.systemId().empty()) {
    // A system identifier needs its keyword only when no public one precedes it.
    out.append(doctype.publicId().empty() ? " SYSTEM \"" : " \"");
    out.append(doctype.systemId());
    out.push_back('"');
  }
  out.push_back('>');
}

bool parentIsRawTextElement(const Node& node) {
  const Element* parent = node.parent();
  return parent != nullptr && isRawTextTag(parent->tagName());
}

// Writes what comes before a node's children; returns whether the children are to be written.
bool enter(const Node& node, std::string& out) {
  switch (node.type()) {
    case NodeType::Element: {
      const auto& element = static_cast<const Element&>(node);
      appendStartTag(element, out);
      // A parser drops one line feed right after these start tags, so a leading one in the
      // content needs a second in front of it to survive a round trip.
      const std::string_view tag = element.tagName();
      if ((tag == "pre" || tag == "textarea" || tag == "listing") && node.firstChild() != nullptr &&
          node.firstChild()->type() == NodeType::Text &&
          node.firstChild()->asCharacterData()->data().starts_with('\n')) {
        out.push_back('\n');
      }
      return node.hasChildNodes();
    }
    case NodeType::Document:
      return node.hasChildNodes();
    case NodeType::Text:
    case NodeType::Data: {
      const std::string_view data = node.asCharacterData()->data();
      const Element* parent = node.parent();
      // The question is put to the parent, so its text children are either all raw or all escaped.
      if (parent != nullptr && isRawTextTag(parent->tagName()) && canWriteRaw(*parent)) {
        out.append(data);
      } else {
        appendEscaped<false>(data, out);
      }
      return false;
    }
    case NodeType::Comment:
      appendComment(node.asCharacterData()->data(), parentIsRawTextElement(node), out);
      return false;
    case NodeType::Doctype:
      appendDoctype(static_cast<const Doctype&>(node), out);
      return false;
  }
  return false;
}

// Called for every node the walk finishes, though only elements have an end tag. A void element
// that was given children still gets one, so that they stay enclosed.
void leave(const Node& node, std::string& out) {
  if (!node.isElement()) return;
  const auto& element = static_cast<const Element&>(node);
  if (!element.hasChildNodes() && isVoidTag(element.tagName())) return;
  out.append("</");
  out.append(element.tagName());
  out.push_back('>');
}

}  // namespace

void appendOuterHtml(const Node& root, std::string& out) {
  const Node* node = &root;
  for (;;) {
    // True implies that there are children, so firstChild is not null.
    if (enter(*node, out)) {
      node = node->firstChild();
      continue;
    }
    leave(*node, out);
    // Climbs until a node has a next sibling, closing each parent on the way. Testing for root
    // first keeps the walk from running into root's own siblings. With no recursion, a deep tree
    // costs no call stack.
    while (node != &root && node->nextSibling() == nullptr) {
      node = node->parentNode();
      leave(*node, out);
    }
    if (node == &root) return;
    node = node->nextSibling();
  }
}

void appendInnerHtml(const Node& node, std::string& out) {
  for (const Node* child = node.firstChild(); child != nullptr; child = child->nextSibling()) {
    appendOuterHtml(*child, out);
  }
}

void appendEscapedText(std::string_view text, std::string& out) { appendEscaped<false>(text, out); }

void appendEscapedAttributeValue(std::string_view value, std::string& out) { appendEscaped<true>(value, out); }

}  // namespace ls::html
