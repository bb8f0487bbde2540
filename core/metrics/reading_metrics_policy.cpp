/*
 * Derives a session's length and active time from its timestamps and idle events. isQualifyingIdle
 * decides for both the deduction and the interruption count, so the two rest on the same events,
 * while isImplausibleSession decides whether a length is believed. The overloads that take a
 * session total or orphanAware add that second check and then call the plain ones.
 */
#include "core/metrics/reading_metrics_policy.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/metrics/interval_seconds.h"

namespace ls {

std::int64_t ReadingMetricsPolicy::secondsBetween(Timestamp start, std::optional<Timestamp> end) {
  if (!end) return 0;
  const double interval = metrics_detail::intervalSeconds(start, *end);
  // Tested before llround, which has no meaningful result for infinity or NaN.
  if (!std::isfinite(interval) || interval <= 0) return 0;
  return static_cast<std::int64_t>(std::llround(interval));
}

bool ReadingMetricsPolicy::isQualifyingIdle(const ReadingEvent& event) {
  return event.type == ReadingEventType::idle && event.durationSeconds >= inactiveThresholdSeconds;
}

std::int64_t ReadingMetricsPolicy::deductibleInactiveSeconds(std::span<const ReadingEvent> events) {
  std::int64_t sum = 0;
  // Qualifying durations are at least 30, so the sum can only overflow upwards, where it is held
  // at the maximum.
  for (const ReadingEvent& event : events)
    if (isQualifyingIdle(event)) sum = metrics_detail::saturatingAdd(sum, event.durationSeconds);
  return sum;
}

std::int64_t ReadingMetricsPolicy::interruptionCount(std::span<const ReadingEvent> events) {
  return std::count_if(events.begin(), events.end(), [](const ReadingEvent& e) { return isQualifyingIdle(e); });
}

std::int64_t ReadingMetricsPolicy::interruptionCount(std::span<const ReadingEvent> events,
                                                     std::int64_t sessionTotalSeconds) {
  return isImplausibleSession(sessionTotalSeconds) ? 0 : interruptionCount(events);
}

std::int64_t ReadingMetricsPolicy::activeSeconds(std::int64_t totalSeconds, std::span<const ReadingEvent> events) {
  // A total of 600 with idles of 45, 20 and 120 gives 600 - 165 = 435, the 20 being under the
  // threshold.
  return std::max<std::int64_t>(0, totalSeconds - deductibleInactiveSeconds(events));
}

std::int64_t ReadingMetricsPolicy::activeSeconds(std::int64_t totalSeconds, std::span<const ReadingEvent> events,
                                                 bool orphanAware) {
  if (orphanAware && isImplausibleSession(totalSeconds)) return 0;
  return activeSeconds(totalSeconds, events);
}

bool ReadingMetricsPolicy::isImplausibleSession(std::int64_t totalSeconds) {
  return totalSeconds > maxPlausibleSessionSeconds;
}

bool ReadingMetricsPolicy::isZeroDurationSession(std::int64_t totalSeconds, std::int64_t activeSeconds) {
  return totalSeconds <= 0 || activeSeconds <= 0;
}

// With a start at 09:00, a total of 50000, the last event at 10:00 and one idle of 300, the length
// becomes 3600 and the result is 3300, marked as clamped.
ReadingMetricsPolicy::ClampedActiveSeconds ReadingMetricsPolicy::sanityClampedActiveSeconds(
    Timestamp startedAt, std::int64_t totalSeconds, std::span<const ReadingEvent> events) {
  if (!isImplausibleSession(totalSeconds)) return {activeSeconds(totalSeconds, events), false};
  // Without events there is no later time to measure to, and front() below needs at least one.
  if (events.empty()) return {0, true};
  Timestamp last = events.front().occurredAt;
  for (const ReadingEvent& event : events) last = std::max(last, event.occurredAt);
  return {activeSeconds(secondsBetween(startedAt, last), events), true};
}

}  // namespace ls
