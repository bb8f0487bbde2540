/*
 * Checks, against a fresh in-memory table for each test, that a transaction left without a commit
 * is undone, that a second one on the same connection is refused, and that a savepoint undoes just
 * its own inserts.
 */
#include <gtest/gtest.h>

#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "core/db/transaction.h"

namespace ls {
namespace {

class TransactionTest : public testing::Test {
 protected:
  void SetUp() override { db.execute("CREATE TABLE t (v INTEGER)"); }
  // A query that yields no value gives -1, which COUNT(*) cannot return, so it is not mistaken for
  // an empty table.
  int count() { return db.fetchScalar<int>("SELECT COUNT(*) FROM t").value_or(-1); }
  Connection db{":memory:"};
};

TEST_F(TransactionTest, CommitKeepsAndDestructionRollsBack) {
  {
    Transaction transaction(db);
    db.execute("INSERT INTO t VALUES (1)");
    transaction.commit();
  }
  EXPECT_EQ(count(), 1);
  try {
    Transaction transaction(db);
    db.execute("INSERT INTO t VALUES (2)");
    throw std::runtime_error("abandon");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(count(), 1);
  EXPECT_FALSE(db.isInsideTransaction());
}

TEST_F(TransactionTest, TransactionsDoNotNest) {
  Transaction outer(db);
  EXPECT_THROW(Transaction inner(db), DatabaseError);
  EXPECT_TRUE(outer.isActive());
}

TEST_F(TransactionTest, SavepointsUndoOnlyTheirPart) {
  Transaction transaction(db);
  db.execute("INSERT INTO t VALUES (1)");
  {
    Savepoint kept(db);
    db.execute("INSERT INTO t VALUES (2)");
    {
      // Leaves scope unreleased, so row 3 is undone while row 2, inserted before it, stays.
      Savepoint dropped(db);
      db.execute("INSERT INTO t VALUES (3)");
    }
    kept.release();
  }
  transaction.commit();
  EXPECT_EQ(db.fetchColumn<int>("SELECT v FROM t ORDER BY v"), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace ls
