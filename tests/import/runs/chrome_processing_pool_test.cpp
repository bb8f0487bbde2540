/*
 * Runs ChromeProcessingPool on numbered candidates and checks how many work at once, what is
 * collected, and how timeouts, exceptions and cancelled batches end. Time is under the tests'
 * control: Timer replaces the watchdog's sleep and steppingClock replaces the clock, so a 30
 * second timeout passes without waiting. The process callbacks may run side by side and use
 * atomics or a mutex, while the collect callbacks write to plain variables and count on being
 * called one at a time. The last test covers the buffer that puts outcomes back in order.
 */
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/runs/chrome_processing_pool.h"
#include "import/runs/text_measures.h"

namespace ls {
namespace {

std::vector<CapturedChromeTabCandidate> candidates(int count) {
  std::vector<CapturedChromeTabCandidate> list;
  for (int i = 0; i < count; ++i) {
    CapturedChromeTabCandidate c;
    c.sequence = i;
    c.tab.url = "https://example.com/" + std::to_string(i);
    c.html = "<p>" + std::to_string(i) + "</p>";
    list.push_back(c);
  }
  return list;
}

ChromeTabProcessingOutcome preparedOutcome(const CapturedChromeTabCandidate& c) {
  ArticleImportPreview preview;
  preview.sourceUrl = c.tab.url;
  return ChromeTabProcessingOutcome::prepared(c, preview);
}

// A timer that never fires on its own: it waits for the stop, or for release(). Timer threads
// the watchdog has given up on may outlive the test, so they share its state.
class Timer {
 public:
  ImportItemWatchdog::Sleep sleep() {
    // Takes its own shared_ptr to the state, not this, so a sleeping thread can go on after the
    // Timer is destroyed.
    return [state = state_](double, std::stop_token stop) {
      std::unique_lock lock(state->mutex);
      // The wait gives back the value of fire, so false means the stop came first. A normal return
      // tells the watchdog that time is up; the exception tells it the sleep was cut short.
      if (!state->changed.wait(lock, stop, [&] { return state->fire; })) throw std::runtime_error("stopped");
    };
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    // Stays true from here on, so a sleep that begins after release() returns at once and cannot
    // miss the signal.
    state_->fire = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool fire = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A clock that moves by `step` on every reading, counted per thread, so each child sees its own
// start and end one step apart.
ChromeProcessingPool::Clock steppingClock(std::chrono::milliseconds step) {
  return [step] {
    // The count lives as long as its thread and may carry over from an earlier test, so only the
    // gap between two readings means anything. The one hour base keeps readings above zero when
    // the step is negative.
    thread_local std::int64_t readings = 0;
    return std::chrono::steady_clock::time_point{} + std::chrono::hours(1) + step * ++readings;
  };
}

TEST(ChromeProcessingPool, NeverRunsMoreThanTheLimitAndCollectsEveryItem) {
  Timer timer;
  std::atomic<int> running{0}, highest{0};
  std::vector<std::int64_t> collected;
  ChromeProcessingPool::Options options;
  options.sleep = timer.sleep();
  const bool aborted = ChromeProcessingPool::run(
      candidates(10),
      [&](const CapturedChromeTabCandidate& c, std::stop_token) {
        const int now = ++running;
        int seen = highest.load();
        // Raises highest to now unless another thread has already gone higher. A failed exchange
        // reloads seen with the current value, so the loop ends once seen has caught up.
        while (now > seen && !highest.compare_exchange_weak(seen, now)) {
        }
        // Gives other workers a chance to overlap while this one still counts as running.
        std::this_thread::yield();
        --running;
        return preparedOutcome(c);
      },
      [&](ChromeTabProcessingOutcome outcome, double) {
        EXPECT_EQ(outcome.kind, ChromeTabProcessingOutcome::Kind::prepared);
        collected.push_back(outcome.candidate.sequence);
      },
      [] { return true; }, options);
  EXPECT_FALSE(aborted);
  // No limit is set in the options, so this checks the default of 4.
  EXPECT_LE(highest.load(), 4);
  // Items finish in no fixed order; sorting leaves only the question of whether each of the ten
  // was collected once.
  std::sort(collected.begin(), collected.end());
  EXPECT_EQ(collected, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ChromeProcessingPool, StartsUpToTheLimitAtOnce) {
  Timer timer;
  std::mutex mutex;
  std::condition_variable bothStarted;
  int started = 0;
  ChromeProcessingPool::Options options;
  options.sleep = timer.sleep();
  int preparedCount = 0;
  ChromeProcessingPool::run(
      candidates(2),
      [&](const CapturedChromeTabCandidate& c, std::stop_token) {
        // The wait below lets go of this mutex, which is how the second item can enter and raise
        // started to 2. The 60 second bound turns a pool that runs items one by one into a failed
        // check, not a hang.
        std::unique_lock lock(mutex);
        ++started;
        bothStarted.notify_all();
        // Each waits for the other: only a pool that starts both at once gets past this.
        if (!bothStarted.wait_for(lock, std::chrono::seconds(60), [&] { return started == 2; })) {
          return ChromeTabProcessingOutcome::failed(c, "not started together");
        }
        return preparedOutcome(c);
      },
      [&](ChromeTabProcessingOutcome outcome, double) {
        if (outcome.kind == ChromeTabProcessingOutcome::Kind::prepared) ++preparedCount;
      },
      [] { return true; }, options);
  EXPECT_EQ(preparedCount, 2);
}

TEST(ChromeProcessingPool, AnItemPastTheWatchdogFailsWithItsReasonAndTheRestGoOn) {
  Timer timer;
  ChromeProcessingPool::Options options;
  options.itemTimeout = 30;
  options.sleep = timer.sleep();
  // Start and end are read one step apart, so an item appears to take 30 s, the same as its
  // timeout.
  options.now = steppingClock(std::chrono::seconds(30));
  std::vector<ChromeTabProcessingOutcome> collected;
  std::vector<double> durations;
  ChromeProcessingPool::run(
      candidates(2),
      [](const CapturedChromeTabCandidate& c, std::stop_token stop) {
        if (c.sequence == 0) {
          // Hangs until the watchdog gives up on it.
          std::mutex m;
          std::condition_variable_any never;
          std::unique_lock lock(m);
          // The predicate is never true, so only the stop request ends this wait. The prepared
          // outcome returned afterwards comes too late: the item is still collected as failed.
          never.wait(lock, stop, [] { return false; });
        }
        return preparedOutcome(c);
      },
      [&](ChromeTabProcessingOutcome outcome, double milliseconds) {
        // Releasing the timer only here fixes the order: item 1 is collected before item 0 can
        // time out, so the positions checked below are certain.
        if (outcome.candidate.sequence == 1) timer.release();  // the quick item is in: now let time run out
        collected.push_back(std::move(outcome));
        durations.push_back(milliseconds);
      },
      [] { return true; }, options);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected[0].candidate.sequence, 1);
  EXPECT_EQ(collected[0].kind, ChromeTabProcessingOutcome::Kind::prepared);
  EXPECT_EQ(collected[1].candidate.sequence, 0);
  EXPECT_EQ(collected[1].kind, ChromeTabProcessingOutcome::Kind::failed);
  EXPECT_EQ(collected[1].failureReason, "item_watchdog_timeout: 单项处理超过 30 秒未返回，已跳过该项继续导入其余内容");
  EXPECT_DOUBLE_EQ(durations[1], 30000);
}

TEST(ChromeProcessingPool, FailuresAndClockAnomalies) {
  Timer timer;
  ChromeProcessingPool::Options options;
  options.sleep = timer.sleep();
  // Each reading is 5 ms earlier than the last, so the measured duration would be -5; the pool
  // must report 0.
  options.now = steppingClock(std::chrono::milliseconds(-5));
  std::vector<std::string> reasons;
  std::vector<double> durations;
  ChromeProcessingPool::run(
      candidates(1),
      [](const CapturedChromeTabCandidate&, std::stop_token) -> ChromeTabProcessingOutcome {
        // The exception must not leave the pool; its text becomes the failure reason of the item.
        throw std::runtime_error("extractor crashed");
      },
      [&](ChromeTabProcessingOutcome outcome, double milliseconds) {
        reasons.push_back(outcome.failureReason);
        durations.push_back(milliseconds);
      },
      [] { return true; }, options);
  EXPECT_EQ(reasons, std::vector<std::string>{"extractor crashed"});
  EXPECT_EQ(durations, std::vector<double>{0});
}

TEST(ChromeProcessingPool, ASupersededBatchStopsWithoutCollecting) {
  Timer timer;
  ChromeProcessingPool::Options options;
  // With one task at a time the count below is exact: the first item runs, the batch is then found
  // to be out of date, its result is dropped and no second item starts.
  options.maxConcurrentTasks = 1;
  options.sleep = timer.sleep();
  std::atomic<int> processed{0};
  int collected = 0;
  const auto process = [&](const CapturedChromeTabCandidate& c, std::stop_token) {
    ++processed;
    return preparedOutcome(c);
  };
  const auto collect = [&](ChromeTabProcessingOutcome, double) { ++collected; };
  EXPECT_TRUE(ChromeProcessingPool::run(candidates(3), process, collect, [] { return false; }, options));
  EXPECT_EQ(processed.load(), 1);
  EXPECT_EQ(collected, 0);

  std::stop_source cancelled;
  // Stopped before the run begins. The batch itself is current this time, so the true result can
  // come only from the token.
  cancelled.request_stop();
  EXPECT_TRUE(ChromeProcessingPool::run(candidates(3), process, collect, [] { return true; }, options,
                                        cancelled.get_token()));
  EXPECT_EQ(collected, 0);

  // With no room for a task the run ends at once and does not count as aborted.
  options.maxConcurrentTasks = 0;
  EXPECT_FALSE(ChromeProcessingPool::run(candidates(3), process, collect, [] { return true; }, options));
  // Only one more than after the first run, so the last two runs together processed a single item;
  // three items run to the end would have added three.
  EXPECT_EQ(processed.load(), 2);
}

TEST(InOrderOutcomeBuffer, HoldsLaterOutcomesUntilTheGapCloses) {
  InOrderOutcomeBuffer<std::string> buffer;
  buffer.file(2, "c");
  // Number 2 is held, because the buffer hands out outcomes from 0 upwards and gives an empty
  // result while the next one is missing.
  EXPECT_FALSE(buffer.takeNext());
  buffer.file(0, "a");
  EXPECT_EQ(buffer.takeNext(), "a");
  EXPECT_FALSE(buffer.takeNext());
  buffer.file(1, "b");
  EXPECT_EQ(buffer.takeNext(), "b");
  // Filing 1 closed the gap, so 2 follows without being filed again.
  EXPECT_EQ(buffer.takeNext(), "c");
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.nextSequence(), 3);
}

}  // namespace
}  // namespace ls
