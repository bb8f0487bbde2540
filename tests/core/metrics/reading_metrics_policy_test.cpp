// Session measures: rounding of lengths, which idle events count, and the implausible-session clamp.
#include "core/metrics/reading_metrics_policy.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using metrics_test::event;
using metrics_test::idle;
using metrics_test::t;
using namespace std::chrono;
using P = ReadingMetricsPolicy;

const Timestamp kReadingStart = t("2024-03-07T10:00:00Z");

// A half second rounds up: 0.4 s gives 0, 0.5 s gives 1 and 89.5 s gives 90. A missing end, or one
// before the start, counts as no time.
TEST(ReadingMetricsPolicyTest, SecondsBetweenRoundsHalvesAwayFromZeroAndNeverGoesNegative) {
  struct Case {
    const char* name;
    std::optional<Timestamp> end;
    std::int64_t expected;
  } cases[] = {
      {"no end", std::nullopt, 0},
      {"end before start", kReadingStart - seconds(5), 0},
      {"end equal to start", kReadingStart, 0},
      {"0.4 s", kReadingStart + milliseconds(400), 0},
      {"0.5 s", kReadingStart + milliseconds(500), 1},
      {"89.5 s", kReadingStart + milliseconds(89500), 90},
      {"one hour", kReadingStart + hours(1), 3600},
  };
  for (const Case& c : cases) EXPECT_EQ(P::secondsBetween(kReadingStart, c.end), c.expected) << c.name;
}

// Stored times and durations can be absurd; they must give large numbers, not overflow.
TEST(ReadingMetricsPolicyTest, AbsurdStoredValuesDoNotOverflow) {
  const Timestamp earliest = t("1678-01-01T00:00:00Z");
  const Timestamp latest = t("2262-01-01T00:00:00Z");
  // These 584 years are about 1.8e19 nanoseconds, twice what a signed 64-bit count can hold, so a
  // plain subtraction in that unit would overflow.
  EXPECT_EQ(P::secondsBetween(earliest, latest), 18429206400);
  EXPECT_EQ(P::secondsBetween(latest, earliest), 0);
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  const std::vector<ReadingEvent> events{idle(kReadingStart, huge), idle(kReadingStart, huge)};
  // Two maximal idle events add up to the maximum itself: the sum saturates instead of wrapping to
  // a negative number, which would increase the active time.
  EXPECT_EQ(P::deductibleInactiveSeconds(events), huge);
  EXPECT_EQ(P::activeSeconds(3600, events), 0);
}

// The limit of 30 is inclusive and applies to idle events alone. The 29 seconds and the 500-second
// events of other types are ignored, so one interruption and 100 - 30 = 70 active seconds remain.
TEST(ReadingMetricsPolicyTest, OnlyIdleEventsOfThirtySecondsOrMoreInterruptAndDeduct) {
  const std::vector<ReadingEvent> events{
      idle(kReadingStart, 29),
      idle(kReadingStart, 30),
      event(ReadingEventType::progress, kReadingStart, 500),
      event(ReadingEventType::focusLost, kReadingStart, 500),
      event(ReadingEventType::escapeSwitch, kReadingStart, 500),
      event(ReadingEventType::manualCheckpoint, kReadingStart, 500),
  };
  EXPECT_EQ(P::interruptionCount(events), 1);
  EXPECT_EQ(P::deductibleInactiveSeconds(events), 30);
  EXPECT_EQ(P::activeSeconds(100, events), 70);
}

// Two idle minutes from 100 seconds would give -20, which is held at 0. A session counts as having
// no duration when either its total or its active seconds are 0.
TEST(ReadingMetricsPolicyTest, DeductionsBeyondTheTotalLeaveZeroActiveSeconds) {
  const std::vector<ReadingEvent> events{idle(kReadingStart, 60), idle(kReadingStart, 60)};
  EXPECT_EQ(P::activeSeconds(100, events), 0);
  EXPECT_TRUE(P::isZeroDurationSession(100, 0));
  EXPECT_TRUE(P::isZeroDurationSession(0, 10));
  EXPECT_FALSE(P::isZeroDurationSession(1, 1));
}

// Four hours, 14400 seconds, is still plausible; one second more is not. Past the limit
// interruptions are not counted, and the flag decides whether active time becomes 0 or is still
// worked out as 14401 - 60 = 14341.
TEST(ReadingMetricsPolicyTest, FourHoursIsThePlausibilityLimit) {
  const std::vector<ReadingEvent> events{idle(kReadingStart, 60)};
  EXPECT_FALSE(P::isImplausibleSession(14400));
  EXPECT_TRUE(P::isImplausibleSession(14401));
  EXPECT_EQ(P::interruptionCount(events, 14400), 1);
  EXPECT_EQ(P::interruptionCount(events, 14401), 0);
  EXPECT_EQ(P::activeSeconds(14401, events, true), 0);
  EXPECT_EQ(P::activeSeconds(14401, events, false), 14341);
  EXPECT_EQ(P::activeSeconds(14400, events, true), 14340);
}

TEST(ReadingMetricsPolicyTest, TheClampMeasuresAnImplausibleSessionToItsLastEvent) {
  using R = P::ClampedActiveSeconds;
  // The latest event is not the last in the list, so the clamp has to look for the greatest time.
  const std::vector<ReadingEvent> events{
      idle(kReadingStart + minutes(3), 120),
      event(ReadingEventType::progress, kReadingStart + minutes(10)),
      event(ReadingEventType::progress, kReadingStart + minutes(5)),
  };
  // At the limit the stored length stands: 14400 - 120 = 14280. One second later the length runs
  // to the event at minute 10, giving 600 - 120 = 480. Without events nothing is left to measure.
  EXPECT_EQ(P::sanityClampedActiveSeconds(kReadingStart, 14400, events), (R{14280, false}));
  EXPECT_EQ(P::sanityClampedActiveSeconds(kReadingStart, 14401, events), (R{480, true}));
  EXPECT_EQ(P::sanityClampedActiveSeconds(kReadingStart, 14401, {}), (R{0, true}));
  // The last event before the start gives no length, still reported as clamped.
  const std::vector<ReadingEvent> early{event(ReadingEventType::progress, kReadingStart - minutes(1))};
  EXPECT_EQ(P::sanityClampedActiveSeconds(kReadingStart, 20000, early), (R{0, true}));
}

}  // namespace
}  // namespace ls
