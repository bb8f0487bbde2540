// The reader's idle and progress rules at their boundaries.
#include "core/storage/reader_session_event_policy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ls {
namespace {

// Rounding comes before the limit of 30: 29.5 becomes 30 and counts, 29.4 becomes 29 and does not.
// Values that no 64-bit integer can hold, such as infinity, NaN or 1e300, give no event, and a
// whitelisted reader gives none however long the pause.
TEST(ReaderSessionEventPolicyTest, IdleEventDurationRoundsHalvesAwayAndNeedsThirtySeconds) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double elapsed;
    bool whitelisted;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {29.4, false, std::nullopt},  {29.5, false, 30},           {30.0, false, 30},
      {14400.6, false, 14401},      {-0.0, false, std::nullopt}, {-1, false, std::nullopt},
      {inf, false, std::nullopt},   {-inf, false, std::nullopt}, {std::nan(""), false, std::nullopt},
      {1e300, false, std::nullopt}, {100, true, std::nullopt},   {29.5, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.elapsed << (c.whitelisted ? " whitelisted" : ""));
    EXPECT_EQ(ReaderSessionEventPolicy::idleEventDuration(c.elapsed, c.whitelisted), c.expected);
  }
}

// With nothing recorded yet, progress is always due. Exactly 30 seconds is enough, 29.999 is not,
// and a time before the last event, as after a clock set back, records nothing.
TEST(ReaderSessionEventPolicyTest, ProgressIsThrottledToOneEveryThirtySeconds) {
  const Timestamp last = timestampFromSeconds(1'700'000'000);
  const auto after = [&](double seconds) {
    return last +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(seconds));
  };
  EXPECT_TRUE(ReaderSessionEventPolicy::shouldRecordProgress(std::nullopt, last));
  EXPECT_TRUE(ReaderSessionEventPolicy::shouldRecordProgress(last, after(30.0)));
  EXPECT_FALSE(ReaderSessionEventPolicy::shouldRecordProgress(last, after(29.999)));
  EXPECT_FALSE(ReaderSessionEventPolicy::shouldRecordProgress(last, after(-5)));
}

}  // namespace
}  // namespace ls
