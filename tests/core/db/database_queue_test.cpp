/*
 * DatabaseQueue gives the same read and write calls as the pool, tried here on in-memory
 * databases. A table made by one write is seen by later reads on the same queue, but not by a
 * second queue. Reads refuse changes, and one access inside another is an error.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/db/database_error.h"
#include "core/db/database_queue.h"

namespace ls {
namespace {

TEST(DatabaseQueueTest, InMemoryDatabasesAreIndependent) {
  DatabaseQueue first, second;
  first.write([](Connection& db) { db.execute("CREATE TABLE t (v)"); });
  first.write([](Connection& db) { db.execute("INSERT INTO t VALUES (1)"); });
  EXPECT_EQ(first.read([](Connection& db) { return db.fetchScalar<int>("SELECT v FROM t"); }), 1);
  // The second queue has no table t, so the query fails instead of returning no rows.
  EXPECT_THROW(second.read([](Connection& db) { db.fetchAll("SELECT v FROM t"); }), DatabaseError);
  EXPECT_EQ(first.read([](Connection& db) {
    return db.fetchScalar<std::string>("PRAGMA journal_mode");
  }),
            "memory");
}

TEST(DatabaseQueueTest, ReadsAreReadOnlyAndWritesStillWorkAfterThem) {
  DatabaseQueue queue;
  queue.write([](Connection& db) { db.execute("CREATE TABLE t (v)"); });
  try {
    queue.read([](Connection& db) { db.execute("INSERT INTO t VALUES (1)"); });
    ADD_FAILURE();
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.resultCode(), SQLITE_READONLY);
  }
  // The read-only state must end with the read, even one that threw.
  queue.write([](Connection& db) { db.execute("INSERT INTO t VALUES (2)"); });
  EXPECT_EQ(queue.read([](Connection& db) { return db.fetchScalar<int>("SELECT v FROM t"); }), 2);
}

TEST(DatabaseQueueTest, RunsTheHookAndRefusesNestedAccess) {
  int prepared = 0;
  DatabaseConfiguration config;
  config.prepareDatabase = [&](Connection&) { ++prepared; };
  DatabaseQueue queue(":memory:", config);
  EXPECT_EQ(prepared, 1);
  EXPECT_THROW(queue.write([&](Connection&) { queue.read([](Connection&) {}); }), DatabaseError);
  // The configuration leaves foreign keys at their default, which is on.
  EXPECT_EQ(queue.read([](Connection& db) { return db.fetchScalar<int>("PRAGMA foreign_keys"); }),
            1);
}

}  // namespace
}  // namespace ls
