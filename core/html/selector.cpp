/*
 * Matches parsed selector lists against the tree in two ways. Selector::matches asks about one
 * element and works right to left through matchesList and matchesFrom, while select and
 * selectFirst walk a subtree once in walkMatches and hand each match to a sink. Both ways test
 * single compounds with matchesCompound, and the lists nested in Not and Has conditions go back to
 * matchesList. The root passed along bounds a match: a chain may start at the root but never reach
 * outside it. A Selector whose text did not parse holds a null list and matches nothing.
 */
#include "core/html/selector.h"

#include <cstdint>

#include "core/html/document.h"
#include "core/html/element.h"
#include "core/html/selector_ast.h"
#include "core/html/tags.h"

namespace ls::html {
namespace {

using detail::AttributeOperator;
using detail::Combinator;
using detail::Complex;
using detail::Compound;
using detail::Condition;
using detail::SelectorList;
using detail::asciiLowerChar;

// A vertical tab is not in this set, so hasWord keeps it as part of a word.
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// `needle` is lower case already.
bool startsWithIgnoringCase(std::string_view text, std::string_view needle) {
  return text.size() >= needle.size() && detail::equalsIgnoringAsciiCase(text.substr(0, needle.size()), needle);
}

bool endsWithIgnoringCase(std::string_view text, std::string_view needle) {
  // The length test comes first because the subtraction would wrap around for a text shorter than
  // the needle.
  return text.size() >= needle.size() && detail::equalsIgnoringAsciiCase(text.substr(text.size() - needle.size()), needle);
}

// Needs a lower-case needle, as its first character is compared with the lowered text as it
// stands. That one comparison spares most full ones.
bool containsIgnoringCase(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  const char first = needle.front();
  // The last start at which the needle still fits: 5 characters and a needle of 2 give 3, so
  // starts 0 to 3 are tried.
  const std::size_t last = text.size() - needle.size();
  for (std::size_t i = 0; i <= last; ++i) {
    if (asciiLowerChar(text[i]) == first && detail::equalsIgnoringAsciiCase(text.substr(i, needle.size()), needle)) {
      return true;
    }
  }
  return false;
}

// Compares whole words only: in "nav main" the second word runs from 4 to 8 and equals "main", but
// not "mai". An empty word never matches, since empty runs are skipped.
bool hasWord(std::string_view text, std::string_view word) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isAsciiSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isAsciiSpace(text[i])) ++i;
    if (i > start && detail::equalsIgnoringAsciiCase(text.substr(start, i - start), word)) return true;
  }
  return false;
}

bool matchesAttribute(const Condition& c, const Element& e) {
  // Handled before the lookup because c.name is here the start of a name, and several attributes
  // may have to be tried.
  if (c.op == AttributeOperator::NamePrefix) {
    for (const Attribute& attribute : e.attributes()) {
      if (startsWithIgnoringCase(attribute.name(), c.name)) return true;
    }
    return false;
  }
  const std::optional<std::string_view> value = e.findAttr(c.name);
  switch (c.op) {
    case AttributeOperator::Exists: return value.has_value();
    case AttributeOperator::Equals:
      return value && detail::equalsIgnoringAsciiCase(detail::trimControlAndSpace(*value), c.value);
    // An element without the attribute passes too.
    case AttributeOperator::NotEquals: return !value || !detail::equalsIgnoringAsciiCase(*value, c.value);
    case AttributeOperator::Prefix: return value && startsWithIgnoringCase(*value, c.value);
    case AttributeOperator::Suffix: return value && endsWithIgnoringCase(*value, c.value);
    case AttributeOperator::Contains: return value && containsIgnoringCase(*value, c.value);
    case AttributeOperator::Word: return value && hasWord(*value, c.value);
    // Already answered above; the case keeps the switch complete.
    case AttributeOperator::NamePrefix: break;
  }
  return false;
}

// Declared early because conditions can hold selector lists of their own, which makes these
// functions call each other.
bool matchesList(const SelectorList& list, const Element& e, const Node* root);

// Visits the descendants in document order with a loop, so deep trees use no call stack here. The
// element itself is not tested as a candidate, but as the root of the nested match it may still be
// the left end of a chain.
bool hasMatchingDescendant(const SelectorList& list, const Element& e) {
  const Node* node = e.firstChild();
  while (node != nullptr) {
    if (const Element* d = node->asElement()) {
      if (matchesList(list, *d, &e)) return true;
      if (d->hasChildNodes()) {
        node = d->firstChild();
        continue;
      }
    }
    while (node != &e && node->nextSibling() == nullptr) node = node->parentNode();
    // The climb has come back to the start, so no descendant is left.
    if (node == &e) return false;
    node = node->nextSibling();
  }
  return false;
}

// Blank text, comments and doctypes do not count as content; child elements and data nodes do, so
// a script holding code is not empty.
bool isEmptyElement(const Element& e) {
  for (const Node* n = e.firstChild(); n != nullptr; n = n->nextSibling()) {
    if (n->isText() ? !n->asText()->isBlank() : !(n->isComment() || n->isDoctype())) return false;
  }
  return true;
}

bool matchesCondition(const Condition& c, const Element& e, const Node* root) {
  switch (c.kind) {
    // A missing id is an empty optional and equals no name. The comparison is case-sensitive.
    case Condition::Kind::Id: return e.findAttr("id") == std::optional<std::string_view>(c.name);
    case Condition::Kind::Class: return e.hasClass(c.name);
    case Condition::Kind::Attribute: return matchesAttribute(c, e);
    case Condition::Kind::Not: return !matchesList(*c.inner, e, root);
    case Condition::Kind::Has: return hasMatchingDescendant(*c.inner, e);
    // The parent must be an element, so a topmost element under the document is neither first,
    // last nor only child.
    case Condition::Kind::FirstChild: return e.parent() != nullptr && e.previousElementSibling() == nullptr;
    case Condition::Kind::LastChild: return e.parent() != nullptr && e.nextElementSibling() == nullptr;
    case Condition::Kind::OnlyChild:
      return e.parent() != nullptr && e.previousElementSibling() == nullptr && e.nextElementSibling() == nullptr;
    case Condition::Kind::Empty: return isEmptyElement(e);
    case Condition::Kind::Root:
      // Without a root, or with a document as root, this means an element at the top of its tree;
      // otherwise it means the very element the search started from.
      if (root == nullptr || root->isDocument()) return e.parentNode() == nullptr || e.parentNode()->isDocument();
      return &e == root;
  }
  return false;
}

// An empty tag stands for any element. All conditions must hold, and the first that fails ends the
// test.
bool matchesCompound(const Compound& compound, const Element& e, const Node* root) {
  if (!compound.tag.empty() && e.tagName() != compound.tag) return false;
  for (const Condition& condition : compound.conditions) {
    if (!matchesCondition(condition, e, root)) return false;
  }
  return true;
}

// Right to left with backtracking; recursion depth is bounded by the number of compounds, and
// the walks over ancestors and siblings are loops.
bool matchesFrom(const Complex& complex, std::size_t index, const Element& e, const Node* root) {
  if (!matchesCompound(complex.parts[index], e, root)) return false;
  if (index == 0) return true;
  // More compounds remain to the left, but they would have to match outside the root.
  if (&e == root) return false;
  // combinators[index] joins compound index - 1 to compound index.
  switch (complex.combinators[index]) {
    case Combinator::Child: {
      const Element* parent = e.parent();
      return parent != nullptr && matchesFrom(complex, index - 1, *parent, root);
    }
    case Combinator::Descendant:
      // A near ancestor that fits its own compound may fail further left, so the climb goes on.
      // For "ul > li a" with the link in an li of an ol nested in an li of a ul, the inner li
      // fails on its parent and the outer one matches.
      for (const Element* a = e.parent(); a != nullptr; a = a->parent()) {
        if (matchesFrom(complex, index - 1, *a, root)) return true;
        // The root itself has been tried by now; nothing above it may take part.
        if (a == root) break;
      }
      return false;
    case Combinator::Adjacent: {
      const Element* previous = e.previousElementSibling();
      return previous != nullptr && matchesFrom(complex, index - 1, *previous, root);
    }
    case Combinator::Sibling:
      for (const Element* s = e.previousElementSibling(); s != nullptr; s = s->previousElementSibling()) {
        if (matchesFrom(complex, index - 1, *s, root)) return true;
      }
      return false;
  }
  return false;
}

// Starts at the last compound, the one that describes the element itself. Each complex selector
// needs at least one compound, or the index would wrap.
bool matchesList(const SelectorList& list, const Element& e, const Node* root) {
  for (const Complex& complex : list.items) {
    if (matchesFrom(complex, complex.parts.size() - 1, e, root)) return true;
  }
  return false;
}

// Selection walks the subtree once, top down, and carries for every selector with combinators
// a bit mask per element: bit i set when compounds 0..i match a chain ending at that element.
// Each element then costs a fixed amount of work per compound, however deep the tree, where
// matching every element right to left would walk all its ancestors.
template <class Sink>
void walkMatches(const SelectorList& list, const Node& root, Sink&& sink) {
  // Selectors of one compound need no knowledge of other elements, so they are kept out of the
  // mask work. If all are of that kind, stride is 0 and the level table stays empty.
  std::vector<const Complex*> simple;
  std::vector<const Complex*> structural;
  for (const Complex& complex : list.items) {
    (complex.parts.size() == 1 ? simple : structural).push_back(&complex);
  }
  const std::size_t stride = 4 * structural.size();
  enum { kParentMask = 0, kAncestorMask = 1, kPreviousMask = 2, kPreviousSiblingsMask = 3 };
  // levels[depth * stride + 4 * j + ...]: what the elements at `depth` know of their parent and
  // earlier siblings for structural selector j.
  std::vector<std::uint64_t> levels(stride, 0);
  std::vector<std::uint64_t> masks(structural.size(), 0);

  // An element root is itself a candidate; a document root is not, and the walk begins at its
  // first child.
  const Node* node = root.isElement() ? &root : root.firstChild();
  std::size_t depth = 0;
  while (node != nullptr) {
    if (const Element* e = node->asElement()) {
      bool matched = false;
      for (const Complex* complex : simple) {
        if (matchesCompound(complex->parts[0], *e, &root)) {
          matched = true;
          break;
        }
      }
      // Taken afresh for every element, since the resize below may move the table.
      std::uint64_t* level = levels.data() + depth * stride;
      // Runs even when a simple selector has matched already, because descendants and later
      // siblings need these masks.
      for (std::size_t j = 0; j < structural.size(); ++j) {
        const Complex& complex = *structural[j];
        std::uint64_t* known = level + 4 * j;
        std::uint64_t mask = 0;
        // For "div > p a", a div gets mask 1. A p child finds bit 0 in its parent mask and gets 2;
        // a link below finds bit 1 in its ancestor mask and gets 4, the bit of the last compound.
        // With one bit per compound, a mask has room for 64.
        for (std::size_t i = 0; i < complex.parts.size(); ++i) {
          bool possible = i == 0;
          // At the root only compound 0 can match, the same bound that matchesFrom keeps.
          if (i > 0 && e != &root) {
            const std::uint64_t previousBit = std::uint64_t{1} << (i - 1);
            switch (complex.combinators[i]) {
              case Combinator::Child: possible = (known[kParentMask] & previousBit) != 0; break;
              case Combinator::Descendant: possible = (known[kAncestorMask] & previousBit) != 0; break;
              case Combinator::Adjacent: possible = (known[kPreviousMask] & previousBit) != 0; break;
              case Combinator::Sibling: possible = (known[kPreviousSiblingsMask] & previousBit) != 0; break;
            }
          }
          if (possible && matchesCompound(complex.parts[i], *e, &root)) mask |= std::uint64_t{1} << i;
        }
        masks[j] = mask;
        // Only elements get here, so text and comments between two elements do not break
        // adjacency. The previous mask is replaced each time, while the siblings mask gathers all
        // earlier ones.
        known[kPreviousMask] = mask;
        known[kPreviousSiblingsMask] |= mask;
        if ((mask >> (complex.parts.size() - 1)) & 1) matched = true;
      }
      // Called at most once per element, however many selectors of the list match it. A false
      // result ends the whole walk.
      if (matched && !sink(const_cast<Element*>(e))) return;
      if (e->hasChildNodes()) {
        // Makes room for levels 0 to depth + 1. The pointers are taken after it, as resizing can
        // move the storage.
        levels.resize((depth + 2) * stride);
        const std::uint64_t* parentLevel = levels.data() + depth * stride;
        std::uint64_t* childLevel = levels.data() + (depth + 1) * stride;
        for (std::size_t j = 0; j < structural.size(); ++j) {
          childLevel[4 * j + kParentMask] = masks[j];
          // Adds the parent to the parent's own ancestors, so one lookup answers for the whole
          // chain above a child.
          childLevel[4 * j + kAncestorMask] = parentLevel[4 * j + kAncestorMask] | masks[j];
          // A first child has no earlier siblings, and the level may still hold those of another
          // parent's children.
          childLevel[4 * j + kPreviousMask] = 0;
          childLevel[4 * j + kPreviousSiblingsMask] = 0;
        }
        ++depth;
        node = e->firstChild();
        continue;
      }
    }
    for (;;) {
      // A childless root ends here, before its siblings could be visited.
      if (node == &root) return;
      if (node->nextSibling() != nullptr) {
        node = node->nextSibling();
        break;
      }
      node = node->parentNode();
      if (node == &root || node == nullptr) return;
      // Back on the parent's level, whose masks still describe the siblings seen so far, ready for
      // the next one.
      --depth;
    }
  }
}

}  // namespace

// Drops the parser's message; a selector that does not parse leaves list_ null. Use compile to
// learn the reason.
Selector::Selector(std::string_view css) : text_(css) {
  std::string error;
  list_ = detail::parseSelectorList(css, error);
}

Selector::Selector(std::string text, std::shared_ptr<const detail::SelectorList> list)
    : text_(std::move(text)), list_(std::move(list)) {}

// A null list from the parser means failure. `error` may be null and is written only on failure.
std::optional<Selector> Selector::compile(std::string_view css, std::string* error) {
  std::string reason;
  auto list = detail::parseSelectorList(css, reason);
  if (list == nullptr) {
    if (error != nullptr) *error = std::move(reason);
    return std::nullopt;
  }
  return Selector(std::string(css), std::move(list));
}

// Results come in document order without duplicates, and include the root if it is an element that
// matches.
std::vector<Element*> Selector::select(const Node& root) const {
  std::vector<Element*> found;
  if (list_ == nullptr || !root.isContainer()) return found;
  walkMatches(*list_, root, [&](Element* e) {
    found.push_back(e);
    return true;
  });
  return found;
}

Element* Selector::selectFirst(const Node& root) const {
  Element* found = nullptr;
  if (list_ == nullptr || !root.isContainer()) return found;
  walkMatches(*list_, root, [&](Element* e) {
    found = e;
    // Ends the walk at the first match in document order.
    return false;
  });
  return found;
}

// With no root the chain may climb to the top of the tree.
bool Selector::matches(const Element& element) const {
  return list_ != nullptr && matchesList(*list_, element, nullptr);
}

bool Selector::matches(const Element& element, const Node& root) const {
  return list_ != nullptr && matchesList(*list_, element, &root);
}

// Parses the text on every call, and gives an empty list when it does not parse. Keep a Selector
// for repeated use.
std::vector<Element*> select(const Node& root, std::string_view css) { return Selector(css).select(root); }

Element* selectFirst(const Node& root, std::string_view css) { return Selector(css).selectFirst(root); }

}  // namespace ls::html
