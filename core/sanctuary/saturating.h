#pragma once

// 64-bit arithmetic that stops at the ends of the range instead of overflowing: stored counts
// and durations may come from a hand-edited file.

#include <cstdint>
#include <limits>

namespace ls::sanctuary_math {

inline std::int64_t clampWide(__int128 value) {
  constexpr auto lo = std::numeric_limits<std::int64_t>::min();
  constexpr auto hi = std::numeric_limits<std::int64_t>::max();
  if (value < lo) return lo;
  if (value > hi) return hi;
  return static_cast<std::int64_t>(value);
}

inline std::int64_t add(std::int64_t a, std::int64_t b) { return clampWide(static_cast<__int128>(a) + b); }
inline std::int64_t sub(std::int64_t a, std::int64_t b) { return clampWide(static_cast<__int128>(a) - b); }
inline std::int64_t mul(std::int64_t a, std::int64_t b) { return clampWide(static_cast<__int128>(a) * b); }
inline std::int64_t abs(std::int64_t a) { return a < 0 ? sub(0, a) : a; }

}  // namespace ls::sanctuary_math
