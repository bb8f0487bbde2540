#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "import/runs/auto_import_loop.h"
#include "import/watchdog/import_item_watchdog.h"

namespace ls {
namespace {

AutoImportSettings on(std::int64_t minutes) { return {true, true, minutes}; }

TEST(AutoImportLoopRules, IntervalsHaveAFloorAndAFallback) {
  EXPECT_EQ(AutoImportLoopRules::weChat().intervalMinutes(on(2)), 5);
  EXPECT_EQ(AutoImportLoopRules::weChat().intervalMinutes(on(45)), 45);
  EXPECT_EQ(AutoImportLoopRules::weChat().intervalMinutes(std::nullopt), 30);
  EXPECT_EQ(AutoImportLoopRules::feeds().intervalMinutes(on(5)), 15);
  EXPECT_EQ(AutoImportLoopRules::feeds().intervalMinutes(on(90)), 90);
  EXPECT_EQ(AutoImportLoopRules::feeds().intervalMinutes(std::nullopt), 60);
}

// Settings read in turn from a script; the last entry repeats.
struct Script {
  std::deque<std::optional<AutoImportSettings>> reads;
  std::vector<double> sleeps;
  int passes = 0;

  AutoImportLoop::ReadSettings reader() {
    return [this] {
      auto value = reads.front();
      if (reads.size() > 1) reads.pop_front();
      return value;
    };
  }
  AutoImportLoop::Sleep sleeper() {
    return [this](double seconds, std::stop_token) { sleeps.push_back(seconds); };
  }
};

TEST(AutoImportLoop, SleepsFirstThenUsesTheIntervalReadAfterEachPass) {
  Script script;
  // Before pass 1, after pass 1, before pass 2, after pass 2, before pass 3 (switched off).
  script.reads = {on(45), on(2), on(2), std::nullopt, AutoImportSettings{true, false, 20}};
  AutoImportLoop loop(AutoImportLoopRules::weChat(), script.reader(), [&](std::stop_token) { ++script.passes; },
                      script.sleeper());
  loop.run(45, {});
  EXPECT_EQ(script.passes, 2);
  EXPECT_EQ(script.sleeps, (std::vector<double>{45 * 60, 5 * 60, 30 * 60}));
}

TEST(AutoImportLoop, SwitchingEitherSwitchOffEndsTheLoopBeforeItsNextPass) {
  for (const auto& off : {AutoImportSettings{false, true, 20}, AutoImportSettings{true, false, 20}}) {
    Script script;
    script.reads = {off};
    AutoImportLoop loop(AutoImportLoopRules::feeds(), script.reader(), [&](std::stop_token) { ++script.passes; },
                        script.sleeper());
    loop.run(15, {});
    EXPECT_EQ(script.passes, 0);
    EXPECT_EQ(script.sleeps.size(), 1u);
  }
}

TEST(AutoImportLoop, AFailingPassIsTriedAgain) {
  Script script;
  script.reads = {on(20), on(20), on(20), on(20), AutoImportSettings{}};
  AutoImportLoop loop(AutoImportLoopRules::feeds(), script.reader(),
                      [&](std::stop_token) {
                        ++script.passes;
                        throw std::runtime_error("feed unreachable");
                      },
                      script.sleeper());
  loop.run(20, {});
  EXPECT_EQ(script.passes, 2);
}

TEST(AutoImportLoop, AStopDuringTheSleepEndsWithoutAPass) {
  Script script;
  script.reads = {on(20)};
  std::stop_source stop;
  AutoImportLoop loop(AutoImportLoopRules::feeds(), script.reader(), [&](std::stop_token) { ++script.passes; },
                      [&](double, std::stop_token) { stop.request_stop(); });
  loop.run(20, stop.get_token());
  EXPECT_EQ(script.passes, 0);
}

// A loop on its own thread, sleeping until stopped, whose passes the test never reaches.
struct Threaded {
  std::mutex mutex;
  std::optional<AutoImportSettings> settings;

  AutoImportLoop make() {
    return AutoImportLoop(
        AutoImportLoopRules::weChat(),
        [this] {
          std::lock_guard lock(mutex);
          return settings;
        },
        [](std::stop_token) {}, ImportItemWatchdog::defaultSleep);
  }
  void set(std::optional<AutoImportSettings> value) {
    std::lock_guard lock(mutex);
    settings = value;
  }
};

TEST(AutoImportLoop, SchedulingStartsReplacesAndStopsTheLoop) {
  Threaded threaded;
  auto loop = threaded.make();
  threaded.set(AutoImportSettings{true, false, 30});
  EXPECT_FALSE(loop.schedule());
  EXPECT_FALSE(loop.isRunning());

  threaded.set(on(30));
  EXPECT_TRUE(loop.schedule());
  EXPECT_TRUE(loop.isRunning());
  EXPECT_TRUE(loop.schedule());  // replaces the running loop: still exactly one
  EXPECT_TRUE(loop.isRunning());

  threaded.set(AutoImportSettings{true, true, 30});
  EXPECT_TRUE(loop.schedule(/*suspended=*/true));

  threaded.set(AutoImportSettings{true, false, 30});
  EXPECT_TRUE(loop.schedule(/*suspended=*/true));  // suspended: the running loop is left alone
  EXPECT_TRUE(loop.isRunning());
  EXPECT_FALSE(loop.schedule());
  EXPECT_FALSE(loop.isRunning());

  threaded.set(on(30));
  EXPECT_TRUE(loop.schedule());
  loop.stop();
  EXPECT_FALSE(loop.isRunning());
}


// A pass that waits for the test, as a pass waits for the extractor on the interface thread that
// stops the loop; the 30 s bound only keeps a broken test from hanging. Shared with the pass.
struct HeldPass {
  std::mutex mutex;
  std::condition_variable changed;
  int passes = 0;
  bool released = false;
  bool gaveUp = false;
  bool ended = false;
  bool sawStop = false;

  // A loop whose sleeps end at once and whose pass is this one.
  static std::unique_ptr<AutoImportLoop> loop(const std::shared_ptr<HeldPass>& held) {
    return std::make_unique<AutoImportLoop>(
        AutoImportLoopRules::feeds(), [] { return std::optional(on(20)); },
        [held](std::stop_token stop) { held->run(stop); }, [](double, std::stop_token) {});
  }
  void run(std::stop_token stop) {
    std::unique_lock lock(mutex);
    ++passes;
    changed.notify_all();
    gaveUp = !changed.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
    sawStop = stop.stop_requested();
    ended = true;
    changed.notify_all();
  }
  template <class Condition>
  bool waitFor(Condition condition) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), condition);
  }
  bool hasEnded() {
    std::lock_guard lock(mutex);
    return ended;
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// Stopping returns while the pass is held (it may be waiting for the stopping thread); the join
// at quit, or the loop's end, waits for the pass to notice the stop.
TEST(AutoImportLoop, StoppingNeverWaitsForTheRunningPassAndTheJoinWaitsForItsEnd) {
  using namespace std::chrono_literals;
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "joined");
    auto held = std::make_shared<HeldPass>();
    auto loop = HeldPass::loop(held);
    ASSERT_TRUE(loop->schedule());
    ASSERT_TRUE(held->waitFor([&] { return held->passes == 1; }));
    loop->stop();
    EXPECT_FALSE(loop->isRunning());
    EXPECT_FALSE(held->hasEnded());
    auto joined = std::async(std::launch::async, [&loop, destroy] {
      if (destroy) {
        loop.reset();
      } else {
        loop->stopAndJoin();
      }
    });
    EXPECT_EQ(joined.wait_for(50ms), std::future_status::timeout) << "the join did not wait for the pass";
    held->release();
    joined.get();
    EXPECT_TRUE(held->hasEnded());
    EXPECT_TRUE(held->sawStop);
    EXPECT_FALSE(held->gaveUp);
    EXPECT_EQ(held->passes, 1);
    if (!destroy) EXPECT_FALSE(loop->schedule()) << "a joined loop started again";
  }
}

TEST(AutoImportLoop, TheEndOfAStoppedLoopIsKnownOnceItsThreadHasEnded) {
  using namespace std::chrono_literals;
  auto held = std::make_shared<HeldPass>();
  auto loop = HeldPass::loop(held);
  EXPECT_EQ(loop->stop().wait_for(0s), std::future_status::ready);  // nothing ran

  ASSERT_TRUE(loop->schedule());
  ASSERT_TRUE(held->waitFor([&] { return held->passes == 1; }));
  const std::shared_future<void> end = loop->stop();
  EXPECT_EQ(end.wait_for(0s), std::future_status::timeout);
  // A second stop knows the same end.
  EXPECT_EQ(loop->stop().wait_for(0s), std::future_status::timeout);
  held->release();
  end.wait();
  EXPECT_TRUE(held->hasEnded());
}

}  // namespace
}  // namespace ls
