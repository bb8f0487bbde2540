#pragma once

// The one error of the database toolkit. It carries SQLite's extended result code, so callers can
// tell a constraint violation (SQLITE_CONSTRAINT_UNIQUE, _FOREIGNKEY, ...) from a busy or broken
// database, plus SQLite's message and the SQL that failed. Argument values are never part of it:
// they may be private text and would end up in logs.

#include <exception>
#include <string>
#include <vector>

namespace ls {

class DatabaseError : public std::exception {
 public:
  // `extendedResultCode` is an SQLite result code, extended or primary (SQLITE_CONSTRAINT_UNIQUE,
  // SQLITE_MISUSE, ...). Misuse of the toolkit itself (wrong arguments, re-entrant access) is
  // reported with SQLITE_MISUSE, and a value that cannot be read as the asked type with
  // SQLITE_MISMATCH.
  DatabaseError(int extendedResultCode, std::string message, std::string sql = {});

  // The primary code (the low byte): SQLITE_CONSTRAINT for every kind of constraint violation.
  int resultCode() const noexcept { return extendedResultCode_ & 0xff; }
  int extendedResultCode() const noexcept { return extendedResultCode_; }
  const std::string& message() const noexcept { return message_; }
  const std::string& sql() const noexcept { return sql_; }

  bool isConstraintViolation() const noexcept;

  // "SQLite error 19: UNIQUE constraint failed: t.x - while executing `INSERT ...`"
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int extendedResultCode_;
  std::string message_;
  std::string sql_;
  std::string description_;
};

}  // namespace ls
