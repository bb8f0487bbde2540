/*
 * Opens and closes one SQLite handle, runs SQL on it and keeps prepared statements for reuse. The
 * execute and fetch helpers borrow a statement through cachedStatement, set its arguments and step
 * it; the borrowed handle's destructor then resets it and frees its cache entry. Handles and cache
 * share one in-use flag per entry, so an entry is not lent twice at once nor evicted while lent.
 * Scripts bypass the cache and prepare each statement directly. A handle points into the cache, so
 * it must go before its connection does.
 */
#include "core/db/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_map>

#include "core/db/sqlite_error.h"

namespace ls {

namespace {

// Enough for every statement of the stores; beyond it the idle entries are dropped.
constexpr std::size_t kStatementCacheCapacity = 96;

// Lets the cache be searched with a string_view without first building a std::string. The map
// needs both this is_transparent tag and std::equal_to<> for that.
struct TransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

int openFlags(OpenMode mode) {
  // NOMUTEX: each connection is used by one thread at a time, under the pool's or queue's lock.
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  switch (mode) {
    case OpenMode::ReadWriteCreate: return flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    case OpenMode::ReadWrite: return flags | SQLITE_OPEN_READWRITE;
    case OpenMode::ReadOnly: return flags | SQLITE_OPEN_READONLY;
  }
  return flags;
}

}  // namespace

struct Connection::Cache {
  struct Entry {
    std::unique_ptr<Statement> statement;
    bool inUse = false;
  };
  // References to this map's elements survive rehashing and the erasure of other entries, which is
  // what lets a handle keep a pointer to its entry's flag while the cache changes.
  std::unordered_map<std::string, Entry, TransparentHash, std::equal_to<>> entries;
};

Connection::Connection(const std::string& path, OpenMode mode) : cache_(std::make_unique<Cache>()) {
  // Debian's SQLite reads names beginning with "file:" as URIs even without SQLITE_OPEN_URI, and
  // a URI's query can change how the file is opened; "./" keeps such a name a plain file name.
  const std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
  const int rc = sqlite3_open_v2(name.c_str(), &db_, openFlags(mode), nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails; it holds the message and must still
    // be closed. Message and code are therefore read before the close, and the null case falls
    // back on the bare result code.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw DatabaseError(code, message + " (" + path + ")");
  }
  sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection() {
  // Cached statements go first: sqlite3_close_v2 puts off the real close for as long as a prepared
  // statement remains.
  cache_.reset();
  sqlite3_close_v2(db_);
}

void Connection::execute(std::string_view sql, const StatementArguments& arguments) {
  auto statement = cachedStatement(sql);
  statement->setArguments(arguments);
  while (statement->step()) {
  }
}

// Statements run one by one with no transaction of their own, so when one fails, those before it
// keep their effect unless the caller opened a transaction.
void Connection::executeScript(std::string_view sql) {
  // sqlite3_prepare_v2 takes the length as an int; this limit keeps the cast below exact.
  if (sql.size() > static_cast<std::size_t>(INT_MAX))
    throw DatabaseError(SQLITE_TOOBIG, "script too long");
  const char* next = sql.data();
  const char* end = sql.data() + sql.size();
  while (next < end) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    // Prepares only the first statement of the remaining text and points tail just past it: for
    // "a; b" the first pass runs "a;" and the next starts at " b".
    int rc = sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &statement, &tail);
    if (rc != SQLITE_OK) db_detail::throwSqliteError(db_, rc, std::string(next, end));
    if (statement == nullptr) break;  // only blanks or comments remain
    do {
      rc = sqlite3_step(statement);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE) {
      // Copied before the finalize, because later calls on the connection may replace its message.
      std::string message = sqlite3_errmsg(db_);
      std::string text(next, tail);
      sqlite3_finalize(statement);
      throw DatabaseError(rc, std::move(message), std::move(text));
    }
    sqlite3_finalize(statement);
    next = tail;
  }
}

std::vector<Row> Connection::fetchAll(std::string_view sql, const StatementArguments& arguments) {
  auto statement = cachedStatement(sql);
  statement->setArguments(arguments);
  std::vector<Row> rows;
  std::shared_ptr<const std::vector<std::string>> names;
  while (statement->step()) {
    // Asked for once, at the first row, and then passed to each row; an empty result never needs
    // them.
    if (!names) names = statement->columnNames();
    rows.push_back(statement->row(names));
  }
  return rows;
}

std::optional<Row> Connection::fetchOne(std::string_view sql, const StatementArguments& arguments) {
  auto statement = cachedStatement(sql);
  statement->setArguments(arguments);
  // Steps once only; the handle's destructor resets the statement, so further rows are not
  // computed.
  if (!statement->step()) return std::nullopt;
  return statement->row();
}

std::int64_t Connection::lastInsertedRowID() const noexcept {
  return sqlite3_last_insert_rowid(db_);
}

std::int64_t Connection::changesCount() const noexcept { return sqlite3_changes64(db_); }

std::int64_t Connection::totalChangesCount() const noexcept { return sqlite3_total_changes64(db_); }

// SQLite turns autocommit off from BEGIN until the commit or rollback, so zero means a transaction
// is open.
bool Connection::isInsideTransaction() const noexcept { return sqlite3_get_autocommit(db_) == 0; }

void Connection::setBusyTimeout(std::chrono::milliseconds timeout) {
  // A negative timeout becomes 0, which means no waiting, and a huge one stops at INT_MAX
  // milliseconds, nearly 25 days, instead of overflowing the int.
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
  const int rc = sqlite3_busy_timeout(db_, static_cast<int>(ms));
  if (rc != SQLITE_OK) db_detail::throwSqliteError(db_, rc);
}

Connection::CachedStatement::CachedStatement(Statement* statement, bool* inUse,
                                             std::unique_ptr<Statement> owned)
    : statement_(statement), inUse_(inUse), owned_(std::move(owned)) {}

Connection::CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : statement_(other.statement_), inUse_(other.inUse_), owned_(std::move(other.owned_)) {
  // With a null statement the moved-from handle's destructor does nothing; otherwise it would
  // reset the statement and mark it free while the new handle still uses it.
  other.statement_ = nullptr;
  other.inUse_ = nullptr;
}

Connection::CachedStatement::~CachedStatement() {
  if (statement_ == nullptr) return;
  // Reset at once: a statement left mid-way would keep its read snapshot open.
  statement_->reset();
  statement_->clearBindings();
  // The flag is null for a statement the handle owns; that one is destroyed with owned_ right
  // after this body.
  if (inUse_ != nullptr) *inUse_ = false;
}

Connection::CachedStatement Connection::cachedStatement(std::string_view sql) {
  auto found = cache_->entries.find(sql);
  if (found != cache_->entries.end()) {
    auto& entry = found->second;
    if (entry.inUse) {
      // The cached statement is mid-use, and setting new arguments on it would disturb the outer
      // loop. This one lives only as long as its handle.
      auto owned = std::make_unique<Statement>(*this, sql);
      Statement* raw = owned.get();
      return CachedStatement(raw, nullptr, std::move(owned));
    }
    entry.inUse = true;
    return CachedStatement(entry.statement.get(), &entry.inUse, nullptr);
  }
  // Built before the cache is touched, so if this throws, no entry has been dropped or added.
  auto statement = std::make_unique<Statement>(*this, sql);
  // The 97th distinct text drops all idle entries at once. If every entry is in use none can go,
  // and the cache grows past its capacity.
  if (cache_->entries.size() >= kStatementCacheCapacity)
    std::erase_if(cache_->entries, [](const auto& item) { return !item.second.inUse; });
  auto inserted =
      cache_->entries.emplace(std::string(sql), Cache::Entry{std::move(statement), true}).first;
  return CachedStatement(inserted->second.statement.get(), &inserted->second.inUse, nullptr);
}

std::string quoteIdentifier(std::string_view identifier) {
  if (identifier.empty()) db_detail::throwMisuse("empty identifier");
  std::string quoted = "\"";
  for (char c : identifier) {
    if (c == '\0') db_detail::throwMisuse("identifier holds a NUL byte");
    // A quote inside the name is written twice, so a"b becomes "a""b" and cannot end the name
    // early.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace ls
