#include "core/db/database_pool.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "core/db/sqlite_error.h"
#include "core/fs/files.h"

namespace ls {
namespace {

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
}

DatabasePool::~DatabasePool() = default;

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
      std::lock_guard lock(pool.readersMutex_);
      // A reader still inside a transaction would pin an old snapshot: close it instead.
      if (reader->isInsideTransaction()) {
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
