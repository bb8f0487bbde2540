/*
 * Pure rules over the values passed in, with no state kept between calls.
 */
#include "core/storage/reader_session_event_policy.h"

#include <chrono>
#include <cmath>

namespace ls {

std::optional<std::int64_t> ReaderSessionEventPolicy::idleEventDuration(double elapsedSeconds, bool isWhitelisted) {
  if (isWhitelisted) return std::nullopt;
  if (elapsedSeconds < 0 || !std::isfinite(elapsedSeconds)) return std::nullopt;
  // Rounding comes before the 30 second limit: 29.5 becomes 30 and is recorded, 29.4 becomes 29
  // and is not.
  const double rounded = std::round(elapsedSeconds);
  // 2^63 is the first double past the range; no clock difference comes near it.
  if (rounded >= 9223372036854775808.0) return std::nullopt;
  // Needs the range check above, because converting an out-of-range double is undefined behaviour.
  const auto seconds = static_cast<std::int64_t>(rounded);
  if (seconds < 30) return std::nullopt;
  return seconds;
}

bool ReaderSessionEventPolicy::shouldRecordProgress(std::optional<Timestamp> lastRecordedAt, Timestamp now) {
  if (!lastRecordedAt) return true;
  // A clock set back gives a negative difference, hence false.
  return std::chrono::duration<double>(now - *lastRecordedAt).count() >= progressThrottleSeconds;
}

}  // namespace ls
