#pragma once

// Helpers for the sources that define an enumeration's raw texts.

#include <array>
#include <cstddef>
#include <string>

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls::raw_table {

template <class E>
void encode(Json& json, E value) {
  json = std::string(toRaw(value));
}

template <class E>
void decode(const Json& json, E& value) {
  value = json_fields::toEnum<E>(json, "value");
}

}  // namespace ls::raw_table
