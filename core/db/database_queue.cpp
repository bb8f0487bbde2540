/*
 * Lends out a single SQLite connection under one mutex, so a reader and a writer wait for each
 * other. close() takes the same mutex and empties the pointer, which later accesses test before
 * they touch the connection.
 */
#include "core/db/database_queue.h"

#include "core/db/sqlite_error.h"

namespace ls {

DatabaseQueue::DatabaseQueue(std::string path, DatabaseConfiguration configuration)
    : DatabaseWriter(std::move(configuration)),
      path_(std::move(path)),
      connection_(openConnection(path_, this->configuration(), OpenMode::ReadWriteCreate)) {}

DatabaseQueue::~DatabaseQueue() = default;

void DatabaseQueue::withReader(const Access& access) {
  std::lock_guard lock(mutex_);
  if (!connection_) db_detail::throwMisuse("the database is closed");
  connection_->execute("PRAGMA query_only = 1");
  // Turns writing back on even when access throws, since withWriter uses this same connection.
  struct Restore {
    Connection& db;
    ~Restore() {
      try {
        db.execute("PRAGMA query_only = 0");
      } catch (...) {
      }
    }
  } restore{*connection_};
  access(*connection_);
}

void DatabaseQueue::withWriter(const Access& access) {
  std::lock_guard lock(mutex_);
  if (!connection_) db_detail::throwMisuse("the database is closed");
  access(*connection_);
}

void DatabaseQueue::close() {
  std::lock_guard lock(mutex_);
  connection_.reset();
}

}  // namespace ls
