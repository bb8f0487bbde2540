#pragma once

// Lenient column reads for the metrics loaders, which walk every stored row (the statistics at
// each display, the clean-up at start-up): a value of an unexpected type reads as the field's
// neutral value instead of stopping the job. They read the current row of a stepped statement
// straight from SQLite, since these loops are what the statistics' speed depends on.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/db/statement.h"
#include "core/time/timestamp.h"

namespace ls::metrics_detail {

// Text or blob bytes, valid until the next step; "" for anything else.
inline std::string_view textColumn(const Statement& statement, int index) {
  sqlite3_stmt* handle = statement.handle();
  const int type = sqlite3_column_type(handle, index);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return {};
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(handle, index));
  return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(handle, index))};
}

inline std::int64_t integerColumn(const Statement& statement, int index) {
  sqlite3_stmt* handle = statement.handle();
  return sqlite3_column_type(handle, index) == SQLITE_INTEGER ? sqlite3_column_int64(handle, index) : 0;
}

inline std::optional<Timestamp> timeColumn(const Statement& statement, int index) {
  return parseTimestamp(textColumn(statement, index));
}

}  // namespace ls::metrics_detail
