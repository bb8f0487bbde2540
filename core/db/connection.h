#pragma once

// One SQLite connection (RAII over sqlite3*), with helpers that run a statement with inline
// arguments and fetch its rows. A connection is used by one thread at a time; DatabasePool and
// DatabaseQueue hand connections out under their locks.
//
// Statements run through these helpers are prepared once per connection and kept in a small
// cache keyed by their SQL text, which is why SQL must never be assembled from values: values go
// in as arguments (and identifiers, where one must be named, through quoteIdentifier).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/row.h"
#include "core/db/statement.h"
#include "core/db/statement_arguments.h"

struct sqlite3;

namespace ls {

enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly };

class Connection {
 public:
  // Opens `path` (":memory:" for a private in-memory database). The path is a plain file name,
  // never a "file:" URI. Throws DatabaseError when it cannot be opened.
  explicit Connection(const std::string& path, OpenMode mode = OpenMode::ReadWriteCreate);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One statement, run to its end.
  void execute(std::string_view sql, const StatementArguments& arguments = {});
  // Any number of statements without arguments (schema scripts, pragmas).
  void executeScript(std::string_view sql);

  std::vector<Row> fetchAll(std::string_view sql, const StatementArguments& arguments = {});
  // The first row, or nothing when there is none.
  std::optional<Row> fetchOne(std::string_view sql, const StatementArguments& arguments = {});
  // The first column of the first row as T; nothing when there is no row or the value is NULL.
  template <class T>
  std::optional<T> fetchScalar(std::string_view sql, const StatementArguments& arguments = {});
  // The first column of every row as T (use std::optional<U> for a column that may be NULL).
  template <class T>
  std::vector<T> fetchColumn(std::string_view sql, const StatementArguments& arguments = {});

  std::int64_t lastInsertedRowID() const noexcept;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changesCount() const noexcept;
  std::int64_t totalChangesCount() const noexcept;
  bool isInsideTransaction() const noexcept;
  void setBusyTimeout(std::chrono::milliseconds timeout);

  // A statement from the cache, reset and cleared when the handle goes. A statement already
  // handed out (a fetch inside the loop of the same query) gives a fresh one instead.
  class CachedStatement {
   public:
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&&) = delete;
    ~CachedStatement();
    Statement& operator*() const noexcept { return *statement_; }
    Statement* operator->() const noexcept { return statement_; }

   private:
    friend class Connection;
    CachedStatement(Statement* statement, bool* inUse, std::unique_ptr<Statement> owned);
    Statement* statement_;
    bool* inUse_;
    std::unique_ptr<Statement> owned_;
  };
  CachedStatement cachedStatement(std::string_view sql);

  sqlite3* handle() const noexcept { return db_; }

 private:
  struct Cache;

  sqlite3* db_ = nullptr;
  std::unique_ptr<Cache> cache_;
};

// "name" with embedded quotes doubled, for the few places that must name a table or column that
// is not a constant of the code (a foreign database's table). Throws DatabaseError (SQLITE_MISUSE)
// for an empty name or one holding a NUL byte. Values never go through this: bind them.
std::string quoteIdentifier(std::string_view identifier);

template <class T>
std::optional<T> Connection::fetchScalar(std::string_view sql, const StatementArguments& arguments) {
  auto statement = cachedStatement(sql);
  statement->setArguments(arguments);
  if (!statement->step()) return std::nullopt;
  return statement->template get<std::optional<T>>(0);
}

template <class T>
std::vector<T> Connection::fetchColumn(std::string_view sql, const StatementArguments& arguments) {
  auto statement = cachedStatement(sql);
  statement->setArguments(arguments);
  std::vector<T> values;
  while (statement->step()) values.push_back(statement->template get<T>(0));
  return values;
}

}  // namespace ls
