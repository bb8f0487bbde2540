#pragma once

// One prepared statement over sqlite3_stmt. Parameters are bound by position (1-based) or by
// name; columns are read by index (0-based) or by name with the typed conversions of
// DatabaseValue. A Statement is used by one thread at a time, like its connection.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

#include "core/db/database_value.h"
#include "core/db/row.h"
#include "core/db/statement_arguments.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ls {

class Connection;

class Statement {
 public:
  // Prepares exactly one statement; SQL that holds several (or none) is a DatabaseError.
  Statement(Connection& connection, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  std::string sql() const;
  int parameterCount() const noexcept;

  void bind(int index, const DatabaseValue& value);
  // "name", ":name", "@name" or "$name".
  void bind(std::string_view name, const DatabaseValue& value);
  // Clears every binding, then binds all arguments, checking that they match the parameters.
  void setArguments(const StatementArguments& arguments);
  void clearBindings() noexcept;

  // Steps once: true when a row is ready, false when the statement is done.
  bool step();
  // Steps until done (the rows, if any, are dropped) and resets.
  void execute();
  // Ready to run again with the same bindings.
  void reset() noexcept;

  int columnCount() const noexcept;
  std::string columnName(int index) const;
  std::optional<int> columnIndex(std::string_view name) const noexcept;
  DatabaseValue::Type columnType(int index) const;
  bool isNull(int index) const { return columnType(index) == DatabaseValue::Type::Null; }
  bool isNull(std::string_view column) const { return isNull(requireColumn(column)); }

  // The current row's column read as T (see Row::get).
  template <class T>
  T get(int index) const {
    return db_detail::decode<T>(view(index), columnNameView(index));
  }
  template <class T>
  T get(std::string_view column) const {
    return db_detail::decode<T>(view(requireColumn(column)), column);
  }
  // The text or blob bytes of a column without a copy; valid until the next step or reset.
  std::string_view bytesView(int index) const;
  DatabaseValue value(int index) const { return db_detail::valueOf(view(index)); }
  // A copy of the current row.
  Row row() const;
  // Same, sharing the given column names (fetch helpers build them once per query).
  Row row(std::shared_ptr<const std::vector<std::string>> columnNames) const;
  std::shared_ptr<const std::vector<std::string>> columnNames() const;

  sqlite3_stmt* handle() const noexcept { return statement_; }

 private:
  db_detail::ValueView view(int index) const;
  int requireColumn(std::string_view name) const;
  std::string_view columnNameView(int index) const noexcept;
  void checkColumn(int index) const;
  [[noreturn]] void fail(int code) const;

  const std::vector<std::string>& cachedNames() const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  bool hasRow_ = false;
  // Column names of the current run, taken at the first lookup by name. A run cannot be
  // re-prepared (after a schema change) once it has started, so they hold until the next run.
  mutable std::shared_ptr<const std::vector<std::string>> names_;
};

}  // namespace ls
