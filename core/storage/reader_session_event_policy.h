#pragma once

// The reader's two rules for recording reading events: whether an idle gap is long enough to
// record, and whether enough time has passed since the last progress event.

#include <cstdint>
#include <optional>

#include "core/time/timestamp.h"

namespace ls {

struct ReaderSessionEventPolicy {
  static constexpr double progressThrottleSeconds = 30.0;

  // The whole seconds to record as an idle event, or nothing: whitelisted inactivity, a negative,
  // infinite or NaN time, a time too large for a whole number of seconds, and gaps that round
  // (halves away from zero) to less than 30 s record nothing.
  static std::optional<std::int64_t> idleEventDuration(double elapsedSeconds, bool isWhitelisted);

  // True without a last time, else when at least progressThrottleSeconds have passed since it.
  static bool shouldRecordProgress(std::optional<Timestamp> lastRecordedAt, Timestamp now);
};

}  // namespace ls
