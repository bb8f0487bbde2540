#pragma once

// Strict field reads and lenient-absent writes shared by the record codings. A value must have
// the JSON type of its field (no number-to-text or Boolean-to-number conversions); an optional
// field may be missing or null; every failure throws JsonError naming the key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"
#include "core/records/raw_value.h"

namespace ls::json_fields {

// Throws unless the value is an object.
void requireObject(const Json& value, std::string_view what);

// The key's value; throws when the key is missing or null.
const Json& required(const Json& object, std::string_view key);
// The key's value; nothing when the key is missing or null.
const Json* present(const Json& object, std::string_view key);

std::string toString(const Json& value, std::string_view key);
std::int64_t toInt64(const Json& value, std::string_view key);
double toDouble(const Json& value, std::string_view key);
bool toBool(const Json& value, std::string_view key);
Timestamp toTime(const Json& value, std::string_view key);
std::vector<std::string> toStringList(const Json& value, std::string_view key);

std::string readString(const Json& object, std::string_view key);
std::int64_t readInt64(const Json& object, std::string_view key);
double readDouble(const Json& object, std::string_view key);
bool readBool(const Json& object, std::string_view key);
Timestamp readTime(const Json& object, std::string_view key);
std::vector<std::string> readStringList(const Json& object, std::string_view key);

std::optional<std::string> readOptionalString(const Json& object, std::string_view key);
std::optional<std::int64_t> readOptionalInt64(const Json& object, std::string_view key);
std::optional<Timestamp> readOptionalTime(const Json& object, std::string_view key);

[[noreturn]] void fail(std::string_view key, std::string_view problem);

template <class E>
E toEnum(const Json& value, std::string_view key) {
  auto parsed = fromRaw<E>(toString(value, key));
  if (!parsed) fail(key, "holds an unknown value");
  return *parsed;
}

template <class E>
E readEnum(const Json& object, std::string_view key) {
  return toEnum<E>(required(object, key), key);
}

template <class T>
std::vector<T> readList(const Json& object, std::string_view key) {
  const Json& value = required(object, key);
  if (!value.is_array()) fail(key, "is not an array");
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& element : value) out.push_back(element.get<T>());
  return out;
}

template <class T>
void writeOptional(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

inline void writeOptionalTime(Json& object, const char* key, const std::optional<Timestamp>& value) {
  if (value) object[key] = timestampToJson(*value);
}

}  // namespace ls::json_fields
