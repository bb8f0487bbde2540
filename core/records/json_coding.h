#pragma once

// Forward declarations for the JSON coding of records, so that record headers stay light.
// Encoding: `Json json = record;`. Decoding: `json.get<Record>()`, which throws on a missing key,
// a wrongly typed value or an unknown enumeration text; jsonDecode() (json_decode.h) turns that
// into nothing.

#include <nlohmann/json_fwd.hpp>

namespace ls {

using Json = nlohmann::json;

}  // namespace ls
