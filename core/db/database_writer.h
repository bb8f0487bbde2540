#pragma once

// The one handle stores hold on a database: read(fn) runs fn in one read transaction (one
// snapshot of the database), write(fn) in one IMMEDIATE write transaction that commits when fn
// returns and rolls back when it throws (the exception goes on to the caller). Writes are
// serialised; any thread may read and write at the same time as others.
//
// Access is not re-entrant: calling read or write of the same writer from inside fn is a
// DatabaseError (SQLITE_MISUSE) rather than a deadlock or a read that misses fn's own writes.

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_configuration.h"

namespace ls {

class DatabaseWriter {
 public:
  virtual ~DatabaseWriter() = default;
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;

  template <class F>
  std::invoke_result_t<F&, Connection&> read(F&& fn) {
    return run(&DatabaseWriter::runRead, fn);
  }
  template <class F>
  std::invoke_result_t<F&, Connection&> write(F&& fn) {
    return run(&DatabaseWriter::runWrite, fn);
  }
  // The writer connection outside any transaction, for work that must change settings which
  // SQLite ignores inside one (PRAGMA foreign_keys during migrations). A transaction that fn
  // leaves open is rolled back (and reported when fn itself did not throw).
  template <class F>
  std::invoke_result_t<F&, Connection&> writeWithoutTransaction(F&& fn) {
    return run(&DatabaseWriter::runWriteWithoutTransaction, fn);
  }

  const DatabaseConfiguration& configuration() const noexcept { return configuration_; }

  // Waits for the accesses under way, then closes every connection; every later access throws
  // DatabaseError (SQLITE_MISUSE). Closing twice is harmless. Must not be called from inside an
  // access.
  virtual void close() = 0;

 protected:
  using Access = std::function<void(Connection&)>;

  explicit DatabaseWriter(DatabaseConfiguration configuration)
      : configuration_(std::move(configuration)) {}

  // Call `access` with a connection to read from / with the writer connection, holding whatever
  // lock makes that connection the caller's alone.
  virtual void withReader(const Access& access) = 0;
  virtual void withWriter(const Access& access) = 0;

 private:
  void runRead(const Access& access);
  void runWrite(const Access& access);
  void runWriteWithoutTransaction(const Access& access);

  template <class F>
  std::invoke_result_t<F&, Connection&> run(void (DatabaseWriter::*runner)(const Access&), F& fn) {
    using Result = std::invoke_result_t<F&, Connection&>;
    static_assert(!std::is_reference_v<Result>, "return a value, not a reference into the access");
    if constexpr (std::is_void_v<Result>) {
      (this->*runner)([&fn](Connection& db) { fn(db); });
    } else {
      std::optional<Result> result;
      (this->*runner)([&fn, &result](Connection& db) { result.emplace(fn(db)); });
      return std::move(*result);
    }
  }

  DatabaseConfiguration configuration_;
};

// Long jobs write in short turns and call this between two turns. The writer's lock serves those
// already waiting first; the pause also lets in a write about to be asked for (the interface's
// own), which a turn taken again at once would keep waiting for one more turn. A yield is too
// short: the waiting thread is still waking.
void pauseBetweenWrites();

}  // namespace ls
