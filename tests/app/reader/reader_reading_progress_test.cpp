/*
 * Feeds scroll reports to ReaderReadingProgress and checks the effects it asks for: storing the
 * position, writing a progress event and marking the end as reached. beginLoad names the article
 * and says whether a new session starts, and reports count only for that article. The time is
 * passed in with each report, so the 30 second throttle is tested without waiting.
 */
#include <gtest/gtest.h>

#include "app/reader/reader_reading_progress.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

TEST(ReaderReadingProgress, TwoMinutesOfScrollingWriteFiveEvents) {
  ReaderReadingProgress progress;
  progress.beginLoad(7, true);
  const Timestamp start{};
  int events = 0;
  int stores = 0;
  for (auto t = 0s; t <= 120s; t += 1s) {
    auto effects = progress.onScrollReport(7, 0.3, true, start + t);
    events += effects.writeProgressEvent;
    stores += effects.storePosition;
  }
  // Reports arrive at 0, 1, ... 120 seconds, which makes 121 stored positions. Events pass at 0,
  // 30, 60, 90 and 120, which makes 5.
  EXPECT_EQ(events, 5);
  EXPECT_EQ(stores, 121);
}

TEST(ReaderReadingProgress, WithoutASessionOnlyThePositionAndTheEndMark) {
  ReaderReadingProgress progress;
  progress.beginLoad(7, false);
  // Just under the end mark, which is reached at exactly 0.96.
  auto effects = progress.onScrollReport(7, 0.9599, false, Timestamp{});
  EXPECT_TRUE(effects.storePosition);
  EXPECT_FALSE(effects.writeProgressEvent);
  EXPECT_FALSE(progress.readerReachedEnd());
  progress.onScrollReport(7, 0.96, false, Timestamp{});
  EXPECT_TRUE(progress.readerReachedEnd());
  progress.onScrollReport(7, 0.1, false, Timestamp{});
  EXPECT_TRUE(progress.readerReachedEnd()) << "scrolling back up keeps the mark";
  progress.beginLoad(7, false);
  EXPECT_FALSE(progress.readerReachedEnd());
}

TEST(ReaderReadingProgress, AClockSetBackWaitsUntilItPassesTheLastEvent) {
  ReaderReadingProgress progress;
  progress.beginLoad(7, true);
  const Timestamp at = Timestamp{} + 1000s;
  EXPECT_TRUE(progress.onScrollReport(7, 0.2, true, at).writeProgressEvent);
  // 600 seconds before the last event counts as too early, as does 29 seconds after it; 30 is
  // enough.
  EXPECT_FALSE(progress.onScrollReport(7, 0.2, true, at - 600s).writeProgressEvent);
  EXPECT_FALSE(progress.onScrollReport(7, 0.2, true, at + 29s).writeProgressEvent);
  EXPECT_TRUE(progress.onScrollReport(7, 0.2, true, at + 30s).writeProgressEvent);
  // A reload that keeps the session keeps the throttle; a new session starts afresh.
  progress.beginLoad(7, false);
  EXPECT_FALSE(progress.onScrollReport(7, 0.2, true, at + 31s).writeProgressEvent);
  progress.beginLoad(8, true);
  // Just 2 seconds after the event at 30, yet written, because the new session forgot the old
  // throttle.
  EXPECT_TRUE(progress.onScrollReport(8, 0.2, true, at + 32s).writeProgressEvent);
}

TEST(ReaderReadingProgress, AReportFromThePreviousArticlesPageIsDropped) {
  ReaderReadingProgress progress;
  progress.beginLoad(7, true);
  progress.beginLoad(8, true);
  // 0.99 would store, write and mark the end, were article 8 not the one loaded.
  auto effects = progress.onScrollReport(7, 0.99, true, Timestamp{});
  EXPECT_FALSE(effects.storePosition);
  EXPECT_FALSE(effects.writeProgressEvent);
  EXPECT_FALSE(progress.readerReachedEnd());
  progress.clear();
  EXPECT_FALSE(progress.onScrollReport(8, 0.5, true, Timestamp{}).storePosition);
}

}  // namespace
}  // namespace ls
