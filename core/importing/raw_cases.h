#pragma once

// Every case of a raw-text table in declaration order, as a constant array (sources only).

#include <array>
#include <cstddef>

#include "core/json/json.h"

namespace ls {

template <class E, std::size_t N>
constexpr std::array<E, N> casesOf(const RawValues<E, N>& table) {
  std::array<E, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = table.entries[i].first;
  return out;
}

}  // namespace ls
