#pragma once

// Lenient column reads for the metrics jobs, which walk every stored row at start-up: a value of
// an unexpected type reads as the field's neutral value instead of stopping the job.

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/db/statement.h"
#include "core/time/timestamp.h"

namespace ls::metrics_detail {

// Text or blob bytes, valid until the next step; "" for anything else.
inline std::string_view textColumn(const Statement& statement, int index) {
  const auto type = statement.columnType(index);
  if (type == DatabaseValue::Type::Text || type == DatabaseValue::Type::Blob) return statement.bytesView(index);
  return {};
}

inline std::int64_t integerColumn(const Statement& statement, int index) {
  return statement.columnType(index) == DatabaseValue::Type::Integer ? statement.get<std::int64_t>(index) : 0;
}

inline std::optional<Timestamp> timeColumn(const Statement& statement, int index) {
  return parseTimestamp(textColumn(statement, index));
}

}  // namespace ls::metrics_detail
