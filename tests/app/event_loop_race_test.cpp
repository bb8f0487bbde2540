// The serial gate and the watchdog race on the event loop.

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/extraction/async_serial_gate.h"
#include "app/webengine/event_loop_race.h"
#include "app/webengine/one_shot.h"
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

// A sleep the test ends by hand.
struct ManualTimer {
  OneShot<Unit> fired;
  std::vector<double> requested;

  EventLoopSleep sleep() {
    return [this](double seconds, std::stop_token stop) -> QCoro::Task<void> {
      return wait(this, seconds, std::move(stop));
    };
  }
  static QCoro::Task<void> wait(ManualTimer* timer, double seconds, std::stop_token stop) {
    timer->requested.push_back(seconds);
    co_await timer->fired;
    if (stop.stop_requested()) throw CancellationError();
  }
};

QCoro::Task<std::string> answerWhen(OneShot<std::string> answer) { co_return co_await answer; }

TEST(EventLoopRace, TheOperationWinsAndTheTimerIsStopped) {
  ManualTimer timer;
  OneShot<std::string> answer;
  bool hookRan = false;
  auto race = raceOnEventLoop<std::string>(
      2.5, timer.sleep(), [] { return std::make_exception_ptr(std::runtime_error("late")); },
      [&] { hookRan = true; }, [answer] { return answerWhen(answer); });
  answer.resolve("done");
  EXPECT_EQ(test::runTask(std::move(race)), "done");
  timer.fired.resolve({});
  test::processEventsUntil([] { return true; });
  EXPECT_EQ(timer.requested, std::vector<double>({2.5}));
  EXPECT_FALSE(hookRan);
}

TEST(EventLoopRace, TheTimerWinsRunsTheHookFirstAndDropsTheLateValue) {
  ManualTimer timer;
  OneShot<std::string> answer;
  std::vector<std::string> events;
  auto race = raceOnEventLoop<std::string>(
      1, timer.sleep(),
      [&] {
        events.push_back("error made");
        return std::make_exception_ptr(std::runtime_error("timed out"));
      },
      [&] { events.push_back("hook"); }, [answer] { return answerWhen(answer); });
  timer.fired.resolve({});
  try {
    test::runTask(std::move(race));
    FAIL() << "expected the time-out";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "timed out");
  }
  EXPECT_EQ(events, std::vector<std::string>({"error made", "hook"}));
  answer.resolve("late");  // dropped
  test::processEventsUntil([] { return true; });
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
