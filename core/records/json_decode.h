#pragma once

// jsonDecode<T>(text): the value of type T that the JSON text decodes into, or nothing when the
// text is not JSON (invalid UTF-8 included) or does not decode into T: a missing required key,
// a wrongly typed value or an unknown enumeration text fails the whole value. Never throws.
// Used for the string lists stored in columns (jsonDecode<std::vector<std::string>>) and for any
// record with a from_json.

#include <exception>
#include <optional>
#include <string_view>

#include "core/json/json.h"

namespace ls {

template <class T>
std::optional<T> jsonDecode(std::string_view text) {
  std::optional<Json> json = parseJson(text);
  if (!json) return std::nullopt;
  try {
    return json->get<T>();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace ls
