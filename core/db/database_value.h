#pragma once

// A value as SQLite stores it (NULL, integer, real, text or blob), the conversions from C++ values
// used to bind arguments, and the conversions back used to read columns.
//
// Reading is strict, so that a wrong column or a wrong type shows up as an error instead of a
// silently wrong record: integers read integers (and reals that hold a whole number), reals read
// reals and integers, text reads only text, blobs read blobs and text. NULL reads only into a
// std::optional. Every failure is a DatabaseError with SQLITE_MISMATCH.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace ls {

// Bytes stored as a blob, as opposed to text.
struct Blob {
  std::string bytes;
  friend bool operator==(const Blob&, const Blob&) = default;
};

class DatabaseValue;

namespace db_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

[[noreturn]] void throwIntegerOutOfRange(std::string_view column);

}  // namespace db_detail

class DatabaseValue {
 public:
  enum class Type { Null, Integer, Real, Text, Blob };

  DatabaseValue() noexcept = default;
  DatabaseValue(std::nullptr_t) noexcept {}
  DatabaseValue(std::nullopt_t) noexcept {}
  DatabaseValue(bool value) : storage_(std::int64_t{value ? 1 : 0}) {}
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  DatabaseValue(I value) {
    if (!std::in_range<std::int64_t>(value)) db_detail::throwIntegerOutOfRange("argument");
    storage_ = static_cast<std::int64_t>(value);
  }
  template <std::floating_point F>
  DatabaseValue(F value) : storage_(static_cast<double>(value)) {}
  // A null pointer binds NULL.
  DatabaseValue(const char* text) {
    if (text != nullptr) storage_ = std::string(text);
  }
  DatabaseValue(std::string text) : storage_(std::move(text)) {}
  DatabaseValue(std::string_view text) : storage_(std::string(text)) {}
  DatabaseValue(Blob blob) : storage_(std::move(blob)) {}
  template <class T>
  DatabaseValue(const std::optional<T>& value) {
    if (value) *this = DatabaseValue(*value);
  }

  Type type() const noexcept { return static_cast<Type>(storage_.index()); }
  bool isNull() const noexcept { return type() == Type::Null; }

  // The stored alternative, without conversion; nullptr when the value has another type.
  const std::int64_t* integer() const noexcept { return std::get_if<std::int64_t>(&storage_); }
  const double* real() const noexcept { return std::get_if<double>(&storage_); }
  const std::string* text() const noexcept { return std::get_if<std::string>(&storage_); }
  const Blob* blob() const noexcept { return std::get_if<Blob>(&storage_); }

  // The value read as T with the conversions described above; `column` names it in errors.
  template <class T>
  T as(std::string_view column = "value") const;

  friend bool operator==(const DatabaseValue&, const DatabaseValue&) = default;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, Blob> storage_;
};

namespace db_detail {

// A column or value seen without copying: the text/blob bytes point into SQLite or a Row.
struct ValueView {
  DatabaseValue::Type type = DatabaseValue::Type::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view bytes;
};

ValueView viewOf(const DatabaseValue& value) noexcept;

// How SQLite matches column names.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;
DatabaseValue valueOf(const ValueView& view);

std::int64_t decodeInt64(const ValueView& view, std::string_view column);
bool decodeBool(const ValueView& view, std::string_view column);
double decodeDouble(const ValueView& view, std::string_view column);
std::string decodeText(const ValueView& view, std::string_view column);
Blob decodeBlob(const ValueView& view, std::string_view column);

template <class>
inline constexpr bool kAlwaysFalse = false;

template <class T>
T decode(const ValueView& view, std::string_view column) {
  if constexpr (IsOptional<T>::value) {
    if (view.type == DatabaseValue::Type::Null) return std::nullopt;
    return T(decode<typename T::value_type>(view, column));
  } else if constexpr (std::is_same_v<T, DatabaseValue>) {
    return valueOf(view);
  } else if constexpr (std::is_same_v<T, bool>) {
    return decodeBool(view, column);
  } else if constexpr (std::is_integral_v<T>) {
    const std::int64_t value = decodeInt64(view, column);
    if (!std::in_range<T>(value)) throwIntegerOutOfRange(column);
    return static_cast<T>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(decodeDouble(view, column));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return decodeText(view, column);
  } else if constexpr (std::is_same_v<T, Blob>) {
    return decodeBlob(view, column);
  } else {
    static_assert(kAlwaysFalse<T>, "no database conversion for this type");
  }
}

}  // namespace db_detail

template <class T>
T DatabaseValue::as(std::string_view column) const {
  return db_detail::decode<T>(db_detail::viewOf(*this), column);
}

}  // namespace ls
