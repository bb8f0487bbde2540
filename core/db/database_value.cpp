/*
 * Converts between DatabaseValue, which owns its bytes, and ValueView, which only points at them,
 * and turns a view into a C++ value. The decode functions look at the view's type tag first,
 * because only the field matching the tag carries data, and raise a mismatch error for tags they
 * do not accept. The column name travels along only to appear in error text.
 */
#include "core/db/database_value.h"

#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "core/db/database_error.h"

namespace ls::db_detail {

namespace {

const char* typeName(DatabaseValue::Type type) {
  switch (type) {
    case DatabaseValue::Type::Null: return "NULL";
    case DatabaseValue::Type::Integer: return "an integer";
    case DatabaseValue::Type::Real: return "a real";
    case DatabaseValue::Type::Text: return "text";
    case DatabaseValue::Type::Blob: return "a blob";
  }
  return "an unknown value";
}

[[noreturn]] void throwMismatch(const ValueView& view, std::string_view column, const char* wanted) {
  throw DatabaseError(SQLITE_MISMATCH, "column \"" + std::string(column) + "\" holds " +
                                           typeName(view.type) + ", not " + wanted);
}

}  // namespace

void throwIntegerOutOfRange(std::string_view column) {
  throw DatabaseError(SQLITE_MISMATCH,
                      "integer out of range for \"" + std::string(column) + "\"");
}

// Only A to Z are folded, byte by byte: "ID" equals "id", while accented letters in UTF-8 must
// match exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // the usual case: the alias is written as it is read
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The result borrows the text or blob bytes, so it must not outlive value or a change to it. At
// most one of the four pointers is non-null; for NULL the view keeps its defaults.
ValueView viewOf(const DatabaseValue& value) noexcept {
  ValueView view;
  view.type = value.type();
  if (auto* integer = value.integer()) view.integer = *integer;
  if (auto* real = value.real()) view.real = *real;
  if (auto* text = value.text()) view.bytes = *text;
  if (auto* blob = value.blob()) view.bytes = blob->bytes;
  return view;
}

// Copies the bytes, so the result stays valid after the view's source is gone.
DatabaseValue valueOf(const ValueView& view) {
  switch (view.type) {
    case DatabaseValue::Type::Null: return {};
    case DatabaseValue::Type::Integer: return view.integer;
    case DatabaseValue::Type::Real: return view.real;
    case DatabaseValue::Type::Text: return view.bytes;
    case DatabaseValue::Type::Blob: return Blob{std::string(view.bytes)};
  }
  return {};
}

std::int64_t decodeInt64(const ValueView& view, std::string_view column) {
  if (view.type == DatabaseValue::Type::Integer) return view.integer;
  if (view.type == DatabaseValue::Type::Real) {
    // Only a whole number inside the range reads as an integer; 2^63 itself is out of range.
    constexpr double kLimit = 9223372036854775808.0;
    // The trunc test rejects fractions and NaN, which never equals itself; the bounds reject
    // infinities and keep the cast defined. So 3.0 gives 3, 2.5 throws, and -2^63 passes because
    // it is exactly the smallest int64.
    if (std::trunc(view.real) == view.real && view.real >= -kLimit && view.real < kLimit)
      return static_cast<std::int64_t>(view.real);
    throwMismatch(view, column, "an integer");
  }
  throwMismatch(view, column, "an integer");
}

bool decodeBool(const ValueView& view, std::string_view column) {
  // Zero is false and any other number is true, so 2 and -1 both read as true.
  if (view.type == DatabaseValue::Type::Integer) return view.integer != 0;
  if (view.type == DatabaseValue::Type::Real) return view.real != 0;
  throwMismatch(view, column, "a boolean");
}

double decodeDouble(const ValueView& view, std::string_view column) {
  if (view.type == DatabaseValue::Type::Real) return view.real;
  // Integers beyond 2^53 may be rounded: 2^53 + 1 becomes 2^53.
  if (view.type == DatabaseValue::Type::Integer) return static_cast<double>(view.integer);
  throwMismatch(view, column, "a real");
}

std::string decodeText(const ValueView& view, std::string_view column) {
  if (view.type == DatabaseValue::Type::Text) return std::string(view.bytes);
  throwMismatch(view, column, "text");
}

Blob decodeBlob(const ValueView& view, std::string_view column) {
  if (view.type == DatabaseValue::Type::Blob || view.type == DatabaseValue::Type::Text)
    return Blob{std::string(view.bytes)};
  throwMismatch(view, column, "a blob");
}

}  // namespace ls::db_detail
