#pragma once

// Helpers for the sources that define an enumeration's raw texts.

#include <array>
#include <cstddef>
#include <string>

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls::raw_table {

template <class E, std::size_t N>
constexpr std::array<E, N> casesOf(const RawValues<E, N>& table) {
  std::array<E, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = table.entries[i].first;
  return out;
}

template <class E>
void encode(Json& json, E value) {
  json = std::string(toRaw(value));
}

template <class E>
void decode(const Json& json, E& value) {
  value = json_fields::toEnum<E>(json, "value");
}

}  // namespace ls::raw_table
