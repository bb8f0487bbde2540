/*
 * Gives checked access to the values of one fetched row, by position or by name. A name lookup
 * goes through columnIndex and then indexes values_ directly, which works because the constructor
 * insists on as many names as values. A default-constructed row has no name list; columnNames()
 * then supplies a shared empty one, so its callers need no null test.
 */
#include "core/db/row.h"

#include <sqlite3.h>

#include "core/db/database_error.h"

namespace ls {

namespace {

const std::vector<std::string>& noColumns() {
  static const std::vector<std::string> empty;
  return empty;
}

}  // namespace

Row::Row(std::shared_ptr<const std::vector<std::string>> columnNames,
         std::vector<DatabaseValue> values)
    : columnNames_(std::move(columnNames)), values_(std::move(values)) {
  if (!columnNames_ || columnNames_->size() != values_.size())
    throw DatabaseError(SQLITE_MISUSE, "a row needs one name per value");
}

const std::vector<std::string>& Row::columnNames() const noexcept {
  return columnNames_ ? *columnNames_ : noColumns();
}

std::optional<int> Row::columnIndex(std::string_view name) const noexcept {
  const auto& names = columnNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (db_detail::equalsIgnoringAsciiCase(names[i], name)) return static_cast<int>(i);
  return std::nullopt;
}

const DatabaseValue& Row::value(int index) const {
  if (index < 0 || index >= columnCount())
    throw DatabaseError(SQLITE_RANGE, "no column at index " + std::to_string(index));
  return values_[static_cast<std::size_t>(index)];
}

const DatabaseValue& Row::value(std::string_view column) const {
  auto index = columnIndex(column);
  if (!index) throw DatabaseError(SQLITE_MISUSE, "no column named \"" + std::string(column) + "\"");
  return values_[static_cast<std::size_t>(*index)];
}

// Only labels errors, so a bad index yields a placeholder instead of a throw.
std::string_view Row::nameAt(int index) const noexcept {
  const auto& names = columnNames();
  if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return "?";
  return names[static_cast<std::size_t>(index)];
}

bool operator==(const Row& a, const Row& b) {
  // Names are compared exactly here: rows headed "id" and "ID" differ, although a lookup treats
  // them alike.
  return a.columnNames() == b.columnNames() && a.values_ == b.values_;
}

}  // namespace ls
