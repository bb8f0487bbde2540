#pragma once

// CSS selectors with jsoup's semantics, compiled once and then shared freely: a compiled
// Selector is immutable, and any number of threads may match it at the same time.
//
// Grammar: type and "*", "#id", ".class", "[attr]", "[^prefix]" (an attribute name starting
// so), "[attr=value]", "!=", "^=", "$=", "*=", "~=", with the value quoted ('…' or "…") or bare
// (anything up to the closing bracket, such as background:), compound selectors, the combinators
// " ", ">", "+", "~", comma lists, and the pseudo-classes :not(list), :has(list), :first-child,
// :last-child, :only-child, :empty and :root.
//
// Matching follows jsoup: names ignore ASCII case; "=" compares the trimmed attribute value with
// the value ignoring ASCII case, "^=", "$=" and "*=" too; ".class" ignores ASCII case; "#id" is
// exact. "~=" is the CSS word match (a white-space separated token equal to the value, ignoring
// ASCII case), not jsoup's regular expression. Selection from a node visits it and its
// descendants in document order, the node itself included when it is an element; ancestors
// and siblings named by combinators must lie within that node, and the node itself matches only
// the last compound of a selector.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls::html {

class Element;
class Node;

namespace detail {
struct SelectorList;
}

class Selector {
 public:
  // An invalid selector gives an object that is not valid and matches nothing.
  explicit Selector(std::string_view css);
  // Null for an invalid selector, with the reason in `error` when given.
  static std::optional<Selector> compile(std::string_view css, std::string* error = nullptr);

  bool isValid() const { return list_ != nullptr; }
  const std::string& text() const { return text_; }

  std::vector<Element*> select(const Node& root) const;
  Element* selectFirst(const Node& root) const;
  // Whether the element matches, with combinators bounded by `root` (the top of its tree when
  // none is given).
  bool matches(const Element& element) const;
  bool matches(const Element& element, const Node& root) const;

 private:
  Selector(std::string text, std::shared_ptr<const detail::SelectorList> list);

  std::string text_;
  std::shared_ptr<const detail::SelectorList> list_;
};

// Convenience for one-off selections; prefer a compiled Selector in loops.
std::vector<Element*> select(const Node& root, std::string_view css);
Element* selectFirst(const Node& root, std::string_view css);

}  // namespace ls::html
