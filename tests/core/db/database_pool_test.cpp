// The pool: WAL through the prepare hook, snapshots beside a running write, serialised writes,
// transactions that roll back on exceptions, and the rules against misuse.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/db/database_error.h"
#include "core/db/database_pool.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// Supplies a WAL configuration, a pool with an empty table t, and a count of the connections that
// went through the prepare hook.
class DatabasePoolTest : public testing::Test {
 protected:
  // The hook holds this, so a pool built from the configuration must not outlive the fixture.
  DatabaseConfiguration configuration() {
    DatabaseConfiguration config;
    config.foreignKeysEnabled = true;
    config.prepareDatabase = [this](Connection& db) {
      ++prepared;
      db.execute("PRAGMA journal_mode = WAL");
    };
    return config;
  }
  // Creating the table only if it is absent lets one test open the same file twice.
  std::unique_ptr<DatabasePool> open() {
    auto pool = std::make_unique<DatabasePool>(path(), configuration());
    pool->write([](Connection& db) {
      db.execute("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v INTEGER)");
    });
    return pool;
  }
  std::string path() const { return (dir / "pool.sqlite").string(); }
  // The fallback of -1 cannot be mistaken for an empty table. Being static, the function can be
  // handed to read() as it is.
  static int count(Connection& db) {
    return db.fetchScalar<int>("SELECT COUNT(*) FROM t").value_or(-1);
  }

  test::TempDir dir;
  // Atomic because connections may be opened, and so prepared, on several threads.
  std::atomic<int> prepared{0};
};

TEST_F(DatabasePoolTest, EveryConnectionIsPreparedAndTheFileIsInWalMode) {
  auto pool = open();
  // The pool has already written once, yet only one connection exists: readers are opened when a
  // read first needs them.
  EXPECT_EQ(prepared, 1);  // the writer
  EXPECT_EQ(pool->read([](Connection& db) {
    return db.fetchScalar<std::string>("PRAGMA journal_mode");
  }),
            "wal");
  EXPECT_EQ(prepared, 2);  // and the first reader
  EXPECT_EQ(pool->read([](Connection& db) { return db.fetchScalar<int>("PRAGMA foreign_keys"); }),
            1);
  // The pool is gone before the plain connection opens. WAL mode is stored in the database file,
  // so a connection without the hook still finds it.
  pool.reset();
  Connection plain(path());
  EXPECT_EQ(plain.fetchScalar<std::string>("PRAGMA journal_mode"), "wal");
}

// The library is the user's alone: a new database and its journal files are made 0600, and an
// existing one an older build left readable by others is made so too.
TEST_F(DatabasePoolTest, TheDatabaseAndItsJournalsArePrivate) {
  // A file that is missing gives 0, which fails the comparison with 0600 just as wrong permissions
  // do.
  const auto mode = [](const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
  };
  // Under this umask SQLite's default would make the file 0644, so a result of 0600 has to come
  // from the pool. The umask belongs to the whole process and is put back at the end.
  const mode_t previous = ::umask(022);
  {
    auto pool = open();
    // The journal files exist while a WAL database is in use, so the modes are read before the
    // pool closes.
    pool->write([](Connection& db) { db.execute("INSERT INTO t (v) VALUES (1)"); });
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(path() + suffix), 0600u) << suffix;
  }
  {
    // Leaving WAL mode makes the next open convert the file again, as it would a database that
    // never used WAL.
    Connection plain(path());
    plain.execute("PRAGMA journal_mode = DELETE");
  }
  // The result of chmod is ignored, so a journal file that does not exist at this point is passed
  // over.
  for (const char* suffix : {"", "-wal", "-shm"}) ::chmod((path() + suffix).c_str(), 0644);
  auto pool = open();
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode(path() + suffix), 0600u) << suffix;
  ::umask(previous);
}

TEST_F(DatabasePoolTest, AReadSeesOneSnapshotWhileAWriteCommits) {
  auto pool = open();
  // The two promises fix the order: the reader counts, the write commits, then the reader counts
  // again inside the same read.
  std::promise<void> firstCountTaken, writeCommitted;
  auto reader = std::async(std::launch::async, [&] {
    return pool->read([&](Connection& db) {
      const int before = count(db);
      firstCountTaken.set_value();
      writeCommitted.get_future().wait();
      return std::make_pair(before, count(db));
    });
  });
  firstCountTaken.get_future().wait();
  pool->write([](Connection& db) { db.execute("INSERT INTO t (v) VALUES (1)"); });
  writeCommitted.set_value();
  // The second count is taken after the commit and still gives 0, because the read keeps the
  // snapshot it began with.
  EXPECT_EQ(reader.get(), std::make_pair(0, 0));
  // A new read starts a new snapshot and sees the row.
  EXPECT_EQ(pool->read(count), 1);
}

TEST_F(DatabasePoolTest, ReadsRunBesideAnOpenWrite) {
  auto pool = open();
  std::promise<void> inserted, readDone;
  // The writer holds its transaction open until the main thread has finished a read. If reads
  // waited for the writer, both sides would wait for each other and the test would hang.
  auto writer = std::async(std::launch::async, [&] {
    pool->write([&](Connection& db) {
      db.execute("INSERT INTO t (v) VALUES (1)");
      inserted.set_value();
      readDone.get_future().wait();
    });
  });
  inserted.get_future().wait();
  EXPECT_EQ(pool->read(count), 0);  // the uncommitted row is not seen, and the read does not wait
  readDone.set_value();
  // get() waits for the commit and rethrows anything the write threw, so the next read must see
  // the row.
  writer.get();
  EXPECT_EQ(pool->read(count), 1);
}

TEST_F(DatabasePoolTest, ConcurrentWritesAreSerialised) {
  auto pool = open();
  pool->write([](Connection& db) { db.execute("INSERT INTO t (id, v) VALUES (1, 0)"); });
  // Each of 6 threads adds 1 forty times, so the counter has to end at 240; one lost update would
  // leave it lower.
  constexpr int kThreads = 6, kWrites = 40;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < kWrites; ++n) {
        // An exception that escapes a std::thread ends the whole process, so failures are counted
        // here and checked after the join.
        try {
          // Read, then write what was read: lost updates would show if writes interleaved.
          pool->write([](Connection& db) {
            const int v = db.fetchScalar<int>("SELECT v FROM t WHERE id = 1").value_or(0);
            db.execute("UPDATE t SET v = ? WHERE id = 1", {v + 1});
          });
          // Reads are mixed in so that the writers compete with them as well as with each other.
          pool->read([](Connection& db) { return count(db); });
        } catch (...) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(pool->read([](Connection& db) { return db.fetchScalar<int>("SELECT v FROM t"); }),
            kThreads * kWrites);
}

TEST_F(DatabasePoolTest, ReadsWaitForAFreeReader) {
  auto config = configuration();
  config.maximumReaderCount = 1;
  DatabasePool pool(path(), config);
  pool.write([](Connection& db) { db.execute("CREATE TABLE t (v)"); });
  std::vector<std::future<int>> reads;
  // Eight reads share one reader, so those that find it taken have to wait instead of failing or
  // opening another.
  for (int i = 0; i < 8; ++i)
    reads.push_back(std::async(std::launch::async, [&] { return pool.read(count); }));
  // get() rethrows on this thread, so a read that was refused fails the test here.
  for (auto& read : reads) EXPECT_EQ(read.get(), 0);
  EXPECT_EQ(prepared, 2);  // one writer, one reader, whatever the number of reads
}

// An idle reader keeps none of the pages its read cached: five readers kept a library's worth.
TEST_F(DatabasePoolTest, AnIdleReaderKeepsNoCachedPages) {
  auto config = configuration();
  config.maximumReaderCount = 1;
  DatabasePool pool(path(), config);
  pool.write([](Connection& db) {
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
    // hex() writes two digits per byte, so each row holds 500 characters and the table about 1.5
    // MB.
    db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
               "INSERT INTO t (v) SELECT hex(zeroblob(250)) FROM n");
  });
  // Asks SQLite for the bytes of page cache this connection holds now.
  const auto cached = [](Connection& db) {
    int used = 0, highest = 0;
    sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
  };
  // Summing the lengths makes the reader visit each row, 3000 * 500 = 1,500,000 characters, which
  // brings the table's pages into its cache.
  const int reading = pool.read([&](Connection& db) {
    EXPECT_EQ(db.fetchScalar<int>("SELECT SUM(length(v)) FROM t"), 3000 * 500);
    return cached(db);
  });
  const int idle = pool.read(cached);  // the same reader, the only one
  // The lower bound proves that the first read did fill the cache; without it the comparison below
  // could pass on a cache that was small all along.
  EXPECT_GT(reading, 1000 * 1000);
  EXPECT_LT(idle, reading / 8) << reading;
}

// The log is checkpointed on a connection of the pool's own, not inside the commit that filled
// it: held up in its opening, the checkpoint keeps no write waiting, and closing ends it.
TEST_F(DatabasePoolTest, WritesGoOnWhileTheLogIsCheckpointed) {
  // The first promise reports that the checkpointer has begun to open; the second holds it there
  // until the test lets go.
  std::promise<void> checkpointerOpening, release;
  const std::shared_future<void> released = release.get_future().share();
  const std::thread::id testThread = std::this_thread::get_id();
  auto config = configuration();
  config.prepareDatabase = [&](Connection& db) {
    db.execute("PRAGMA journal_mode = WAL");
    // The writer and the reader are opened on the test's own thread and pass straight through.
    // Only a connection opened elsewhere is held, and it must be just one, since a promise can be
    // set only once.
    if (std::this_thread::get_id() == testThread) return;
    checkpointerOpening.set_value();
    released.wait();
  };
  auto pool = std::make_unique<DatabasePool>(path(), config);
  pool->write([](Connection& db) { db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, v BLOB)"); });
  // Some 1300 pages in one commit, past SQLite's 1000.
  pool->write([](Connection& db) { db.execute("INSERT INTO t (v) VALUES (zeroblob(5000000))"); });
  // Returns only once another thread is opening a connection, so the writes below run while the
  // checkpointer is stuck.
  checkpointerOpening.get_future().wait();
  // If a commit waited for the checkpoint, this loop would never end, because the release comes
  // after it.
  for (int i = 0; i < 3; ++i)
    pool->write([](Connection& db) { db.execute("INSERT INTO t (v) VALUES (zeroblob(5000000))"); });
  EXPECT_EQ(pool->read(count), 4);
  // The release has to come before close(), so that the held hook can return and the checkpointer
  // can finish.
  release.set_value();
  pool->close();
  pool.reset();
  Connection plain(path());
  // The four rows are read back by a connection outside the pool, so they survived the interrupted
  // checkpointing and the close.
  EXPECT_EQ(count(plain), 4);
}

TEST_F(DatabasePoolTest, AWriteThatThrowsIsRolledBackAndRethrown) {
  auto pool = open();
  // An exception that has nothing to do with the database undoes the insert too, and reaches the
  // caller with its own type.
  EXPECT_THROW(pool->write([](Connection& db) {
    db.execute("INSERT INTO t (v) VALUES (1)");
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  // The second insert repeats id 5 and fails; the first, which succeeded, must go with it.
  EXPECT_THROW(pool->write([](Connection& db) {
    db.execute("INSERT INTO t (id, v) VALUES (5, 1)");
    db.execute("INSERT INTO t (id, v) VALUES (5, 2)");
  }),
               DatabaseError);
  EXPECT_EQ(pool->read(count), 0);
  // The callback's result is passed on by write(), and the connection is usable again after two
  // rollbacks.
  const auto id = pool->write([](Connection& db) {
    db.execute("INSERT INTO t (v) VALUES (1)");
    return db.lastInsertedRowID();
  });
  EXPECT_EQ(pool->read([&](Connection& db) {
    return db.fetchScalar<int>("SELECT v FROM t WHERE id = ?", {id});
  }),
            1);
}

TEST_F(DatabasePoolTest, ReadsCannotWrite) {
  auto pool = open();
  try {
    pool->read([](Connection& db) { db.execute("INSERT INTO t (v) VALUES (1)"); });
    ADD_FAILURE();
  } catch (const DatabaseError& error) {
    // The refusal is SQLite's own read-only error, unlike the misuse error that nested access
    // gives.
    EXPECT_EQ(error.resultCode(), SQLITE_READONLY) << error.what();
  }
}

TEST_F(DatabasePoolTest, NestedAccessIsRefused) {
  auto pool = open();
  auto other = std::make_unique<DatabasePool>((dir / "other.sqlite").string());
  // The inner access throws inside the outer callback, so the error seen here has passed out
  // through the outer access as well.
  const auto expectMisuse = [](const std::function<void()>& access) {
    try {
      access();
      ADD_FAILURE() << "allowed";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.resultCode(), SQLITE_MISUSE) << error.what();
    }
  };
  expectMisuse([&] { pool->write([&](Connection&) { pool->write([](Connection&) {}); }); });
  expectMisuse([&] { pool->read([&](Connection&) { pool->read([](Connection&) {}); }); });
  expectMisuse([&] { pool->write([&](Connection&) { pool->read([](Connection&) {}); }); });
  // The rule holds per pool: a read on another pool inside a write is allowed.
  EXPECT_NO_THROW(pool->write([&](Connection&) { other->read([](Connection&) {}); }));
  EXPECT_NO_THROW(pool->write([](Connection&) {}));  // the refused calls left nothing locked
}

TEST_F(DatabasePoolTest, WriteWithoutTransactionRollsBackWhatItLeavesOpen) {
  auto pool = open();
  EXPECT_EQ(pool->writeWithoutTransaction(
                [](Connection& db) { return db.isInsideTransaction(); }),
            false);
  // The callback returns normally with its BEGIN still open. The pool reports that as an error and
  // rolls the insert back.
  EXPECT_THROW(pool->writeWithoutTransaction([](Connection& db) {
    db.execute("BEGIN");
    db.execute("INSERT INTO t (v) VALUES (1)");
  }),
               DatabaseError);
  EXPECT_EQ(pool->read(count), 0);
  // A transaction left open would make this write's own BEGIN fail.
  EXPECT_NO_THROW(pool->write([](Connection& db) { db.execute("INSERT INTO t (v) VALUES (1)"); }));
}

TEST_F(DatabasePoolTest, ForeignKeysFollowTheConfiguration) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    DatabaseConfiguration config;
    config.foreignKeysEnabled = enabled;
    // Each setting gets its own file, so the second round can create the same tables again.
    DatabasePool pool((dir / (enabled ? "on.sqlite" : "off.sqlite")).string(), config);
    pool.write([](Connection& db) {
      db.executeScript(
          "CREATE TABLE p (id INTEGER PRIMARY KEY);"
          "CREATE TABLE c (p_id INTEGER REFERENCES p (id));");
    });
    // Table p is empty, so the value 7 refers to nothing, and only enforcement can refuse the row.
    const auto insertOrphan = [&] {
      pool.write([](Connection& db) { db.execute("INSERT INTO c VALUES (7)"); });
    };
    if (enabled)
      EXPECT_THROW(insertOrphan(), DatabaseError);
    else
      EXPECT_NO_THROW(insertOrphan());
  }
}

TEST_F(DatabasePoolTest, CloseWaitsForARunningReadThenRefusesEveryAccess) {
  auto pool = open();
  pool->write([](Connection& db) { db.execute("INSERT INTO t (v) VALUES (1)"); });
  std::promise<void> reading, release;
  auto reader = std::async(std::launch::async, [&] {
    return pool->read([&](Connection& db) {
      reading.set_value();
      release.get_future().wait();
      return count(db);
    });
  });
  // Makes sure the read is under way before close() is called.
  reading.get_future().wait();
  // Closing runs on its own thread because the read it waits for cannot end until this thread sets
  // the release.
  auto closing = std::async(std::launch::async, [&] { pool->close(); });
  release.set_value();
  EXPECT_EQ(reader.get(), 1);
  closing.get();
  // The second round shows that closing twice is allowed and that the pool goes on refusing access
  // afterwards.
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(pool->read([](Connection& db) { return count(db); }), DatabaseError);
    EXPECT_THROW(pool->write([](Connection& db) { db.execute("INSERT INTO t (v) VALUES (2)"); }), DatabaseError);
    pool->close();
  }
  pool.reset();
  Connection plain(path());
  // Only the row written before the close is there; the refused writes added nothing.
  EXPECT_EQ(count(plain), 1);
}

}  // namespace
}  // namespace ls
