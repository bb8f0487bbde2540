#pragma once

// The compiled form of a selector (internal to the selector engine).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ls::html::detail {

struct SelectorList;

enum class AttributeOperator : std::uint8_t { Exists, NamePrefix, Equals, NotEquals, Prefix, Suffix, Contains, Word };

enum class Combinator : std::uint8_t { Descendant, Child, Adjacent, Sibling };

struct Condition {
  enum class Kind : std::uint8_t { Id, Class, Attribute, Not, Has, FirstChild, LastChild, OnlyChild, Empty, Root };
  Kind kind = Kind::Id;
  AttributeOperator op = AttributeOperator::Exists;
  // Attribute name (lower case), id or class.
  std::string name;
  // Attribute value, lower case.
  std::string value;
  std::shared_ptr<const SelectorList> inner;
};

struct Compound {
  // Lower case; empty for any element.
  std::string tag;
  std::vector<Condition> conditions;
};

struct Complex {
  std::vector<Compound> parts;
  // combinators[i] relates parts[i - 1] to parts[i]; combinators[0] is unused.
  std::vector<Combinator> combinators;
};

// Complexes of more compounds than this are refused: selection tracks them in 64-bit masks.
inline constexpr std::size_t kMaxCompounds = 64;
// Nesting of :not and :has.
inline constexpr int kMaxNesting = 16;

struct SelectorList {
  std::vector<Complex> items;
};

// Null with `error` set when the text is no selector.
std::shared_ptr<const SelectorList> parseSelectorList(std::string_view css, std::string& error);

}  // namespace ls::html::detail
