/*
 * These tests run DatabaseMigrator against a real database file and check what it leaves behind.
 * Migrations are registered under unique names, and migrate() applies the ones not yet recorded in
 * the database, in order of registration. The record lives in a table of the database itself, so a
 * second migrator built from the same names picks up where the first stopped. The fixture owns the
 * file, the pool and a count of runs per name, which tells a migration that was skipped from one
 * that ran again.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <stdexcept>

#include "core/db/database_error.h"
#include "core/db/database_migrator.h"
#include "core/db/database_pool.h"
#include "core/log/log.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// Members are destroyed in reverse order, so the pool closes its file before the temporary
// directory goes.
class DatabaseMigratorTest : public testing::Test {
 protected:
  // A migrator whose migrations count their runs.
  DatabaseMigrator migrator(const std::vector<std::string>& names) {
    // The registered lambdas hold this and a copy of each name, so the migrator may outlive the
    // names passed in but not the fixture.
    DatabaseMigrator result;
    for (const auto& name : names)
      result.registerMigration(name, [this, name](Connection& db) {
        // The count lives outside the database, so a rollback would not undo it: it counts
        // attempts, not commits.
        ++runs[name];
        db.execute("CREATE TABLE " + quoteIdentifier(name) + " (id INTEGER PRIMARY KEY)");
      });
    return result;
  }
  // The scalar comes back as an optional, and an empty one compares unequal to 1, so it reads as
  // "no such table".
  bool hasTable(const std::string& name) {
    return pool.read([&](Connection& db) {
      return db.fetchScalar<int>("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {name});
    }) == 1;
  }
  std::vector<std::string> recorded() {
    return pool.read([](Connection& db) { return DatabaseMigrator::appliedIdentifiers(db); });
  }

  test::TempDir dir;
  DatabasePool pool{(dir / "migrations.sqlite").string()};
  std::map<std::string, int> runs;
};

TEST_F(DatabaseMigratorTest, AppliesInOrderAndRecordsEachName) {
  auto m = migrator({"v1", "v2", "v3"});
  EXPECT_FALSE(m.hasCompletedMigrations(pool));
  m.migrate(pool);
  EXPECT_TRUE(m.hasCompletedMigrations(pool));
  EXPECT_EQ(m.appliedMigrations(pool), (std::vector<std::string>{"v1", "v2", "v3"}));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"v1", "v2", "v3"}));
  EXPECT_TRUE(hasTable("v3"));
  EXPECT_TRUE(hasTable(DatabaseMigrator::kTableName));
}

TEST_F(DatabaseMigratorTest, RecordedMigrationsAreSkipped) {
  migrator({"v1", "v2"}).migrate(pool);
  // A new migrator has no memory of the first, so only the recorded names can stop v1 and v2 here.
  // A second run would also fail on its CREATE TABLE.
  migrator({"v1", "v2"}).migrate(pool);
  migrator({"v1", "v2", "v3"}).migrate(pool);
  EXPECT_EQ(runs, (std::map<std::string, int>{{"v1", 1}, {"v2", 1}, {"v3", 1}}));
}

TEST_F(DatabaseMigratorTest, MigratesUpToANamedMigration) {
  auto m = migrator({"v1", "v2", "v3"});
  // The named migration is included: v1 and v2 run, v3 stays pending for the next full run.
  m.migrate(pool, "v2");
  EXPECT_EQ(m.appliedMigrations(pool), (std::vector<std::string>{"v1", "v2"}));
  EXPECT_FALSE(hasTable("v3"));
  m.migrate(pool);
  EXPECT_TRUE(m.hasCompletedMigrations(pool));
  // An unregistered target is an error even when nothing is left to apply.
  EXPECT_THROW(m.migrate(pool, "v9"), DatabaseError);
}

TEST_F(DatabaseMigratorTest, AFailingMigrationIsRolledBackAndNotRecorded) {
  auto m = migrator({"v1"});
  bool fail = true;
  // The table is created before the throw so that the rollback has something to undo. The flag is
  // captured by reference, which lets the same migrator succeed later.
  m.registerMigration("v2", [&](Connection& db) {
    db.execute("CREATE TABLE half_done (x)");
    if (fail) throw std::runtime_error("disk full");
  });
  m.registerMigration("v3", [&](Connection&) { ++runs["v3"]; });
  EXPECT_THROW(m.migrate(pool), std::runtime_error);
  // v1 stays, because a later failure does not undo the migrations that finished before it.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"v1"}));
  EXPECT_FALSE(hasTable("half_done"));
  // The run stops at the first failure. count() is used because runs["v3"] would add the key it is
  // looking for.
  EXPECT_EQ(runs.count("v3"), 0u);

  fail = false;  // the next opening tries it again
  m.migrate(pool);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"v1", "v2", "v3"}));
  EXPECT_TRUE(hasTable("half_done"));
}

TEST_F(DatabaseMigratorTest, RunsWithForeignKeysOffAndChecksThemBeforeCommit) {
  DatabaseMigrator m;
  m.registerMigration("tables", [](Connection& db) {
    db.executeScript(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES parent (id));"
        "INSERT INTO parent VALUES (1);"
        "INSERT INTO child VALUES (1, 1);");
  });
  std::optional<int> enforcementDuringMigration;
  // Dropping the parent row mid-way is fine as long as the end state is consistent.
  m.registerMigration("consistent", [&](Connection& db) {
    enforcementDuringMigration = db.fetchScalar<int>("PRAGMA foreign_keys");
    // Child 1 still refers to this row, so with enforcement on the DELETE would fail at once.
    db.execute("DELETE FROM parent");
    db.execute("INSERT INTO parent VALUES (1)");
  });
  // No parent 42 exists. The insert itself passes while enforcement is off, and the check after
  // the body reports it under the migration's name.
  m.registerMigration("orphaning", [](Connection& db) {
    db.execute("INSERT INTO child VALUES (2, 42)");
  });
  try {
    m.migrate(pool);
    ADD_FAILURE() << "migrated";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.extendedResultCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_NE(error.message().find("orphaning"), std::string::npos) << error.what();
  }
  // An unset optional is not equal to 0, so this also shows that the second migration ran.
  EXPECT_EQ(enforcementDuringMigration, 0);
  // The two earlier migrations stay, while the orphan row is undone with its migration, leaving
  // one child.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"tables", "consistent"}));
  EXPECT_EQ(pool.read([](Connection& db) { return db.fetchScalar<int>("SELECT COUNT(*) FROM child"); }),
            1);
  // Enforcement is back on for the writer.
  EXPECT_THROW(pool.write([](Connection& db) { db.execute("INSERT INTO child VALUES (3, 42)"); }),
               DatabaseError);
}

// Going back to an older build: what the newer one recorded stays, and the library opens.
TEST_F(DatabaseMigratorTest, NamesItDoesNotKnowAreLoggedAndLeftAlone) {
  migrator({"v1", "v2", "v3"}).migrate(pool);
  // A row in v3's table shows later that the older migrator did not touch its contents.
  pool.write([](Connection& db) { db.execute("INSERT INTO v3 (id) VALUES (7)"); });
  std::vector<std::string> lines;
  // The sink refers to the local vector, so the previous sink has to be put back before the test
  // ends.
  const LogSink previous = setLogSink([&lines](const LogRecord& record) {
    if (record.category == "database") lines.push_back(record.message);
  });
  // This build lacks v3 and adds v4, so a name it does not know lies ahead of one it still has to
  // apply.
  auto older = migrator({"v1", "v2", "v4"});
  EXPECT_NO_THROW(older.migrate(pool));
  EXPECT_NO_THROW(older.migrate(pool));
  setLogSink(previous);

  // Completion is judged by the migrator's own names; the extra v3 does not count against it.
  EXPECT_TRUE(older.hasCompletedMigrations(pool));
  EXPECT_EQ(runs["v4"], 1);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"v1", "v2", "v3", "v4"}));
  EXPECT_EQ(pool.read([](Connection& db) { return db.fetchScalar<int>("SELECT id FROM v3"); }), 7);
  // Once per run, naming what it does not know.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"v3\""), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("v4"), std::string::npos) << lines[0];
}

TEST_F(DatabaseMigratorTest, RegistrationIsChecked) {
  DatabaseMigrator m;
  m.registerMigration("v1", [](Connection&) {});
  EXPECT_THROW(m.registerMigration("v1", [](Connection&) {}), DatabaseError);
  EXPECT_THROW(m.registerMigration("", [](Connection&) {}), DatabaseError);
  EXPECT_THROW(m.registerMigration("v2", nullptr), DatabaseError);
  // The three refused registrations left the list as it was.
  EXPECT_EQ(m.migrations(), (std::vector<std::string>{"v1"}));
}

}  // namespace
}  // namespace ls
