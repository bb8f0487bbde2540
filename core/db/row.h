#pragma once

// One fetched row: the column names (shared by every row of one fetch) and a copy of the values,
// so a Row outlives the statement it came from. Columns are found by name the way SQLite matches
// names: ASCII case-insensitively, the leftmost column winning. A name that is not among the
// columns is a DatabaseError (SQLITE_MISUSE): a typo in an alias must not read as NULL.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/database_value.h"

namespace ls {

class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const std::vector<std::string>> columnNames,
      std::vector<DatabaseValue> values);

  int columnCount() const noexcept { return static_cast<int>(values_.size()); }
  const std::vector<std::string>& columnNames() const noexcept;
  std::optional<int> columnIndex(std::string_view name) const noexcept;
  bool hasColumn(std::string_view name) const noexcept { return columnIndex(name).has_value(); }

  const DatabaseValue& value(int index) const;
  const DatabaseValue& value(std::string_view column) const;
  bool isNull(int index) const { return value(index).isNull(); }
  bool isNull(std::string_view column) const { return value(column).isNull(); }

  // The column read as T: std::int64_t, int, bool, double, std::string, Blob, DatabaseValue, or a
  // std::optional of one of them (NULL reads as std::nullopt).
  template <class T>
  T get(int index) const {
    return value(index).as<T>(nameAt(index));
  }
  template <class T>
  T get(std::string_view column) const {
    return value(column).as<T>(column);
  }

  friend bool operator==(const Row& a, const Row& b);

 private:
  std::string_view nameAt(int index) const noexcept;

  std::shared_ptr<const std::vector<std::string>> columnNames_;
  std::vector<DatabaseValue> values_;
};

}  // namespace ls
