#pragma once

// IN lists: one "?" per value, the values bound in order. Nothing but placeholders ever goes into
// the SQL text.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/db/statement_arguments.h"

namespace ls {

// "?, ?, ?" for three values.
inline std::string sqlPlaceholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
  return out;
}

template <class T>
StatementArguments sqlArguments(const std::vector<T>& values, std::vector<DatabaseValue> before = {}) {
  before.reserve(before.size() + values.size());
  for (const T& value : values) before.emplace_back(value);
  return StatementArguments(std::move(before));
}

}  // namespace ls
