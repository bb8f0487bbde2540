/*
 * Checks how long the reader's short messages stay up, using a hand-moved clock instead of real
 * waiting. The banners hand their hide tasks to the fake scheduler, and each test advances to just
 * before and exactly at the expected end.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/reader/reader_feedback_banners.h"

namespace ls {
namespace {

// Runs scheduled tasks when the test moves its clock.
struct FakeTimers {
  int now = 0;
  // Keyed by due time, so the first entry is the next to run; tasks due at the same time keep the
  // order they were added in.
  std::multimap<int, std::function<void()>> pending;
  ReaderFeedbackBanners::Scheduler scheduler() {
    // The lambda holds a pointer to this object, so the timers must outlive whatever uses the
    // scheduler. The tests declare them before the banners for that reason.
    return [this](int delay, std::function<void()> task) { pending.emplace(now + delay, std::move(task)); };
  }
  void advanceTo(int time) {
    while (!pending.empty() && pending.begin()->first <= time) {
      // The task is moved out and its entry erased before it runs, because it may schedule more.
      // The clock stands at its due time meanwhile, so new delays count from there, and the loop
      // picks up those falling due by the target time.
      auto task = std::move(pending.begin()->second);
      now = pending.begin()->first;
      pending.erase(pending.begin());
      task();
    }
    now = time;
  }
};

TEST(ReaderFeedbackBanners, TheSameSaveTwiceSharesTheFirstLifetime) {
  FakeTimers timers;
  ReaderFeedbackBanners banners(timers.scheduler());
  banners.showSaveFeedback(ReaderSaveFeedbackContent::saved());
  timers.advanceTo(1000);
  // A repeat at 1000 does not restart the lifetime of 1600; otherwise the message would last until
  // 2600.
  banners.showSaveFeedback(ReaderSaveFeedbackContent::saved());
  timers.advanceTo(1599);
  EXPECT_TRUE(banners.saveFeedback());
  timers.advanceTo(1600);
  EXPECT_FALSE(banners.saveFeedback());
  // A different content shown meanwhile is not cut short by the older timer.
  banners.showSaveFeedback(ReaderSaveFeedbackContent::saved());
  timers.advanceTo(2000);
  banners.showSaveFeedback({"另一条", "star"});
  // The save shown at 1600 has its timer due now, at 3200, while the other message, shown at 2000,
  // must last until 3600.
  timers.advanceTo(3200);
  EXPECT_TRUE(banners.saveFeedback());
  timers.advanceTo(3600);
  EXPECT_FALSE(banners.saveFeedback());
}

TEST(ReaderFeedbackBanners, LocatingStaysUntilAnOutcomeReplacesIt) {
  FakeTimers timers;
  int changes = 0;
  ReaderFeedbackBanners banners(timers.scheduler(), [&] { ++changes; });
  banners.showJumpFeedback(ReaderJumpFeedbackContent::locating());
  banners.showJumpFeedback(ReaderJumpFeedbackContent::locating());
  timers.advanceTo(60000);
  EXPECT_EQ(banners.jumpFeedback(), ReaderJumpFeedbackContent::locating());
  banners.showJumpFeedback(ReaderJumpFeedbackContent::notFound());
  timers.advanceTo(62199);
  EXPECT_TRUE(banners.jumpFeedback()->isWarning);
  timers.advanceTo(62200);
  EXPECT_FALSE(banners.jumpFeedback());
  // Four notifications: the two locating calls, the repeat included, then the outcome at 60000 and
  // its removal 2200 later.
  EXPECT_EQ(changes, 4);
}

TEST(ReaderFeedbackBanners, ResumeIndicatorFromASavedPosition) {
  FakeTimers timers;
  ReaderFeedbackBanners banners(timers.scheduler());
  banners.triggerResumeIndicator(0.01);
  EXPECT_FALSE(banners.showResumeIndicator());
  // The limit is exclusive: 0.01 shows nothing, 0.011 does.
  banners.triggerResumeIndicator(0.011);
  EXPECT_TRUE(banners.showResumeIndicator());
  timers.advanceTo(2999);
  EXPECT_TRUE(banners.showResumeIndicator());
  timers.advanceTo(3000);
  EXPECT_FALSE(banners.showResumeIndicator());
}

TEST(ReaderFeedbackBanners, TimersAfterTheBannersAreGoneDoNothing) {
  FakeTimers timers;
  {
    ReaderFeedbackBanners banners(timers.scheduler());
    banners.showSaveFeedback(ReaderSaveFeedbackContent::saved());
    banners.showJumpFeedback(ReaderJumpFeedbackContent::found());
    banners.triggerResumeIndicator(0.5);
  }
  // The hide tasks are still pending when the banners are destroyed, so they run here without
  // their owner; the empty queue confirms that they did run.
  timers.advanceTo(10000);
  EXPECT_TRUE(timers.pending.empty());
}

}  // namespace
}  // namespace ls
