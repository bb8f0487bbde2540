#pragma once

// A database file with one writer connection and up to `maximumReaderCount` reader connections,
// in WAL mode so that reads run beside a write and each read sees one committed snapshot.
// Readers are opened as needed and refuse writes (PRAGMA query_only). Destroy a pool only once
// no read or write is running on it; the last holder closes every connection.
//
// The log is checkpointed (passively, once it holds SQLite's 1000 pages, as SQLite itself would)
// by a thread of the pool's on a connection of its own, not by the commit that filled it: a
// checkpoint writes those pages into the database and syncs it, and the write that happened to
// commit then kept every write behind it waiting that long.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/db/database_writer.h"
#include "core/db/turn_lock.h"

namespace ls {

class DatabasePool final : public DatabaseWriter {
 public:
  // Opens (or creates) the file and switches it to WAL. Throws DatabaseError when the file cannot
  // be opened, is no database, or cannot use WAL.
  explicit DatabasePool(std::string path, DatabaseConfiguration configuration = {});
  ~DatabasePool() override;

  const std::string& path() const noexcept { return path_; }

  void close() override;

 protected:
  void withReader(const Access& access) override;
  void withWriter(const Access& access) override;

 private:
  std::unique_ptr<Connection> openReader();
  static int afterCommit(void* pool, sqlite3* db, const char* name, int pagesInLog);
  void checkpointWhenAsked(std::stop_token stop);
  void stopCheckpointing();

  std::string path_;
  TurnLock writerMutex_;  // first come, first served
  std::unique_ptr<Connection> writer_;
  std::mutex readersMutex_;
  std::condition_variable readerReleased_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;
  int openReaders_ = 0;
  bool readersClosed_ = false;  // under readersMutex_
  std::mutex checkpointMutex_;
  std::condition_variable_any checkpointAsked_;
  bool checkpointDue_ = false;  // under checkpointMutex_
  std::jthread checkpointer_;   // last: stopped before the rest goes
};

}  // namespace ls
