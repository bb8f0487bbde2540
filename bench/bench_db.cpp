// The database toolkit against the same SQL run directly through the sqlite3 C API, on a WAL
// file with the pool's settings: what the layer costs for a batch insert and a large read. The
// store benchmarks build on these numbers.
#include <benchmark/benchmark.h>

#include "bench/sqlite_support.h"
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db/database_pool.h"

namespace {

using ls::bench::BenchDir;
using ls::bench::RawDatabase;

// The benchmarks' names carry these counts (Insert1000, Read10000), so a change here needs the
// names changed too.
constexpr int kInsertRows = 1000;
constexpr int kReadRows = 10000;

// The inserts leave out id, so SQLite assigns it. As an INTEGER PRIMARY KEY it is the table's own
// key, and kSelect's ORDER BY id walks the table in order without a sort.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY, title TEXT NOT NULL,"
    " body TEXT NOT NULL, score DOUBLE NOT NULL, created_at TEXT NOT NULL, note TEXT)";
// The names after the colons must match the keys given in insertToolkit. Columns and their order
// are those of kInsertPositional, so both sides store the same rows.
const char* const kInsertNamed =
    "INSERT INTO items (title, body, score, created_at, note)"
    " VALUES (:title, :body, :score, :createdAt, :note)";
const char* const kInsertPositional =
    "INSERT INTO items (title, body, score, created_at, note) VALUES (?, ?, ?, ?, ?)";
// The order and the aliases both count: the toolkit reads columns by name, including createdAt,
// while the C API side reads them by position, 0 for id to 5 for note.
const char* const kSelect =
    "SELECT id, title, body, score, created_at AS createdAt, note FROM items ORDER BY id";

struct Item {
  std::int64_t id = 0;
  std::string title;
  std::string body;
  double score = 0;
  std::string createdAt;
  // Empty when the column is NULL, which keeps a missing note apart from an empty one.
  std::optional<std::string> note;
};

// Built on the first call and shared after that, so no row pays for making its 400 characters.
const std::string& body() {
  static const std::string text(400, 'x');
  return text;
}

// SQLite records WAL mode in the database file itself, so once set it also holds for connections
// opened later.
ls::DatabaseConfiguration walConfiguration() {
  ls::DatabaseConfiguration configuration;
  configuration.foreignKeysEnabled = true;
  configuration.prepareDatabase = [](ls::Connection& db) {
    db.execute("PRAGMA journal_mode = WAL");
  };
  return configuration;
}

// The C API side, set up like the pool's writer.
void insertRaw(RawDatabase& db, int rows) {
  // One transaction around the batch means one commit for all rows instead of one per insert.
  // IMMEDIATE takes the write lock here rather than at the first insert.
  db.exec("BEGIN IMMEDIATE");
  sqlite3_stmt* insert = db.prepare(kInsertPositional);
  for (int i = 0; i < rows; ++i) {
    const std::string title = "title " + std::to_string(i);
    // SQLITE_TRANSIENT has SQLite copy the text during the bind, so no binding points at title
    // after the iteration destroys it. Parameters count from 1, unlike result columns, which count
    // from 0.
    sqlite3_bind_text(insert, 1, title.c_str(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, body().c_str(), static_cast<int>(body().size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert, 3, i * 0.5);
    sqlite3_bind_text(insert, 4, "2024-01-02T03:04:05Z", -1, SQLITE_TRANSIENT);
    // Even rows get NULL and odd rows "note", so 1000 rows hold 500 of each. The explicit NULL is
    // needed because a reset keeps the bindings: row 2 would otherwise store the "note" of row 1.
    if (i % 2 == 0)
      sqlite3_bind_null(insert, 5);
    else
      sqlite3_bind_text(insert, 5, "note", -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("insert failed");
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // row depends on this.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  db.exec("COMMIT");
}

// Writes the same values as insertRaw, by the same formulas, inside a single write call. Row 3 is
// "title 3" with score 1.5 and a note; row 4 has score 2.0 and none. A change to one function
// belongs in the other as well.
void insertToolkit(ls::DatabasePool& pool, int rows) {
  pool.write([rows](ls::Connection& db) {
    for (int i = 0; i < rows; ++i) {
      db.execute(kInsertNamed, {{"title", "title " + std::to_string(i)},
                                {"body", body()},
                                {"score", i * 0.5},
                                {"createdAt", "2024-01-02T03:04:05Z"},
                                {"note", i % 2 == 0 ? std::optional<std::string>()
                                                    : std::optional<std::string>("note")}});
    }
  });
}

void BM_DbInsert1000_Toolkit(benchmark::State& state) {
  // Locals are destroyed in reverse order, so the pool goes before the directory object that its
  // file was placed in.
  BenchDir dir;
  ls::DatabasePool pool(dir.file("bench.sqlite"), walConfiguration());
  pool.write([](ls::Connection& db) { db.execute(kSchema); });
  for (auto _ : state) {
    insertToolkit(pool, kInsertRows);
    // The delete stays off the clock. It gives each iteration an empty table, so the timed batch
    // doesn't slow down as rows pile up.
    state.PauseTiming();
    pool.write([](ls::Connection& db) { db.execute("DELETE FROM items"); });
    state.ResumeTiming();
  }
  // Counts rows, not batches, so the reported rate is rows per second and compares directly with
  // the C API run.
  state.SetItemsProcessed(state.iterations() * kInsertRows);
}
BENCHMARK(BM_DbInsert1000_Toolkit)->Unit(benchmark::kMillisecond);

void BM_DbInsert1000_SqliteApi(benchmark::State& state) {
  BenchDir dir;
  RawDatabase db(dir.file("bench.sqlite"));
  db.exec(kSchema);
  for (auto _ : state) {
    insertRaw(db, kInsertRows);
    state.PauseTiming();
    // Runs outside any explicit transaction, so it commits by itself before the clock resumes.
    db.exec("DELETE FROM items");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kInsertRows);
}
BENCHMARK(BM_DbInsert1000_SqliteApi)->Unit(benchmark::kMillisecond);

// Rows fetched and mapped by column name, the way the stores read records.
void BM_DbRead10000_ToolkitRows(benchmark::State& state) {
  BenchDir dir;
  ls::DatabasePool pool(dir.file("bench.sqlite"), walConfiguration());
  pool.write([](ls::Connection& db) { db.execute(kSchema); });
  insertToolkit(pool, kReadRows);
  for (auto _ : state) {
    // The mapping happens inside the callback and only finished Items leave it, so nothing
    // returned refers to the connection.
    auto items = pool.read([](ls::Connection& db) {
      std::vector<Item> result;
      for (const auto& row : db.fetchAll(kSelect)) {
        result.push_back(Item{row.get<std::int64_t>("id"), row.get<std::string>("title"),
                              row.get<std::string>("body"), row.get<double>("score"),
                              row.get<std::string>("createdAt"),
                              row.get<std::optional<std::string>>("note")});
      }
      return result;
    });
    // A short read would look like a fast one, so it is reported as an error. The call doesn't
    // leave the loop body: the lines below still run, and then the loop ends.
    if (items.size() != kReadRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * kReadRows);
}
BENCHMARK(BM_DbRead10000_ToolkitRows)->Unit(benchmark::kMillisecond);

// The same through a statement stepped in place, columns by name, no Row copies.
void BM_DbRead10000_ToolkitStatement(benchmark::State& state) {
  BenchDir dir;
  ls::DatabasePool pool(dir.file("bench.sqlite"), walConfiguration());
  pool.write([](ls::Connection& db) { db.execute(kSchema); });
  insertToolkit(pool, kReadRows);
  for (auto _ : state) {
    auto items = pool.read([](ls::Connection& db) {
      std::vector<Item> result;
      // The handle is local to the callback, so it is gone by the time pool.read returns.
      auto statement = db.cachedStatement(kSelect);
      while (statement->step()) {
        result.push_back(Item{statement->get<std::int64_t>("id"),
                              statement->get<std::string>("title"),
                              statement->get<std::string>("body"), statement->get<double>("score"),
                              statement->get<std::string>("createdAt"),
                              statement->get<std::optional<std::string>>("note")});
      }
      return result;
    });
    if (items.size() != kReadRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * kReadRows);
}
BENCHMARK(BM_DbRead10000_ToolkitStatement)->Unit(benchmark::kMillisecond);

void BM_DbRead10000_SqliteApi(benchmark::State& state) {
  BenchDir dir;
  RawDatabase db(dir.file("bench.sqlite"));
  db.exec(kSchema);
  insertRaw(db, kReadRows);
  // Copies the text, since SQLite's pointer is good only until the next step. The length is asked
  // for after the text, so it is the byte count of that UTF-8 form. The column must not be NULL,
  // because the pointer would then be null.
  const auto text = [](sqlite3_stmt* statement, int column) {
    auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
  };
  for (auto _ : state) {
    std::vector<Item> items;
    // DEFERRED takes no lock yet; the read snapshot begins with the first step of the select.
    db.exec("BEGIN DEFERRED");
    // Prepared anew in each iteration, so compiling the SQL is part of the measured time.
    sqlite3_stmt* select = db.prepare(kSelect);
    while (sqlite3_step(select) == SQLITE_ROW) {
      Item item;
      item.id = sqlite3_column_int64(select, 0);
      item.title = text(select, 1);
      item.body = text(select, 2);
      item.score = sqlite3_column_double(select, 3);
      item.createdAt = text(select, 4);
      // The type is checked first because the text helper can't take a NULL column; note then
      // stays empty.
      if (sqlite3_column_type(select, 5) != SQLITE_NULL) item.note = text(select, 5);
      items.push_back(std::move(item));
    }
    // The statement is finished before COMMIT, so no read is still open when the transaction ends.
    sqlite3_finalize(select);
    db.exec("COMMIT");
    if (items.size() != kReadRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(items);
  }
  state.SetItemsProcessed(state.iterations() * kReadRows);
}
BENCHMARK(BM_DbRead10000_SqliteApi)->Unit(benchmark::kMillisecond);

}  // namespace
