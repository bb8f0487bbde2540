#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/json/json.h"
#include "core/records/json_decode.h"
#include "core/time/timestamp.h"

namespace ls::test {

// Whole-second times, since the JSON form keeps whole seconds.
inline Timestamp at(long long secondsSince1970) {
  return Timestamp(std::chrono::seconds(secondsSince1970));
}

template <class T>
std::optional<T> roundTrip(const T& value) {
  return jsonDecode<T>(dumpCompact(Json(value)));
}

}  // namespace ls::test
