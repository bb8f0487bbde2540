#include "core/db/database_pool.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <exception>

#include "core/db/sqlite_error.h"
#include "core/fs/files.h"

namespace ls {
namespace {

// SQLite's own default for its automatic checkpoint, which the pool's thread takes over.
constexpr int kCheckpointPages = 1000;

// The database and its journals are the user's alone. SQLite gives its journal files the
// database file's mode, so a new database is made private before SQLite opens it, and an
// existing one (with any journal an earlier run left) is made private too.
void makeDatabaseFilesPrivate(const std::string& path) {
  if (path.empty() || path == ":memory:") return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::makePrivateFile(path + suffix);
}

}  // namespace

DatabasePool::DatabasePool(std::string path, DatabaseConfiguration configuration)
    : DatabaseWriter(std::move(configuration)), path_(std::move(path)) {
  if (this->configuration().maximumReaderCount < 1)
    db_detail::throwMisuse("a database pool needs at least one reader");
  makeDatabaseFilesPrivate(path_);
  writer_ = openConnection(path_, this->configuration(), OpenMode::ReadWriteCreate);
  // Readers beside a writer need WAL, whatever the hook did.
  const auto mode = writer_->fetchScalar<std::string>("PRAGMA journal_mode = WAL");
  if (!mode || *mode != "wal")
    throw DatabaseError(SQLITE_ERROR, "the database cannot use WAL mode (journal mode is " +
                                          mode.value_or("unknown") + ")");
  // Replaces SQLite's automatic checkpoint, which ran inside the commit.
  sqlite3_wal_hook(writer_->handle(), &DatabasePool::afterCommit, this);
  checkpointer_ = std::jthread([this](std::stop_token stop) { checkpointWhenAsked(std::move(stop)); });
}

DatabasePool::~DatabasePool() { stopCheckpointing(); }

int DatabasePool::afterCommit(void* pool, sqlite3*, const char*, int pagesInLog) {
  if (pagesInLog < kCheckpointPages) return SQLITE_OK;
  auto& self = *static_cast<DatabasePool*>(pool);
  {
    std::lock_guard lock(self.checkpointMutex_);
    self.checkpointDue_ = true;
  }
  self.checkpointAsked_.notify_one();
  return SQLITE_OK;
}

void DatabasePool::checkpointWhenAsked(std::stop_token stop) {
  std::unique_ptr<Connection> checkpointer;
  for (;;) {
    {
      std::unique_lock lock(checkpointMutex_);
      if (!checkpointAsked_.wait(lock, stop, [this] { return checkpointDue_; })) return;
      checkpointDue_ = false;
    }
    try {
      if (!checkpointer) checkpointer = openConnection(path_, configuration(), OpenMode::ReadWrite);
      // Busy (another process checkpointing) or partial (a reader's snapshot) is as SQLite's own
      // would leave it: the next commit past the limit asks again.
      sqlite3_wal_checkpoint_v2(checkpointer->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } catch (const std::exception&) {
      // Not opened: the next commit past the limit asks again, and closing checkpoints the rest.
    }
  }
}

void DatabasePool::stopCheckpointing() {
  if (!checkpointer_.joinable()) return;
  checkpointer_.request_stop();
  checkpointer_.join();
}

std::unique_ptr<Connection> DatabasePool::openReader() {
  auto reader = openConnection(path_, configuration(), OpenMode::ReadWrite);
  reader->execute("PRAGMA query_only = 1");
  return reader;
}

void DatabasePool::withReader(const Access& access) {
  std::unique_ptr<Connection> reader;
  {
    std::unique_lock lock(readersMutex_);
    readerReleased_.wait(lock, [this] {
      return readersClosed_ || !idleReaders_.empty() || openReaders_ < configuration().maximumReaderCount;
    });
    if (readersClosed_) db_detail::throwMisuse("the database is closed");
    if (!idleReaders_.empty()) {
      reader = std::move(idleReaders_.back());
      idleReaders_.pop_back();
    } else {
      ++openReaders_;
    }
  }
  if (!reader) {
    try {
      reader = openReader();
    } catch (...) {
      std::lock_guard lock(readersMutex_);
      --openReaders_;
      readerReleased_.notify_one();
      throw;
    }
  }
  struct Return {
    DatabasePool& pool;
    std::unique_ptr<Connection>& reader;
    ~Return() {
      // A reader still inside a transaction would pin an old snapshot: it is closed instead.
      const bool closing = reader->isInsideTransaction();
      // The pages the read cached go back: each idle reader kept up to SQLite's cache size of
      // them, a library's worth over the five, and the next read finds them in the system's file
      // cache.
      if (!closing) sqlite3_db_release_memory(reader->handle());
      std::lock_guard lock(pool.readersMutex_);
      if (closing) {
        reader.reset();
        --pool.openReaders_;
      } else {
        pool.idleReaders_.push_back(std::move(reader));
      }
      pool.readerReleased_.notify_one();
    }
  } giveBack{*this, reader};
  access(*reader);
}

void DatabasePool::withWriter(const Access& access) {
  std::lock_guard lock(writerMutex_);
  if (!writer_) db_detail::throwMisuse("the database is closed");
  access(*writer_);
}

void DatabasePool::close() {
  stopCheckpointing();
  {
    std::unique_lock lock(readersMutex_);
    readersClosed_ = true;
    readerReleased_.notify_all();
    // Readers in use come back to the idle list (or are closed) when their access ends.
    readerReleased_.wait(lock, [this] { return static_cast<int>(idleReaders_.size()) == openReaders_; });
    idleReaders_.clear();
    openReaders_ = 0;
  }
  std::lock_guard lock(writerMutex_);
  writer_.reset();
}

}  // namespace ls
