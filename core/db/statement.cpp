/*
 * Wraps one prepared SQLite statement: compiling it, binding arguments, stepping and reading
 * columns. Arguments are bound first, then step() moves to a row and sets hasRow_, which view()
 * demands before it reads; row(), bytesView() and columnType() all read through view(). Column
 * names are cached in names_ during a run and shared with the rows made from it. The connection
 * handle is borrowed, so the connection has to outlive the statement's use, while the sqlite3_stmt
 * is owned and finalized by the destructor.
 */
#include "core/db/statement.h"

#include <sqlite3.h>

#include <cctype>
#include <climits>
#include <vector>

#include "core/db/connection.h"
#include "core/db/sqlite_error.h"

namespace ls {

namespace {

bool isBlank(std::string_view text) {
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// Plain ? parameters have no name, so the second one in "VALUES (?, ?)" is shown as "?2".
std::string parameterLabel(sqlite3_stmt* statement, int index) {
  const char* name = sqlite3_bind_parameter_name(statement, index);
  return name != nullptr ? std::string(name) : "?" + std::to_string(index);
}

}  // namespace

Statement::Statement(Connection& connection, std::string_view sql) : db_(connection.handle()) {
  // SQLite takes the length as an int, so a longer text would have its size cut by the cast below.
  if (sql.size() > static_cast<std::size_t>(INT_MAX))
    throw DatabaseError(SQLITE_TOOBIG, "statement too long");
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement_, &tail);
  // On failure SQLite sets statement_ to null, so there is nothing to finalize before throwing.
  if (rc != SQLITE_OK) db_detail::throwSqliteError(db_, rc, std::string(sql));
  // Text that is empty or holds only comments compiles without error to a null statement.
  if (statement_ == nullptr) db_detail::throwMisuse("no statement in the SQL", std::string(sql));
  // tail points just past the first statement: for "SELECT 1; -- done" the rest is " -- done".
  const std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (!isBlank(rest)) {
    // Only comments may follow: a second statement would run unseen or be silently dropped.
    sqlite3_stmt* next = nullptr;
    // Compiling the rest tells the cases apart: a comment gives SQLITE_OK and no statement, while
    // a second statement or a syntax error is refused.
    rc = sqlite3_prepare_v2(db_, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next != nullptr) {
      // The destructor does not run when a constructor throws, so the first statement has to be
      // finalized here.
      sqlite3_finalize(statement_);
      statement_ = nullptr;
      db_detail::throwMisuse("more than one statement in the SQL; use executeScript",
                             std::string(sql));
    }
  }
}

// Finalizing null does nothing, which covers a moved-from statement.
Statement::~Statement() { sqlite3_finalize(statement_); }

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      statement_(other.statement_),
      hasRow_(other.hasRow_),
      names_(std::move(other.names_)) {
  other.statement_ = nullptr;
  other.hasRow_ = false;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The old statement would leak if its pointer were overwritten first. The source gives up its
    // pointer below, so that two objects never finalize the same one.
    sqlite3_finalize(statement_);
    db_ = other.db_;
    statement_ = other.statement_;
    hasRow_ = other.hasRow_;
    names_ = std::move(other.names_);
    other.statement_ = nullptr;
    other.hasRow_ = false;
  }
  return *this;
}

std::string Statement::sql() const {
  const char* text = statement_ != nullptr ? sqlite3_sql(statement_) : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

int Statement::parameterCount() const noexcept { return sqlite3_bind_parameter_count(statement_); }

// Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so value may
// be gone before the statement runs.
void Statement::bind(int index, const DatabaseValue& value) {
  int rc = SQLITE_OK;
  switch (value.type()) {
    case DatabaseValue::Type::Null:
      rc = sqlite3_bind_null(statement_, index);
      break;
    case DatabaseValue::Type::Integer:
      rc = sqlite3_bind_int64(statement_, index, *value.integer());
      break;
    case DatabaseValue::Type::Real:
      rc = sqlite3_bind_double(statement_, index, *value.real());
      break;
    case DatabaseValue::Type::Text: {
      // data() of an empty string is still a valid pointer, so "" binds as text, not NULL.
      const std::string& text = *value.text();
      rc = sqlite3_bind_text64(statement_, index, text.c_str(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
      break;
    }
    case DatabaseValue::Type::Blob: {
      const std::string& bytes = value.blob()->bytes;
      // A null data pointer would bind NULL; an empty blob must stay a blob.
      rc = bytes.empty() ? sqlite3_bind_zeroblob(statement_, index, 0)
                         : sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(),
                                               SQLITE_TRANSIENT);
      break;
    }
  }
  if (rc == SQLITE_RANGE)
    db_detail::throwMisuse("no parameter at index " + std::to_string(index), sql());
  if (rc != SQLITE_OK) db_detail::throwSqliteError(db_, rc, sql());
}

namespace {

// Returns 0 when nothing matches, since SQLite numbers parameters from 1. A name with its own
// prefix is looked up as written; a bare "id" is tried as ":id", "@id" and "$id", the first match
// winning. The copy into a std::string supplies the terminating zero that a string_view may lack.
int parameterIndex(sqlite3_stmt* statement, std::string_view name) {
  if (name.empty()) return 0;
  const char first = name.front();
  std::string key;
  if (first == ':' || first == '@' || first == '$' || first == '?') {
    key = name;
    return sqlite3_bind_parameter_index(statement, key.c_str());
  }
  key.reserve(name.size() + 1);
  key += ':';
  key += name;
  for (char prefix : {':', '@', '$'}) {
    key[0] = prefix;
    if (int index = sqlite3_bind_parameter_index(statement, key.c_str()); index > 0) return index;
  }
  return 0;
}

}  // namespace

void Statement::bind(std::string_view name, const DatabaseValue& value) {
  int index = parameterIndex(statement_, name);
  if (index == 0) db_detail::throwMisuse("no parameter named \"" + std::string(name) + "\"", sql());
  bind(index, value);
}

// Replaces all bindings and requires exactly one value for each parameter. Positional values fill
// indexes 1, 2 and so on, and named ones must land on an index still free. For "a = ? AND b = :b",
// one positional value plus b succeeds, while two positional values plus b fail, because index 2
// is already taken. After a throw the bindings may be incomplete.
void Statement::setArguments(const StatementArguments& arguments) {
  clearBindings();
  const int count = parameterCount();
  const auto& positional = arguments.positional();
  if (positional.size() > static_cast<std::size_t>(count))
    db_detail::throwMisuse("too many arguments: " + std::to_string(positional.size()) +
                               " values for " + std::to_string(count) + " parameters",
                           sql());
  // The extra slot lets the vector be indexed by SQLite's 1-based numbers; slot 0 stays unused.
  std::vector<bool> bound(static_cast<std::size_t>(count) + 1, false);
  for (std::size_t i = 0; i < positional.size(); ++i) {
    bind(static_cast<int>(i) + 1, positional[i]);
    bound[i + 1] = true;
  }
  for (const auto& [name, value] : arguments.named()) {
    int index = parameterIndex(statement_, name);
    if (index == 0) db_detail::throwMisuse("no parameter named \"" + name + "\"", sql());
    if (bound[static_cast<std::size_t>(index)])
      db_detail::throwMisuse("parameter " + parameterLabel(statement_, index) + " given twice",
                             sql());
    bind(index, value);
    bound[static_cast<std::size_t>(index)] = true;
  }
  // The count is the highest parameter number, so gaps need values too: a lone "?3" asks for
  // three.
  for (int index = 1; index <= count; ++index)
    if (!bound[static_cast<std::size_t>(index)])
      db_detail::throwMisuse("missing argument for parameter " + parameterLabel(statement_, index),
                             sql());
}

void Statement::clearBindings() noexcept { sqlite3_clear_bindings(statement_); }

bool Statement::step() {
  if (!hasRow_) names_.reset();  // a new run, which SQLite may re-prepare
  const int rc = sqlite3_step(statement_);
  // Set before fail() is called, so a failed statement has no current row.
  hasRow_ = rc == SQLITE_ROW;
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return hasRow_;
  fail(rc);
}

// Discards the rows of a query. The closing reset ends the run, without which SQLite would refuse
// new bindings.
void Statement::execute() {
  while (step()) {
  }
  reset();
}

// Bindings survive a reset; clearBindings() drops them. The result code is ignored because it only
// repeats an error that step() has already reported.
void Statement::reset() noexcept {
  hasRow_ = false;
  names_.reset();
  sqlite3_reset(statement_);
}

// The message is copied before the reset, which may replace the connection's current one.
void Statement::fail(int code) const {
  std::string message = sqlite3_errmsg(db_);
  std::string text = sql();
  // Reset so the statement can run again; it returns the same error, already taken.
  sqlite3_reset(statement_);
  throw DatabaseError(code, std::move(message), std::move(text));
}

int Statement::columnCount() const noexcept { return sqlite3_column_count(statement_); }

std::string Statement::columnName(int index) const {
  checkColumn(index);
  return std::string(columnNameView(index));
}

// The view points into SQLite's memory and can become invalid when the statement is finalized or
// re-prepared, or when the same column's name is asked for again. Copy it to keep it.
std::string_view Statement::columnNameView(int index) const noexcept {
  const char* name = sqlite3_column_name(statement_, index);
  return name != nullptr ? std::string_view(name) : std::string_view("?");
}

std::optional<int> Statement::columnIndex(std::string_view name) const noexcept {
  try {
    const auto& names = cachedNames();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (db_detail::equalsIgnoringAsciiCase(names[i], name)) return static_cast<int>(i);
  } catch (...) {
    // Out of memory for the names: look them up one by one instead.
    const int count = columnCount();
    for (int i = 0; i < count; ++i)
      if (db_detail::equalsIgnoringAsciiCase(columnNameView(i), name)) return i;
  }
  return std::nullopt;
}

// The list is built in a local and stored only when complete, so a failed allocation leaves names_
// empty rather than half filled.
const std::vector<std::string>& Statement::cachedNames() const {
  if (!names_) {
    auto names = std::make_shared<std::vector<std::string>>();
    const int count = columnCount();
    names->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) names->emplace_back(columnNameView(i));
    names_ = std::move(names);
  }
  return *names_;
}

int Statement::requireColumn(std::string_view name) const {
  auto index = columnIndex(name);
  if (!index) db_detail::throwMisuse("no column named \"" + std::string(name) + "\"", sql());
  return *index;
}

void Statement::checkColumn(int index) const {
  if (index < 0 || index >= columnCount())
    throw DatabaseError(SQLITE_RANGE, "no column at index " + std::to_string(index), sql());
}

DatabaseValue::Type Statement::columnType(int index) const { return view(index).type; }

// Text and blob bytes point into SQLite's memory and last only until the next step, reset or
// finalize. Both checks come first because SQLite leaves reads of a bad index or outside a row
// undefined. A NULL column takes the default branch and keeps the view's initial Null type.
db_detail::ValueView Statement::view(int index) const {
  checkColumn(index);
  if (!hasRow_) db_detail::throwMisuse("no current row", sql());
  db_detail::ValueView view;
  switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
      view.type = DatabaseValue::Type::Integer;
      view.integer = sqlite3_column_int64(statement_, index);
      break;
    case SQLITE_FLOAT:
      view.type = DatabaseValue::Type::Real;
      view.real = sqlite3_column_double(statement_, index);
      break;
    case SQLITE_TEXT: {
      view.type = DatabaseValue::Type::Text;
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
      // Asked for after the text, since fetching it may convert the encoding and change the byte
      // count.
      const int size = sqlite3_column_bytes(statement_, index);
      // Without this check a failed allocation would read as empty text.
      if (text == nullptr && sqlite3_errcode(db_) == SQLITE_NOMEM)
        db_detail::throwSqliteError(db_, SQLITE_NOMEM, sql());
      if (text != nullptr) view.bytes = std::string_view(text, static_cast<std::size_t>(size));
      break;
    }
    case SQLITE_BLOB: {
      view.type = DatabaseValue::Type::Blob;
      auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, index));
      const int size = sqlite3_column_bytes(statement_, index);
      // SQLite returns a null pointer for a zero-length blob; the view then keeps its empty bytes
      // and still has type Blob.
      if (bytes != nullptr) view.bytes = std::string_view(bytes, static_cast<std::size_t>(size));
      break;
    }
    default:
      break;
  }
  return view;
}

// The bytes have the same short lifetime as those of view(). NULL is refused just as numbers are,
// so test columnType() first where a column may be NULL.
std::string_view Statement::bytesView(int index) const {
  const auto v = view(index);
  if (v.type != DatabaseValue::Type::Text && v.type != DatabaseValue::Type::Blob)
    throw DatabaseError(SQLITE_MISMATCH, "column \"" + std::string(columnNameView(index)) +
                                             "\" holds no text or blob",
                        sql());
  return v.bytes;
}

// Shares ownership of the cached list, so rows keep their names after reset() drops it here.
std::shared_ptr<const std::vector<std::string>> Statement::columnNames() const {
  cachedNames();
  return names_;
}

Row Statement::row() const { return row(columnNames()); }

// Lets one name list serve many rows; its length must equal the column count, or the Row
// constructor throws. valueOf copies the bytes, so the row stays valid after the next step.
Row Statement::row(std::shared_ptr<const std::vector<std::string>> columnNames) const {
  const int count = columnCount();
  std::vector<DatabaseValue> values;
  values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values.push_back(db_detail::valueOf(view(i)));
  return Row(std::move(columnNames), std::move(values));
}

}  // namespace ls
