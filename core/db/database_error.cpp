/*
 * Builds the readable text of a database error and gives the toolkit two ways to throw one: from a
 * connection's SQLite failure, or for misuse of the toolkit itself.
 */
#include "core/db/database_error.h"
#include "core/db/sqlite_error.h"

#include <sqlite3.h>

namespace ls {

namespace {

std::string describe(int code, const std::string& message, const std::string& sql) {
  // Shows the primary code only: 2067 & 0xff gives 19.
  std::string text = "SQLite error " + std::to_string(code & 0xff) + ": " + message;
  if (!sql.empty()) text += " - while executing `" + sql + "`";
  return text;
}

}  // namespace

// The description is built last and from the members, since the parameters have already been moved
// from.
DatabaseError::DatabaseError(int extendedResultCode, std::string message, std::string sql)
    : extendedResultCode_(extendedResultCode),
      message_(std::move(message)),
      sql_(std::move(sql)),
      description_(describe(extendedResultCode_, message_, sql_)) {}

bool DatabaseError::isConstraintViolation() const noexcept {
  return resultCode() == SQLITE_CONSTRAINT;
}

}  // namespace ls

namespace ls::db_detail {

void throwSqliteError(sqlite3* db, int code, std::string sql) {
  // Code 0 asks for the connection's own last error; without a connection it becomes the generic
  // SQLITE_ERROR.
  if (code == 0) code = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  throw DatabaseError(code, message != nullptr ? message : sqlite3_errstr(code), std::move(sql));
}

void throwMisuse(std::string message, std::string sql) {
  throw DatabaseError(SQLITE_MISUSE, std::move(message), std::move(sql));
}

}  // namespace ls::db_detail
