#pragma once

// Every stored or coded enumeration travels as its exact snake_case text. Each record header
// declares the specialisations for its own enumerations; the tables live in the sources.

#include <optional>
#include <span>
#include <string_view>

namespace ls {

// The enumeration for a raw text: exact and case-sensitive, nothing for any other text.
template <class E>
std::optional<E> fromRaw(std::string_view raw);

// The same, but an unknown text takes the enumeration's reading default.
template <class E>
E fromRawOrDefault(std::string_view raw);

// Every case in declaration order.
template <class E>
std::span<const E> allCases();

}  // namespace ls
