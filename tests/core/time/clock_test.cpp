/*
 * Checks that a ManualClock moves only when told to, and that the shared SystemClock follows the
 * system time.
 */
#include "core/time/clock.h"

#include <gtest/gtest.h>

namespace ls {
namespace {

using namespace std::chrono;

TEST(ManualClockTest, StandsStillUntilMoved) {
  Timestamp start{seconds{1704164645}};
  ManualClock clock(start);
  EXPECT_EQ(clock.now(), start);
  clock.advance(minutes{90});
  EXPECT_EQ(clock.now(), start + minutes{90});
  clock.advance(-hours{2});
  // 90 minutes forward and 120 back: the clock may go behind its start.
  EXPECT_EQ(clock.now(), start - minutes{30});
  clock.set(Timestamp{});
  EXPECT_EQ(clock.now(), Timestamp{});
}

TEST(SystemClockTest, SharedInstanceReadsTheSystemTime) {
  auto clock = SystemClock::shared();
  ASSERT_EQ(clock, SystemClock::shared());
  Timestamp before = system_clock::now();
  Timestamp now = clock->now();
  // Equality is allowed, since neighbouring readings can be the same.
  EXPECT_LE(before, now);
  EXPECT_LE(now, system_clock::now());
}

}  // namespace
}  // namespace ls
