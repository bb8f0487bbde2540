#pragma once

// Interval and sum arithmetic for stored times and durations that may be absurd: a timestamp
// holds nanoseconds, so two valid ones far enough apart overflow a plain subtraction, and idle
// durations read from the database can add up past any integer.

#include <chrono>
#include <cstdint>
#include <limits>

#include "core/time/timestamp.h"

namespace ls::metrics_detail {

// Seconds from start to end, exact unless the tick difference overflows, then through doubles.
inline double intervalSeconds(Timestamp start, Timestamp end) {
  std::int64_t ticks = 0;
  if (__builtin_sub_overflow(end.time_since_epoch().count(), start.time_since_epoch().count(), &ticks))
    return secondsSince1970(end) - secondsSince1970(start);
  return std::chrono::duration<double>(Timestamp::duration(ticks)).count();
}

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// A time plus a duration, held at the latest time a timestamp can hold.
inline Timestamp saturatingLater(Timestamp time, Timestamp::duration by) {
  if (time > Timestamp::max() - by) return Timestamp::max();
  return time + by;
}

}  // namespace ls::metrics_detail
