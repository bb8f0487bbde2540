#pragma once

// The values of a statement's parameters, given inline:
//   db.execute("INSERT INTO t (a, b, c) VALUES (?, ?, ?)", {1, "x", nullptr});
//   db.execute("UPDATE t SET a = :a WHERE id = :id", {{"a", 2}, {"id", 5}});
// Positional values fill the parameters 1, 2, ... in order; a named value fills the parameter
// ":name", "@name" or "$name" (the name may also be given with its prefix). When arguments are
// set on a statement, every parameter must get exactly one value and every value must find its
// parameter; anything else is a DatabaseError (SQLITE_MISUSE), never a silent NULL.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/db/database_value.h"

namespace ls {

class StatementArguments {
 public:
  StatementArguments() = default;
  StatementArguments(std::initializer_list<DatabaseValue> values) : positional_(values) {}
  StatementArguments(std::initializer_list<std::pair<std::string, DatabaseValue>> values)
      : named_(values) {}
  explicit StatementArguments(std::vector<DatabaseValue> values) : positional_(std::move(values)) {}

  StatementArguments& append(DatabaseValue value) {
    positional_.push_back(std::move(value));
    return *this;
  }
  StatementArguments& set(std::string name, DatabaseValue value) {
    named_.emplace_back(std::move(name), std::move(value));
    return *this;
  }

  bool empty() const noexcept { return positional_.empty() && named_.empty(); }
  const std::vector<DatabaseValue>& positional() const noexcept { return positional_; }
  const std::vector<std::pair<std::string, DatabaseValue>>& named() const noexcept { return named_; }

 private:
  std::vector<DatabaseValue> positional_;
  std::vector<std::pair<std::string, DatabaseValue>> named_;
};

}  // namespace ls
