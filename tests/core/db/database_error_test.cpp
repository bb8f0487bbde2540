// Failures come out as DatabaseError with SQLite's extended code, its message and the SQL.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "core/db/database_pool.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// The seed gives each insert in the test something to collide with: parent 1, and child 1 holding
// the name 'taken' and kind 'a'.
class ConstraintTest : public testing::Test {
 protected:
  void SetUp() override {
    // SQLite's usual default leaves foreign keys unenforced on a new connection, and an insert
    // naming parent 99 would then succeed.
    db.execute("PRAGMA foreign_keys = ON");
    db.executeScript(
        "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
        "CREATE TABLE child (id INTEGER PRIMARY KEY,"
        "  parent_id INTEGER REFERENCES parent (id),"
        "  name TEXT NOT NULL UNIQUE,"
        "  kind TEXT CHECK (kind IN ('a', 'b')));"
        "INSERT INTO parent VALUES (1);"
        "INSERT INTO child VALUES (1, 1, 'taken', 'a');");
  }
  Connection db{":memory:"};
};

TEST_F(ConstraintTest, EachViolationCarriesItsExtendedCode) {
  const char* insert = "INSERT INTO child (id, parent_id, name, kind) VALUES (?, ?, ?, ?)";
  // Each row starts from the valid insert (2, 1, "new", "a") and spoils one value, so only one
  // constraint can be the one reported.
  const struct {
    const char* label;
    StatementArguments arguments;
    int extendedCode;
  } cases[] = {
      {"unique", {2, 1, "taken", "a"}, SQLITE_CONSTRAINT_UNIQUE},
      {"not null", {2, 1, nullptr, "a"}, SQLITE_CONSTRAINT_NOTNULL},
      {"check", {2, 1, "new", "z"}, SQLITE_CONSTRAINT_CHECK},
      {"foreign key", {2, 99, "new", "a"}, SQLITE_CONSTRAINT_FOREIGNKEY},
      {"primary key", {1, 1, "new", "a"}, SQLITE_CONSTRAINT_PRIMARYKEY},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.label);
    try {
      db.execute(insert, item.arguments);
      ADD_FAILURE() << "inserted";
    } catch (const DatabaseError& error) {
      // The result code is the low byte of the extended one: SQLITE_CONSTRAINT_UNIQUE is 2067,
      // which is 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT.
      EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT);
      EXPECT_EQ(error.extendedResultCode(), item.extendedCode);
      EXPECT_TRUE(error.isConstraintViolation());
      EXPECT_EQ(error.sql(), insert);
      EXPECT_NE(error.message().find("constraint failed"), std::string::npos) << error.message();
      // rfind with start position 0 can match only at the beginning, which makes this a prefix
      // test.
      EXPECT_EQ(std::string(error.what()).rfind("SQLite error 19: ", 0), 0u) << error.what();
    }
  }
  // The failed statement can run again at once.
  db.execute(insert, {2, 1, "new", "b"});
  // The seeded row and the one just inserted; the five refused inserts left nothing.
  EXPECT_EQ(db.fetchScalar<int>("SELECT COUNT(*) FROM child"), 2);
}

TEST(DatabaseErrorTest, SyntaxErrorsNameTheStatement) {
  Connection db(":memory:");
  try {
    db.execute("SELEC 1");
    ADD_FAILURE();
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.resultCode(), SQLITE_ERROR);
    EXPECT_FALSE(error.isConstraintViolation());
    EXPECT_EQ(error.sql(), "SELEC 1");
  }
}

TEST(DatabaseErrorTest, ArgumentValuesStayOutOfTheMessage) {
  Connection db(":memory:");
  db.executeScript("CREATE TABLE t (v TEXT UNIQUE); INSERT INTO t VALUES ('secret-value');");
  try {
    db.execute("INSERT INTO t VALUES (?)", {"secret-value"});
    ADD_FAILURE();
  } catch (const DatabaseError& error) {
    EXPECT_EQ(std::string(error.what()).find("secret-value"), std::string::npos);
  }
}

TEST(DatabaseErrorTest, OpeningFailuresAreTyped) {
  test::TempDir dir;
  {
    // The temporary stream is flushed and closed at the end of this statement, so the pool finds
    // all 4096 bytes. They fill a whole header, but not one SQLite recognises.
    std::ofstream(dir / "garbage.sqlite") << std::string(4096, 'x');
    try {
      DatabasePool pool((dir / "garbage.sqlite").string());
      ADD_FAILURE() << "opened";
    } catch (const DatabaseError& error) {
      EXPECT_EQ(error.resultCode(), SQLITE_NOTADB) << error.what();
    }
  }
  try {
    // SQLite creates a missing database file but not its parent directory, and "missing" is never
    // made.
    DatabasePool pool((dir / "missing" / "db.sqlite").string());
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.resultCode(), SQLITE_CANTOPEN) << error.what();
  }
}

}  // namespace
}  // namespace ls
