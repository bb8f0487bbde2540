/*
 * Extracts the text of an element in three forms: normalised over all descendants, normalised over
 * its direct children, and verbatim. The normalised forms append one text node at a time, and the
 * output so far is the only state between nodes: whether it ends in a space decides if the next
 * node's leading white space is dropped. Ends are trimmed last, with a wider set of white space
 * than the one collapsed inside.
 */
#include "core/html/text_content.h"

#include "core/html/element.h"
#include "core/html/tags.h"

namespace ls::html {
namespace {

// Length of the white-space character starting at `i` (0 when there is none). U+00A0 is the
// only non-ASCII one the collapse knows.
std::size_t collapsibleWhitespaceAt(std::string_view text, std::size_t i) {
  switch (text[i]) {
    case ' ': case '\t': case '\n': case '\f': case '\r': return 1;
    case '\xC2': return (i + 1 < text.size() && text[i + 1] == '\xA0') ? 2 : 0;
    default: return 0;
  }
}

bool endsWithSpace(const std::string& out) { return !out.empty() && out.back() == ' '; }

// Turns each run of white space into one space: in "a \n b" the first blank is written and the
// next two are dropped because lastWasWhite is set. With stripLeading, white space before the
// first other character vanishes entirely.
void appendNormalised(std::string_view text, bool stripLeading, std::string& out) {
  bool lastWasWhite = false;
  bool reachedNonWhite = false;
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t white = collapsibleWhitespaceAt(text, i);
    if (white == 0) {
      lastWasWhite = false;
      reachedNonWhite = true;
      ++i;
      continue;
    }
    out.append(text, runStart, i - runStart);
    if (!((stripLeading && !reachedNonWhite) || lastWasWhite)) {
      out.push_back(' ');
      lastWasWhite = true;
    }
    i += white;
    // The next run starts behind the white space, so its original bytes are never copied.
    runStart = i;
  }
  out.append(text, runStart, text.size() - runStart);
}

bool preservesWhitespace(const Element* parent) {
  if (parent == nullptr) return false;
  if (isPreserveWhitespaceTag(parent->tagName())) return true;
  // Looks two levels up and no further: text in a code element inside pre is kept verbatim, but
  // one more level of nesting collapses it.
  const Element* grandparent = parent->parent();
  return grandparent != nullptr && isPreserveWhitespaceTag(grandparent->tagName());
}

void appendTextNode(const Node& node, std::string& out) {
  const std::string_view data = node.asCharacterData()->data();
  if (preservesWhitespace(node.parent())) {
    out.append(data);
  } else {
    // Passing the state of the output makes runs collapse across nodes, so "a " followed by " b"
    // gives "a b".
    appendNormalised(data, endsWithSpace(out), out);
  }
}

// Length of a Unicode white-space character (Z*, U+0085) or ASCII control/space at the start or
// the end of the text; 0 when there is none.
std::size_t leadingWhitespace(std::string_view t) {
  if (t.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(t[0]);
  if (b0 <= 0x20) return 1;
  if (t.size() >= 2 && b0 == 0xC2 && (t[1] == '\x85' || t[1] == '\xA0')) return 2;
  if (t.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(t[1]);
    const auto b2 = static_cast<unsigned char>(t[2]);
    if (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;
    // U+2000 to U+200A, U+2028, U+2029 and U+202F.
    if (b0 == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) && b2 >= 0x80) return 3;
    if (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;
    if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;
  }
  return 0;
}

std::size_t trailingWhitespace(std::string_view t) {
  if (t.empty()) return 0;
  if (static_cast<unsigned char>(t.back()) <= 0x20) return 1;
  // Tries the last bytes as one whole character. The exact length matters: for " a" the call gives
  // 1, for the leading space, which says nothing about the end.
  if (t.size() >= 2 && leadingWhitespace(t.substr(t.size() - 2)) == 2) return 2;
  if (t.size() >= 3 && leadingWhitespace(t.substr(t.size() - 3)) == 3) return 3;
  return 0;
}

}  // namespace

// The ends are not trimmed: two spaces, "a" and a space give " a ".
std::string normaliseWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendNormalised(text, false, out);
  return out;
}

std::string_view trimWhitespace(std::string_view text) {
  while (std::size_t n = leadingWhitespace(text)) text.remove_prefix(n);
  while (std::size_t n = trailingWhitespace(text)) text.remove_suffix(n);
  return text;
}

std::string elementText(const Element& element) {
  std::string out;
  const Node* node = &element;
  for (;;) {
    if (node->isText()) {
      appendTextNode(*node, out);
    } else if (const Element* e = node->asElement()) {
      // The space goes in front of a block, not behind it. Two paragraphs "a" and "b" give "a b",
      // but a paragraph "a" followed by bare text "b" gives "ab".
      if (!out.empty() && !endsWithSpace(out) && (e->tagName() == "br" || isBlockTag(e->tagName()))) {
        out.push_back(' ');
      }
      if (e->hasChildNodes()) {
        node = e->firstChild();
        continue;
      }
    }
    while (node != &element && node->nextSibling() == nullptr) node = node->parentNode();
    if (node == &element) break;
    node = node->nextSibling();
  }
  const std::string_view trimmed = trimWhitespace(out);
  // Nothing was trimmed, so the string is returned without another copy.
  if (trimmed.size() == out.size()) return out;
  return std::string(trimmed);
}

// Of the child elements only br has an effect, so text on either side of a nested paragraph is
// joined without a space.
std::string elementOwnText(const Element& element) {
  std::string out;
  for (const Node* child = element.firstChild(); child != nullptr; child = child->nextSibling()) {
    if (child->isText()) {
      appendTextNode(*child, out);
    } else if (const Element* e = child->asElement(); e != nullptr && e->tagName() == "br" && !endsWithSpace(out)) {
      out.push_back(' ');
    }
  }
  return std::string(trimWhitespace(out));
}

// Nothing is collapsed or trimmed, and br adds nothing.
std::string elementWholeText(const Element& element) {
  std::string out;
  const Node* node = &element;
  for (;;) {
    if (node->isText()) out.append(node->asCharacterData()->data());
    if (node->isElement() && node->hasChildNodes()) {
      node = node->firstChild();
      continue;
    }
    while (node != &element && node->nextSibling() == nullptr) node = node->parentNode();
    if (node == &element) break;
    node = node->nextSibling();
  }
  return out;
}

std::string joinedText(std::span<Element* const> elements) {
  std::string out;
  for (const Element* element : elements) {
    // An empty text after the first non-empty one still gets its separator: "a", "" and "b" give
    // two spaces between the letters.
    if (!out.empty()) out.push_back(' ');
    out.append(elementText(*element));
  }
  return out;
}

}  // namespace ls::html
