#pragma once

// Inside the toolkit only: turning SQLite's failures into DatabaseError.

#include <string>

#include "core/db/database_error.h"

struct sqlite3;

namespace ls::db_detail {

// The connection's current message with the given result code (or the connection's extended
// code when `code` is 0).
[[noreturn]] void throwSqliteError(sqlite3* db, int code, std::string sql = {});
[[noreturn]] void throwMisuse(std::string message, std::string sql = {});

}  // namespace ls::db_detail
