// The serial gate, the sleep and the watchdog race on the event loop.

#include <cmath>
#include <exception>
#include <memory>
#include <stop_token>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/extraction/async_serial_gate.h"
#include "app/webengine/event_loop_race.h"
#include "app/ui/event_loop_sleep.h"
#include "app/ui/one_shot.h"
#include "import/watchdog/cancellation_error.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

QCoro::Task<void> holdGate(AsyncSerialGate* gate, std::vector<int>* order, int id) {
  co_await gate->acquire();
  order->push_back(id);
}

TEST(AsyncSerialGate, ServesWaitersInArrivalOrder) {
  AsyncSerialGate gate;
  std::vector<int> order;
  auto first = holdGate(&gate, &order, 1);
  auto second = holdGate(&gate, &order, 2);
  auto third = holdGate(&gate, &order, 3);
  EXPECT_EQ(order, std::vector<int>({1}));
  EXPECT_EQ(gate.waiterCount(), 2u);

  gate.release();
  test::processEventsUntil([&] { return order.size() == 2; });
  EXPECT_EQ(order, std::vector<int>({1, 2}));
  EXPECT_TRUE(gate.operationInFlight());
  gate.release();
  test::processEventsUntil([&] { return order.size() == 3; });
  EXPECT_EQ(order, std::vector<int>({1, 2, 3}));

  gate.release();
  EXPECT_FALSE(gate.operationInFlight());
  gate.release();  // releasing a free gate leaves it free
  EXPECT_FALSE(gate.operationInFlight());
}

// The race waits for its timer after the operation has won, so a stopped sleep must end at once.
TEST(EventLoopSleep, AStopEndsTheWaitLongBeforeItsTime) {
  enum class StopFrom { beforeTheCall, thisThread, anotherThread };
  for (StopFrom from : {StopFrom::beforeTheCall, StopFrom::thisThread, StopFrom::anotherThread}) {
    SCOPED_TRACE(static_cast<int>(from));
    std::stop_source source;
    if (from == StopFrom::beforeTheCall) source.request_stop();
    auto sleeping = sleepOnEventLoop(3600, source.get_token());
    if (from == StopFrom::thisThread) source.request_stop();
    if (from == StopFrom::anotherThread) std::thread([&source] { source.request_stop(); }).join();
    EXPECT_THROW(test::runTask(std::move(sleeping)), CancellationError);
  }
}

// A sleep the test ends by hand; a stop ends it at once, as sleepOnEventLoop's does. Nothing of
// the timer is touched once a wait has begun, so a wait may outlive it.
struct ManualTimer {
  std::vector<double> requested;
  std::vector<OneShot<Unit>> pending;

  EventLoopSleep sleep() {
    return [this](double seconds, std::stop_token stop) -> QCoro::Task<void> {
      return wait(this, seconds, std::move(stop));
    };
  }
  void fire() {
    for (auto& wait : std::exchange(pending, {})) wait.resolve({});
  }
  static QCoro::Task<void> wait(ManualTimer* timer, double seconds, std::stop_token stop) {
    timer->requested.push_back(seconds);
    OneShot<Unit> done;
    timer->pending.push_back(done);
    std::stop_callback onStop(stop, [done]() mutable { done.reject(std::make_exception_ptr(CancellationError())); });
    co_await done;
  }
};

QCoro::Task<std::string> answerWhen(OneShot<std::string> answer) { co_return co_await answer; }

// Every callback handed to a race holds a share of one witness: once the test lets go of its own
// share, the witness expires exactly when every frame of the race has ended.
struct FrameWitness {
  std::shared_ptr<int> share = std::make_shared<int>(0);
  std::weak_ptr<int> watch = share;
  bool framesEnded() const { return watch.expired(); }
};

// The race's value, and whether every frame of the race had ended when its caller resumed.
QCoro::Task<std::pair<std::string, bool>> awaitRace(QCoro::Task<std::string> race, const FrameWitness* witness) {
  std::string value = co_await race;
  co_return std::make_pair(std::move(value), witness->framesEnded());
}

TEST(EventLoopRace, TheOperationWinsAndNoFrameOfTheTimerOutlivesTheRace) {
  ManualTimer timer;
  OneShot<std::string> answer;
  FrameWitness witness;
  bool hookRan = false;
  std::vector<std::size_t> timersAtStart;
  auto race = raceOnEventLoop<std::string>(
      2.5, timer.sleep(), [share = witness.share] { return std::make_exception_ptr(std::runtime_error("late")); },
      [&hookRan, share = witness.share] { hookRan = true; },
      [&, share = witness.share, answer] {
        timersAtStart.push_back(timer.requested.size());
        return answerWhen(answer);
      });
  witness.share.reset();
  answer.resolve("done");
  const auto [value, framesEndedOnResume] = test::runTask(awaitRace(std::move(race), &witness));
  EXPECT_EQ(value, "done");
  EXPECT_TRUE(framesEndedOnResume);
  // The budget ran from the call: the timer was asked for before the operation took its first step.
  EXPECT_EQ(timersAtStart, std::vector<std::size_t>({1}));
  EXPECT_EQ(timer.requested, std::vector<double>({2.5}));
  EXPECT_FALSE(hookRan);
}

TEST(EventLoopRace, TheTimerWinsRunsTheHookFirstAndDropsTheLateValue) {
  ManualTimer timer;
  OneShot<std::string> answer;
  FrameWitness witness;
  std::vector<std::string> events;
  auto race = raceOnEventLoop<std::string>(
      1, timer.sleep(),
      [&events, share = witness.share] {
        events.push_back("error made");
        return std::make_exception_ptr(std::runtime_error("timed out"));
      },
      [&events, share = witness.share] { events.push_back("hook"); },
      [answer, share = witness.share] { return answerWhen(answer); });
  witness.share.reset();
  timer.fire();
  try {
    test::runTask(std::move(race));
    FAIL() << "expected the time-out";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "timed out");
  }
  EXPECT_EQ(events, std::vector<std::string>({"error made", "hook"}));
  // The operation is left to its owner; it ends once its answer comes, and the answer is dropped.
  EXPECT_FALSE(witness.framesEnded());
  answer.resolve("late");
  test::processEventsUntil([&] { return witness.framesEnded(); });
  EXPECT_EQ(events.size(), 2u);
}

TEST(EventLoopRace, NoBudgetRunsTheOperationAlone) {
  for (double budget : {0.0, -1.0, std::nan("")}) {
    ManualTimer timer;
    OneShot<std::string> answer;
    answer.resolve("inline");
    auto race = raceOnEventLoop<std::string>(
        budget, timer.sleep(), [] { return std::make_exception_ptr(std::runtime_error("never")); }, {},
        [answer] { return answerWhen(answer); });
    EXPECT_EQ(test::runTask(std::move(race)), "inline");
    EXPECT_TRUE(timer.requested.empty());
  }
}

}  // namespace
}  // namespace ls
