#pragma once

// The one stored time form: ISO 8601 in UTC, whole seconds, "Z" (2024-01-02T03:04:05Z).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

using Timestamp = std::chrono::system_clock::time_point;

// Formats in the stored form; a sub-second part is dropped (truncated toward the past).
std::string lsIso(Timestamp time);
// Reads only the stored form (plus a "+hh:mm"/"-hh:mm" zone in place of "Z", which the same
// internet date-time profile reads); nil for the empty text, fractional seconds, a missing zone,
// another separator, an impossible date or field, trailing text, or a time outside the years
// a Timestamp holds (about 1678 to 2262). Thread-safe; no locale is consulted.
std::optional<Timestamp> parseTimestamp(std::string_view text);

// Seconds since 1970 as a double, and back, for rules that compute with intervals; NaN gives
// 1970 and values beyond the range of a Timestamp are clamped to it.
double secondsSince1970(Timestamp time);
Timestamp timestampFromSeconds(double secondsSince1970);

}  // namespace ls
