// Binding every kind of value by position and by name, and reading it back by index and by
// column name through Statement and Row.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "core/db/connection.h"
#include "core/db/database_error.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// A value to bind, with the name SQLite's typeof() should report for it.
struct ValueCase {
  const char* label;
  DatabaseValue value;
  const char* sqlType;
};

// Strings and blobs that contain a NUL byte are built with an explicit length; a plain literal
// would be cut off at the NUL. Empty text and an empty blob must stay distinct from NULL, while a
// null char pointer and an empty optional must become NULL.
const ValueCase kValueCases[] = {
    {"null", nullptr, "null"},
    {"nullopt", std::nullopt, "null"},
    {"negative integer", std::int64_t{-42}, "integer"},
    {"largest integer", std::numeric_limits<std::int64_t>::max(), "integer"},
    {"int", 7, "integer"},
    {"bool", true, "integer"},
    {"real", 2.5, "real"},
    {"text", "héllo 世界", "text"},
    {"empty text", "", "text"},
    {"text with a NUL byte", std::string("a\0b", 3), "text"},
    {"string_view", std::string_view("view"), "text"},
    {"null char pointer", static_cast<const char*>(nullptr), "null"},
    {"blob", Blob{std::string("\0\x01\xff", 3)}, "blob"},
    {"empty blob", Blob{}, "blob"},
    {"empty optional", std::optional<int>{}, "null"},
    {"filled optional", std::optional<std::string>("x"), "text"},
};

// One way of writing a parameter in SQL, with a function that wraps a value in matching arguments.
struct BindingStyle {
  const char* label;
  const char* sql;
  std::function<StatementArguments(const DatabaseValue&)> arguments;
};

// Each query uses its parameter twice but takes one argument: the bare ? is number 1, so ?1 means
// the same one, and a repeated name is a single parameter. Names are given both with and without
// their prefix.
const BindingStyle kBindingStyles[] = {
    {"positional", "SELECT ? AS v, typeof(?1) AS t",
     [](const DatabaseValue& v) { return StatementArguments{v}; }},
    {"colon, bare name", "SELECT :v AS v, typeof(:v) AS t",
     [](const DatabaseValue& v) { return StatementArguments{{"v", v}}; }},
    {"colon, prefixed name", "SELECT :v AS v, typeof(:v) AS t",
     [](const DatabaseValue& v) { return StatementArguments{{":v", v}}; }},
    {"at sign", "SELECT @v AS v, typeof(@v) AS t",
     [](const DatabaseValue& v) { return StatementArguments{{"v", v}}; }},
    {"dollar", "SELECT $v AS v, typeof($v) AS t",
     [](const DatabaseValue& v) { return StatementArguments{{"$v", v}}; }},
};

TEST(StatementTest, BindsEveryValueByPositionAndName) {
  Connection db(":memory:");
  for (const auto& style : kBindingStyles) {
    for (const auto& item : kValueCases) {
      SCOPED_TRACE(std::string(style.label) + " / " + item.label);
      auto row = db.fetchOne(style.sql, style.arguments(item.value));
      ASSERT_TRUE(row);
      // The value must come back equal to the one bound, whether it is read by name or by index.
      EXPECT_EQ(row->value("v"), item.value);
      EXPECT_EQ(row->value(0), item.value);
      // typeof() shows how SQLite stored the value, which the comparison above cannot tell by
      // itself.
      EXPECT_EQ(row->get<std::string>("t"), item.sqlType);
    }
  }
}

TEST(StatementTest, BindsOnAStatementByIndexAndName) {
  Connection db(":memory:");
  // SQLite numbers the parameters from left to right: ?1 is 1, :b is 2 and @c is 3.
  Statement statement(db, "SELECT ?1 + :b AS sum, @c AS c");
  statement.bind(1, 40);
  // A name may be given bare, as here, or with its prefix, as in the next call.
  statement.bind("b", 2);
  statement.bind("@c", "x");
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.get<int>("sum"), 42);
  // Columns count from 0 while parameters count from 1, so index 1 is column c.
  EXPECT_EQ(statement.get<std::string>(1), "x");
  EXPECT_FALSE(statement.step());
  EXPECT_THROW(statement.bind(3, 1), DatabaseError);
  EXPECT_THROW(statement.bind("missing", 1), DatabaseError);
}

class TypedColumnsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The integer does not fit in 32 bits, the blob starts with a NUL byte, and n is NULL.
    db.executeScript(
        "CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT);"
        "INSERT INTO t VALUES (9000000000, 1.25, 'text', x'00ff', NULL);");
  }
  Connection db{":memory:"};
};

TEST_F(TypedColumnsTest, ReadsTypedValuesByIndexAndName) {
  Statement statement(db, "SELECT i, r, s, b, n FROM t");
  ASSERT_TRUE(statement.step());
  EXPECT_EQ(statement.get<std::int64_t>("i"), 9000000000);
  EXPECT_EQ(statement.get<std::int64_t>(0), 9000000000);
  EXPECT_DOUBLE_EQ(statement.get<double>("r"), 1.25);
  EXPECT_EQ(statement.get<std::string>("s"), "text");
  // The explicit length of 2 is needed because the bytes begin with a NUL.
  EXPECT_EQ(statement.get<Blob>("b"), Blob{std::string("\0\xff", 2)});
  EXPECT_TRUE(statement.isNull("n"));
  // An optional turns NULL into nullopt; a filled column read the same way gives its value.
  EXPECT_EQ(statement.get<std::optional<std::string>>("n"), std::nullopt);
  EXPECT_EQ(statement.get<std::optional<std::int64_t>>("i"), 9000000000);
  EXPECT_EQ(statement.bytesView(2), "text");
  EXPECT_EQ(statement.columnType(1), DatabaseValue::Type::Real);

  const Row row = statement.row();
  EXPECT_EQ(row.get<std::int64_t>("I"), 9000000000);  // names match case-insensitively
  EXPECT_EQ(row.get<std::string>(2), "text");
  EXPECT_EQ(row.get<std::optional<double>>("n"), std::nullopt);
  EXPECT_EQ(row.columnNames(), (std::vector<std::string>{"i", "r", "s", "b", "n"}));
}

TEST_F(TypedColumnsTest, RowsOutliveTheirStatement) {
  // The rows must own their values: the table is emptied below before they are read.
  auto rows = db.fetchAll("SELECT s, n FROM t");
  ASSERT_EQ(rows.size(), 1u);
  db.execute("DELETE FROM t");
  EXPECT_EQ(rows[0].get<std::string>("s"), "text");
  EXPECT_TRUE(rows[0].isNull("n"));
}

TEST(StatementTest, TheLeftmostOfTwoEqualNamesWins) {
  Connection db(":memory:");
  // The two names are equal because case is ignored. Asking for "A" gives the first column even
  // though the second is spelled exactly so, and the second can be reached only by its index.
  auto row = db.fetchOne("SELECT 1 AS a, 2 AS A");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->get<int>("A"), 1);
  EXPECT_EQ(row->get<int>(1), 2);
}

// An SQL literal and a check on the row it gives, so the stored type is the one SQLite itself
// assigns.
struct ConversionCase {
  const char* label;
  const char* expression;
  std::function<void(const Row&)> check;
};

// Passes only if the read throws and the error is SQLITE_MISMATCH; a read that quietly returns a
// value fails the test.
void expectMismatch(const std::function<void()>& read) {
  try {
    read();
    ADD_FAILURE() << "no error";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.resultCode(), SQLITE_MISMATCH) << error.what();
  }
}

TEST(StatementTest, ConvertsOnlyWhereNothingIsLost) {
  // A real becomes an integer only if it is whole and in range: 3.0 gives 3, but 3.5 would lose
  // its fraction and 1e19 exceeds the 64-bit limit of about 9.22e18. Text is not parsed as a
  // number, and 5000000000 is too big for a 32-bit int. Text can be read as a blob, but a blob
  // cannot be read as text. NULL needs an optional or a DatabaseValue to hold it.
  const ConversionCase cases[] = {
      {"whole real as integer", "3.0", [](const Row& r) { EXPECT_EQ(r.get<std::int64_t>(0), 3); }},
      {"fractional real as integer", "3.5",
       [](const Row& r) { expectMismatch([&] { r.get<std::int64_t>(0); }); }},
      {"huge real as integer", "1e19",
       [](const Row& r) { expectMismatch([&] { r.get<std::int64_t>(0); }); }},
      {"text as integer", "'12'",
       [](const Row& r) { expectMismatch([&] { r.get<std::int64_t>(0); }); }},
      {"integer as real", "2", [](const Row& r) { EXPECT_DOUBLE_EQ(r.get<double>(0), 2.0); }},
      {"integer as text", "2", [](const Row& r) { expectMismatch([&] { r.get<std::string>(0); }); }},
      {"blob as text", "x'41'", [](const Row& r) { expectMismatch([&] { r.get<std::string>(0); }); }},
      {"text as blob", "'ab'", [](const Row& r) { EXPECT_EQ(r.get<Blob>(0).bytes, "ab"); }},
      {"integer too big for int", "5000000000",
       [](const Row& r) { expectMismatch([&] { r.get<int>(0); }); }},
      {"non-zero integer as bool", "2", [](const Row& r) { EXPECT_TRUE(r.get<bool>(0)); }},
      {"zero as bool", "0", [](const Row& r) { EXPECT_FALSE(r.get<bool>(0)); }},
      {"text as bool", "'yes'", [](const Row& r) { expectMismatch([&] { r.get<bool>(0); }); }},
      {"NULL as integer", "NULL",
       [](const Row& r) { expectMismatch([&] { r.get<std::int64_t>(0); }); }},
      {"NULL as text", "NULL", [](const Row& r) { expectMismatch([&] { r.get<std::string>(0); }); }},
      {"NULL as optional", "NULL",
       [](const Row& r) { EXPECT_EQ(r.get<std::optional<std::string>>(0), std::nullopt); }},
      {"NULL as value", "NULL", [](const Row& r) { EXPECT_TRUE(r.get<DatabaseValue>(0).isNull()); }},
  };
  Connection db(":memory:");
  for (const auto& item : cases) {
    SCOPED_TRACE(item.label);
    // The expression is placed in the SQL text instead of being bound, so no conversion happens on
    // the way in.
    auto row = db.fetchOne(std::string("SELECT ") + item.expression + " AS v");
    ASSERT_TRUE(row);
    item.check(*row);
  }
}

TEST(StatementTest, AnUnknownColumnNameIsAnError) {
  Connection db(":memory:");
  auto row = db.fetchOne("SELECT 1 AS present");
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->hasColumn("absent"));
  // Even an optional does not turn a missing column into nullopt, so a misspelt name cannot pass
  // for NULL.
  EXPECT_THROW(row->get<std::optional<int>>("absent"), DatabaseError);
  Statement statement(db, "SELECT 1 AS present");
  ASSERT_TRUE(statement.step());
  EXPECT_THROW(statement.get<std::optional<int>>("absent"), DatabaseError);
  // The query has one column, so index 1 is past the end.
  EXPECT_THROW(statement.get<int>(1), DatabaseError);
}

TEST(StatementTest, ReadingWithoutACurrentRowIsAnError) {
  Connection db(":memory:");
  // WHERE 0 lets no row through, so the statement goes from not started to finished without a
  // current row.
  Statement statement(db, "SELECT 1 AS v WHERE 0");
  // This read comes before the first step; the one below comes after the last. Both are errors.
  EXPECT_THROW(statement.get<int>(0), DatabaseError);
  EXPECT_FALSE(statement.step());
  EXPECT_THROW(statement.get<int>("v"), DatabaseError);
}

TEST(StatementTest, AnUnsignedValueBeyondTheIntegerRangeIsRefused) {
  try {
    // SQLite integers are signed 64-bit. The largest unsigned value, 2^64 - 1, is about twice
    // their limit and would turn negative if it were simply cast.
    DatabaseValue value(std::numeric_limits<std::uint64_t>::max());
    ADD_FAILURE() << "accepted";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(error.resultCode(), SQLITE_MISMATCH);
  }
  // An unsigned value that fits equals the same signed one.
  EXPECT_EQ(DatabaseValue(std::uint64_t{5}), DatabaseValue(std::int64_t{5}));
}

// A query with arguments, and whether they fill its parameters exactly.
struct ArgumentsCase {
  const char* label;
  const char* sql;
  StatementArguments arguments;
  bool valid;
};

TEST(StatementTest, ArgumentsMustMatchTheParameters) {
  // Each parameter must be filled once and each argument must be used. Positional values fill the
  // slots from the first on, and names fill the rest, so "SELECT ?, :b" takes 1 and then b. A
  // repeated :a is one slot. In "SELECT :a" a positional value already fills the slot, so naming a
  // as well is refused, as is giving both "a" and ":a".
  const ArgumentsCase cases[] = {
      {"exact positional", "SELECT ?, ?", {1, 2}, true},
      {"no parameters, no arguments", "SELECT 1", {}, true},
      {"too many positional", "SELECT ?", {1, 2}, false},
      {"missing positional", "SELECT ?, ?", {1}, false},
      {"arguments for no parameter", "SELECT 1", {1}, false},
      {"exact named", "SELECT :a, :b", {{"a", 1}, {"b", 2}}, true},
      {"repeated name binds once", "SELECT :a, :a", {{"a", 1}}, true},
      {"missing named", "SELECT :a, :b", {{"a", 1}}, false},
      {"unknown name", "SELECT :a", {{"a", 1}, {"z", 2}}, false},
      {"named twice", "SELECT :a", {{"a", 1}, {":a", 2}}, false},
      {"positional then named", "SELECT ?, :b", StatementArguments{1}.set("b", 2), true},
      {"positional filling a named slot twice", "SELECT :a", StatementArguments{1}.set("a", 2),
       false},
  };
  Connection db(":memory:");
  for (const auto& item : cases) {
    SCOPED_TRACE(item.label);
    if (item.valid) {
      EXPECT_NO_THROW(db.fetchAll(item.sql, item.arguments));
    } else {
      try {
        db.fetchAll(item.sql, item.arguments);
        ADD_FAILURE() << "accepted";
      } catch (const DatabaseError& error) {
        // A wrong set of arguments is reported as misuse, along with the statement it was meant
        // for.
        EXPECT_EQ(error.resultCode(), SQLITE_MISUSE) << error.what();
        EXPECT_EQ(error.sql(), item.sql);
      }
    }
  }
}

TEST(StatementTest, ExecuteTakesOneStatementAndScriptsTakeMany) {
  Connection db(":memory:");
  EXPECT_THROW(db.execute("CREATE TABLE a (x); CREATE TABLE b (x)"), DatabaseError);
  // The first CREATE TABLE did not run either: the text is refused as a whole, not after its first
  // statement.
  EXPECT_EQ(db.fetchScalar<std::int64_t>("SELECT COUNT(*) FROM sqlite_master"), 0);
  // Text holding only a comment has no statement to run and is an error, while a comment after a
  // statement, as on the next line, is accepted.
  EXPECT_THROW(db.execute("  -- nothing\n"), DatabaseError);
  db.execute("CREATE TABLE a (x); -- trailing comment");
  db.executeScript("CREATE TABLE b (x); INSERT INTO b VALUES (1); INSERT INTO b VALUES (2);");
  EXPECT_EQ(db.fetchScalar<int>("SELECT SUM(x) FROM b"), 3);
}

TEST(StatementTest, FetchHelpers) {
  Connection db(":memory:");
  db.executeScript("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);");
  db.execute("INSERT INTO t (name) VALUES (?)", {"a"});
  EXPECT_EQ(db.lastInsertedRowID(), 1);
  db.execute("INSERT INTO t (name) VALUES (?)", {nullptr});
  // Without a WHERE clause both rows change, the NULL name included, so the count is 2 and row 2
  // reads "z" below.
  db.execute("UPDATE t SET name = 'z'");
  EXPECT_EQ(db.changesCount(), 2);

  EXPECT_EQ(db.fetchAll("SELECT id FROM t ORDER BY id").size(), 2u);
  EXPECT_EQ(db.fetchColumn<std::int64_t>("SELECT id FROM t ORDER BY id"),
            (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(db.fetchOne("SELECT id FROM t WHERE id = ?", {99}), std::nullopt);
  // No row and a row holding NULL, as in the next check, both give nullopt, so a caller of
  // fetchScalar cannot tell them apart.
  EXPECT_EQ(db.fetchScalar<std::int64_t>("SELECT id FROM t WHERE id = ?", {99}), std::nullopt);
  EXPECT_EQ(db.fetchScalar<std::int64_t>("SELECT NULL"), std::nullopt);
  EXPECT_EQ(db.fetchScalar<std::string>("SELECT name FROM t WHERE id = :id", {{"id", 2}}), "z");
}

TEST(StatementTest, TheSameQueryCanRunInsideItsOwnLoop) {
  Connection db(":memory:");
  db.executeScript("CREATE TABLE t (x); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2);");
  const char* sql = "SELECT x FROM t WHERE x >= ? ORDER BY x";
  // The outer statement is still in use when the loop runs the same text again. If the inner fetch
  // were given the same statement, it would reset the outer one's position and replace its
  // argument.
  auto outer = db.cachedStatement(sql);
  outer->setArguments({1});
  std::vector<std::size_t> innerCounts;
  while (outer->step()) innerCounts.push_back(db.fetchAll(sql, {outer->get<int>(0)}).size());
  // For x = 1 the inner query finds 1 and 2, for x = 2 only 2. The outer loop still makes exactly
  // two rounds.
  EXPECT_EQ(innerCounts, (std::vector<std::size_t>{2, 1}));
}

TEST(StatementTest, CachedQueriesSeeColumnsAddedSinceTheirLastRun) {
  Connection db(":memory:");
  db.executeScript("CREATE TABLE t (a); INSERT INTO t VALUES (1);");
  const char* sql = "SELECT * FROM t";
  // This first run puts the query in use with one column, before the table changes.
  EXPECT_FALSE(db.fetchOne(sql)->hasColumn("b"));
  // SQLite prepares a statement again when the schema has changed, and SELECT * then gives one
  // more column. Column names remembered from the earlier run would no longer fit.
  db.execute("ALTER TABLE t ADD COLUMN b TEXT NOT NULL DEFAULT 'new'");
  EXPECT_EQ(db.fetchOne(sql)->get<std::string>("b"), "new");
  // Checked through a Statement as well, since the calls above read from a Row.
  auto statement = db.cachedStatement(sql);
  ASSERT_TRUE(statement->step());
  EXPECT_EQ(statement->get<std::string>("b"), "new");
}

TEST(QuoteIdentifierTest, QuotesAndEscapes) {
  // The name is wrapped in double quotes and each quote inside it is doubled, so say "hi" becomes
  // "say ""hi""". The last name would end the identifier and start a new statement if its quote
  // were left single.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "\"plain\""},
      {"with space", "\"with space\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"x\"; DROP TABLE t; --", "\"x\"\"; DROP TABLE t; --\""},
  };
  Connection db(":memory:");
  for (const auto& [name, quoted] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(quoteIdentifier(name), quoted);
    // executeScript would run any further statement a badly quoted name let in, so these names are
    // tried where it would show.
    db.executeScript("CREATE TABLE " + quoteIdentifier(name) + " (v)");
    db.execute("INSERT INTO " + quoteIdentifier(name) + " VALUES (?)", {name});
    // Each table holds its own name, which proves that the three statements reached the same
    // table.
    EXPECT_EQ(db.fetchScalar<std::string>("SELECT v FROM " + quoteIdentifier(name)), name);
  }
  // One table for each name: none was dropped, and no two names led to the same one.
  EXPECT_EQ(db.fetchScalar<int>("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 4);
  EXPECT_THROW(quoteIdentifier(""), DatabaseError);
  // The length of 3 keeps the NUL in the name; without it the string would be just "a", which is
  // valid.
  EXPECT_THROW(quoteIdentifier(std::string("a\0b", 3)), DatabaseError);
}

}  // namespace
}  // namespace ls

namespace ls {
namespace {

// Names that look like URIs ("file:...?mode=memory") still open the plain file of that name.
TEST(ConnectionTest, AFileNameIsNeverReadAsAUri) {
  // SQLite treats a name as a URI only if it begins with "file:", which an absolute path would
  // not. The test therefore moves into the temporary directory and opens a relative name.
  test::TempDir dir;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    // Read as a URI, this name would give an in-memory database and leave no file. The inner scope
    // closes the connection before the working directory changes back.
    Connection db("file:notes.sqlite?mode=memory");
    db.execute("CREATE TABLE t (v)");
  }
  // The working directory belongs to the whole process, so it is restored before the check, which
  // uses the full path.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::exists(dir / "file:notes.sqlite?mode=memory"));
}

}  // namespace
}  // namespace ls
