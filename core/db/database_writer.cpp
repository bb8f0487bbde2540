/*
 * Wraps database accesses in transactions and refuses nested ones on the same thread. Each run
 * function registers the writer in a thread-local list, then asks withReader or withWriter for a
 * connection and runs the callback on it. The order matters: with the check ahead of the lock, a
 * nested call throws instead of waiting for a lock its own thread holds.
 */
#include "core/db/database_writer.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/db/sqlite_error.h"
#include "core/db/transaction.h"

namespace ls {

void pauseBetweenWrites() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

namespace {

// The writers this thread is inside of.
thread_local std::vector<const DatabaseWriter*> activeWriters;

class AccessScope {
 public:
  explicit AccessScope(const DatabaseWriter* writer) : writer_(writer) {
    if (std::find(activeWriters.begin(), activeWriters.end(), writer) != activeWriters.end())
      db_detail::throwMisuse("re-entrant database access: read or write called from inside "
                             "another read or write of the same database");
    activeWriters.push_back(writer);
  }
  ~AccessScope() {
    // The constructor refuses duplicates, so the first match is this scope's own entry.
    auto found = std::find(activeWriters.begin(), activeWriters.end(), writer_);
    if (found != activeWriters.end()) activeWriters.erase(found);
  }
  // A copy would remove the entry while the original access still runs.
  AccessScope(const AccessScope&) = delete;
  AccessScope& operator=(const AccessScope&) = delete;

 private:
  const DatabaseWriter* writer_;
};

void rollbackQuietly(Connection& db) noexcept {
  try {
    // SQLite rolls back by itself after some errors, and a ROLLBACK with no transaction open is an
    // error.
    if (db.isInsideTransaction()) db.execute("ROLLBACK TRANSACTION");
  } catch (...) {
  }
}

}  // namespace

void DatabaseWriter::runRead(const Access& access) {
  AccessScope scope(this);
  withReader([&](Connection& db) {
    Transaction transaction(db, TransactionKind::Deferred);
    access(db);
    transaction.commit();
  });
}

void DatabaseWriter::runWrite(const Access& access) {
  AccessScope scope(this);
  withWriter([&](Connection& db) {
    Transaction transaction(db, TransactionKind::Immediate);
    access(db);
    // Reached only when access returned normally; a throw destroys the transaction uncommitted.
    transaction.commit();
  });
}

void DatabaseWriter::runWriteWithoutTransaction(const Access& access) {
  AccessScope scope(this);
  withWriter([&](Connection& db) {
    try {
      access(db);
    } catch (...) {
      rollbackQuietly(db);
      throw;
    }
    if (db.isInsideTransaction()) {
      // Left open, it would make every later write of the application fail to begin.
      rollbackQuietly(db);
      db_detail::throwMisuse("a transaction was left open and has been rolled back");
    }
  });
}

}  // namespace ls
