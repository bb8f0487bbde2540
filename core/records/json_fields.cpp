/*
 * Reads typed fields out of JSON objects and throws a JsonError that names the key when one does
 * not fit. A reader first finds the value, through required() or present(), then passes it to the
 * matching to... function, which checks the type before converting. Optional readers differ only
 * in the first step.
 */
#include "core/records/json_fields.h"

#include <cmath>
#include <limits>

namespace ls::json_fields {

// Always throws, which is why callers have no return after it. A missing id gives the message "id"
// is missing, with the key in quotes.
void fail(std::string_view key, std::string_view problem) {
  throw JsonError("\"" + std::string(key) + "\" " + std::string(problem));
}

void requireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) throw JsonError(std::string(what) + " is not a JSON object");
}

const Json& required(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (!value) fail(key, "is missing");
  return *value;
}

const Json* present(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  // Null is treated as absent, so a required key set to null is reported as missing. The pointer
  // returned below refers into `object` and is good only while that stays alive and unchanged.
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string toString(const Json& value, std::string_view key) {
  if (!value.is_string()) fail(key, "is not a string");
  return value.get<std::string>();
}

std::int64_t toInt64(const Json& value, std::string_view key) {
  if (value.is_number_integer()) {
    // Checked before converting, since 9223372036854775808, one above the largest signed value,
    // would otherwise turn negative.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      fail(key, "is out of range");
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // An integral number written with a fraction part (3.0) still reads as that integer.
    double number = value.get<double>();
    // The bounds are -2^63 and 2^63. The lower one fits and is allowed; the upper is one too large
    // and is excluded. So 3.0 gives 3, while 3.5 falls through to the failure.
    if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2233720368547758e18 &&
        number < 9.2233720368547758e18)
      return static_cast<std::int64_t>(number);
  }
  fail(key, "is not an integer");
}

double toDouble(const Json& value, std::string_view key) {
  // Integers pass too: 5 reads as 5.0.
  if (!value.is_number()) fail(key, "is not a number");
  return value.get<double>();
}

bool toBool(const Json& value, std::string_view key) {
  if (!value.is_boolean()) fail(key, "is not a Boolean");
  return value.get<bool>();
}

Timestamp toTime(const Json& value, std::string_view key) {
  auto time = timestampFromJson(value);
  if (!time) fail(key, "is not a date");
  return *time;
}

std::vector<std::string> toStringList(const Json& value, std::string_view key) {
  if (!value.is_array()) fail(key, "is not an array");
  std::vector<std::string> out;
  out.reserve(value.size());
  // An element error carries the key of the list, not a position. A null element fails as well,
  // because elements do not go through present().
  for (const Json& element : value) out.push_back(toString(element, key));
  return out;
}

std::string readString(const Json& object, std::string_view key) { return toString(required(object, key), key); }
std::int64_t readInt64(const Json& object, std::string_view key) { return toInt64(required(object, key), key); }
double readDouble(const Json& object, std::string_view key) { return toDouble(required(object, key), key); }
bool readBool(const Json& object, std::string_view key) { return toBool(required(object, key), key); }
Timestamp readTime(const Json& object, std::string_view key) { return toTime(required(object, key), key); }
std::vector<std::string> readStringList(const Json& object, std::string_view key) {
  return toStringList(required(object, key), key);
}

std::optional<std::string> readOptionalString(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  // Only a missing or null value gives nothing; a number under this key still throws.
  if (!value) return std::nullopt;
  return toString(*value, key);
}

std::optional<std::int64_t> readOptionalInt64(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (!value) return std::nullopt;
  return toInt64(*value, key);
}

std::optional<Timestamp> readOptionalTime(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (!value) return std::nullopt;
  return toTime(*value, key);
}

}  // namespace ls::json_fields
