/*
 * Exercises the race between an import step and its time limit, together with the thread owner and
 * the single-delivery gate it is tested beside. Many races use a hand-fired timer, and the threads
 * wait on signals, so the order of events is forced, not hoped for. The race blocks its caller, so
 * whatever must happen during it, such as firing the timer or cancelling the caller, is done from
 * a helper thread joined afterwards. State that a worker may touch after the race has returned is
 * held through shared pointers captured by value.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture_error.h"
#include "import/watchdog/import_item_watchdog.h"
#include "import/watchdog/main_actor_single_resume_gate.h"
#include "import/watchdog/worker_threads.h"
#include "tests/import/support/manual_timer.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

using test::ManualTimer;
using test::Signal;

// Atomic because the closures may run on a worker thread while the test reads the counts.
struct Counters {
  std::atomic<int> onTimeout{0};
  std::atomic<int> hook{0};
};

TEST(ImportItemWatchdog, NoPositiveLimitRunsTheOperationOnTheCallingThread) {
  WorkerThreads threads;
  // NaN fails every comparison, so a plain check for limit <= 0 would let it through to the timer.
  // Here it has to behave like zero and the negatives.
  for (double limit : {0.0, -1.0, std::nan(""), -std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(limit);
    auto timer = std::make_shared<ManualTimer>();
    const auto caller = std::this_thread::get_id();
    std::thread::id ranOn;
    const int result = ImportItemWatchdog::race(
        threads, limit, ManualTimer::sleeper(timer), [] { return -1; }, {}, [&] {
          ranOn = std::this_thread::get_id();
          return 7;
        });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(ranOn, caller);
    EXPECT_EQ(timer->calls, 0);
    // The operation's own error type must come out. The time-out closure makes a different one, so
    // a mix-up of the two would show.
    EXPECT_THROW(ImportItemWatchdog::raceThrowing(
                     threads, limit, ManualTimer::sleeper(timer), [] { return std::runtime_error("timeout"); }, {},
                     []() -> int { throw ChromeCaptureError::browserNotRunning("Arc"); }),
                 ChromeCaptureError);
  }
}

TEST(ImportItemWatchdog, AnOperationThatFinishesFirstWinsAndStopsTheTimer) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  auto counters = std::make_shared<Counters>();
  const std::string result = ImportItemWatchdog::race(
      threads, 60, ManualTimer::sleeper(timer), [counters] { ++counters->onTimeout; return std::string("timeout"); },
      [counters] { ++counters->hook; }, [] { return std::string("done"); });
  EXPECT_EQ(result, "done");
  // The timer may not have started yet; once it has, it sees the stop at once.
  ASSERT_TRUE(timer->ended.wait());
  // Read after the wait for the timer's end, so the flag has its final value.
  EXPECT_TRUE(timer->cancelled);
  EXPECT_EQ(counters->onTimeout, 0);
  EXPECT_EQ(counters->hook, 0);
}

// The limit is far beyond the length of the test, so a time-out could only come from a sleep that
// ends early. The operation here takes a stop token while the one before took no argument: the
// race accepts both shapes.
TEST(ImportItemWatchdog, WithTheDefaultSleepAQuickOperationNeverTimesOut) {
  WorkerThreads threads;
  auto counters = std::make_shared<Counters>();
  const int result = ImportItemWatchdog::race(
      threads, 3600, ImportItemWatchdog::defaultSleep, [counters] { ++counters->onTimeout; return 0; },
      [counters] { ++counters->hook; }, [](std::stop_token) { return 42; });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(counters->onTimeout, 0);
  EXPECT_EQ(counters->hook, 0);
}

// What a slow operation leaves behind, owned jointly by the test and the abandoned worker.
struct SlowWork {
  Signal started;
  Signal release;
  Signal finished;
  std::atomic<bool> sawStop{false};
  // Not atomic: the worker writes it before raising finished and the test reads it after waiting
  // for finished, so the signal orders the two.
  std::string lateResult;
};

TEST(ImportItemWatchdog, TheTimerWinsTheHookRunsFirstAndTheLateResultIsDropped) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  auto counters = std::make_shared<Counters>();
  auto work = std::make_shared<SlowWork>();

  // Fires the timer only once the operation is running, so the time-out interrupts work in
  // progress. It needs its own thread because the test's thread is blocked inside the race.
  std::thread firer([timer, work] {
    work->started.wait();
    timer->fire.raise();
  });
  const std::string result = ImportItemWatchdog::race(
      threads, 60, ManualTimer::sleeper(timer), [counters] { ++counters->onTimeout; return std::string("substitute"); },
      [counters] { ++counters->hook; },
      [work](std::stop_token stop) {
        work->started.raise();
        // Keeps running after it was given up on, until the test lets it finish.
        work->release.wait();
        // Sampled after the release, which the test gives only once the race has returned, so it
        // shows that a time-out also asks the abandoned operation to stop.
        work->sawStop = stop.stop_requested();
        work->lateResult = "late";
        work->finished.raise();
        return std::string("late");
      });
  firer.join();
  EXPECT_EQ(result, "substitute");
  EXPECT_EQ(counters->onTimeout, 1);
  EXPECT_EQ(counters->hook, 1);

  // Released only now, so "late" is produced when the substitute has already been returned.
  // Checking the hook count again afterwards proves that the late end does not run it a second
  // time.
  work->release.raise();
  ASSERT_TRUE(work->finished.wait());
  EXPECT_TRUE(work->sawStop);
  EXPECT_EQ(work->lateResult, "late");
  EXPECT_EQ(counters->hook, 1);
}

TEST(ImportItemWatchdog, ARealTimeOutWithTheDefaultSleepDeliversTheSubstitute) {
  WorkerThreads threads;
  auto work = std::make_shared<SlowWork>();
  // Nobody raises release here, so the operation can end only through its stop token. If the
  // time-out did not request the stop, finished would stay unraised and the wait below would fail.
  const int result = ImportItemWatchdog::race(
      threads, 0.01, ImportItemWatchdog::defaultSleep, [] { return -1; }, {},
      [work](std::stop_token stop) {
        // Ends only when asked to stop, which happens only after the time-out was delivered.
        work->release.waitOrStop(stop);
        work->sawStop = stop.stop_requested();
        work->finished.raise();
        return 1;
      });
  EXPECT_EQ(result, -1);
  ASSERT_TRUE(work->finished.wait());
  EXPECT_TRUE(work->sawStop);
}

// A type of its own, so a handler that catches it proves the exception crossed threads with its
// type intact and was not replaced by the time-out error.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(ImportItemWatchdog, TheFailingRaceRaisesTheOperationsOwnFailure) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  try {
    ImportItemWatchdog::raceThrowing(
        threads, 60, ManualTimer::sleeper(timer), [] { return ChromeCaptureError::appleScriptWatchdogTimeout(60); }, {},
        []() -> int { throw Failure("own"); });
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "own");
  }
  // An operation that throws must stop the timer just as one that returns does; otherwise the
  // sleeper would stay behind.
  EXPECT_TRUE(timer->ended.wait());
}

TEST(ImportItemWatchdog, TheFailingRaceRaisesTheTimeOutErrorUnchanged) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  auto work = std::make_shared<SlowWork>();
  std::thread firer([timer, work] {
    work->started.wait();
    timer->fire.raise();
  });
  try {
    // The limit is 60 but the error is built with 20. Comparing against 20 proves that the
    // closure's error arrives as made, not rebuilt from the limit.
    ImportItemWatchdog::raceThrowing(
        threads, 60, ManualTimer::sleeper(timer), [] { return ChromeCaptureError::appleScriptWatchdogTimeout(20); }, {},
        [work](std::stop_token stop) -> std::string {
          work->started.raise();
          work->release.waitOrStop(stop);
          work->finished.raise();
          // A failure after the timer has won goes nowhere.
          throw Failure("late");
        });
    FAIL() << "no failure";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::appleScriptWatchdogTimeout(20));
  }
  firer.join();
  EXPECT_TRUE(work->finished.wait());
}

// The variant whose time-out yields a value still has to rethrow what the operation throws: the
// caller must get neither the substitute 0 nor a wrapped exception.
TEST(ImportItemWatchdog, ANonThrowingRacePassesAnOperationsExceptionOn) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  EXPECT_THROW(ImportItemWatchdog::race(
                   threads, 60, ManualTimer::sleeper(timer), [] { return 0; }, {}, []() -> int { throw Failure("x"); }),
               Failure);
}

TEST(ImportItemWatchdog, AFailingTimerLeavesTheOperationAlone) {
  WorkerThreads threads;
  auto gaveUp = std::make_shared<Signal>();
  auto counters = std::make_shared<Counters>();
  // The operation waits until the sleeper has been entered and is about to throw, so 5 is not
  // delivered merely because the timer never ran. A sleeper that fails must not count as a
  // time-out, hence both counters stay at zero.
  const int result = ImportItemWatchdog::race(
      threads, 60,
      [gaveUp](double, std::stop_token) {
        gaveUp->raise();
        throw std::runtime_error("no clock");
      },
      [counters] { ++counters->onTimeout; return -1; }, [counters] { ++counters->hook; },
      [gaveUp] {
        gaveUp->wait();
        return 5;
      });
  EXPECT_EQ(result, 5);
  EXPECT_EQ(counters->onTimeout, 0);
  EXPECT_EQ(counters->hook, 0);
}

TEST(ImportItemWatchdog, ACancelledCallerGetsWhatTheStoppedOperationDelivers) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  auto counters = std::make_shared<Counters>();
  auto work = std::make_shared<SlowWork>();
  std::stop_source caller;
  // Taking caller by reference is sound because this thread is joined before the stop source goes
  // out of scope.
  std::thread canceller([work, &caller] {
    work->started.wait();
    caller.request_stop();
  });
  const std::string result = ImportItemWatchdog::race(
      threads, 60, ManualTimer::sleeper(timer), [counters] { ++counters->onTimeout; return std::string("substitute"); },
      [counters] { ++counters->hook; },
      [work](std::stop_token stop) {
        work->started.raise();
        work->release.waitOrStop(stop);
        return std::string(stop.stop_requested() ? "stopped" : "released");
      },
      caller.get_token());
  canceller.join();
  EXPECT_EQ(result, "stopped");
  ASSERT_TRUE(timer->ended.wait());
  // Cancellation is not a time-out: the substitute is not built and the hook does not run, even
  // though the operation was stopped early.
  EXPECT_EQ(counters->onTimeout, 0);
  EXPECT_EQ(counters->hook, 0);
}

TEST(ImportItemWatchdog, ACancelledCallerIsStillBoundedByTheLimit) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  auto counters = std::make_shared<Counters>();
  auto work = std::make_shared<SlowWork>();
  std::stop_source caller;
  caller.request_stop();  // already cancelled on entry
  // The timer fires only once the caller's stop has reached the operation.
  std::thread firer([timer, work] {
    work->started.wait();
    timer->fire.raise();
  });
  const std::string result = ImportItemWatchdog::race(
      threads, 60, ManualTimer::sleeper(timer), [] { return std::string("substitute"); }, [counters] { ++counters->hook; },
      [work](std::stop_token stop) {
        // A signal nobody else can see, so the wait below has one way to end: the stop.
        Signal never;
        never.waitOrStop(stop);
        work->sawStop = stop.stop_requested();
        // In this test started means that the stop was seen, not that the work began. Since it is
        // what lets the timer fire, sawStop is already set when the race returns.
        work->started.raise();
        // Then ignores it: a hung step.
        work->release.wait();
        work->finished.raise();
        return std::string("late");
      },
      caller.get_token());
  firer.join();
  EXPECT_EQ(result, "substitute");
  EXPECT_EQ(counters->hook, 1);
  EXPECT_TRUE(work->sawStop);
  work->release.raise();
  EXPECT_TRUE(work->finished.wait());
}

TEST(ImportItemWatchdog, AnAbandonedWorkerOwnsWhatItTouches) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  auto work = std::make_shared<SlowWork>();
  // The later assign grows this from 1000 to 100000 elements, which forces a new allocation. A
  // payload freed too early would thus be hit by real heap writes.
  auto payload = std::make_shared<std::vector<int>>(1000, 1);
  // Watches the payload without keeping it alive, so expiry shows that the last owner has let go.
  std::weak_ptr<std::vector<int>> watch = payload;
  std::thread firer([timer, work] {
    work->started.wait();
    timer->fire.raise();
  });
  // The payload is moved into the closure, which leaves the test without an owner. From here on
  // only the race and its worker keep the vector alive.
  const int result = ImportItemWatchdog::race(
      threads, 60, ManualTimer::sleeper(timer), [] { return -1; }, {},
      [work, payload = std::move(payload)]() mutable {
        work->started.raise();
        work->release.wait();
        payload->assign(100000, 2);  // writes long after the caller went on
        work->finished.raise();
        return static_cast<int>(payload->size());
      });
  firer.join();
  EXPECT_EQ(result, -1);
  // The race has returned, yet the blocked worker still holds its closure and the payload in it.
  EXPECT_FALSE(watch.expired());
  work->release.raise();
  ASSERT_TRUE(work->finished.wait());
  // The worker's thread lets go of the payload once it ends.
  for (int i = 0; i < 3000 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
  // The poll above allows about 30 seconds (3000 rounds of 10 ms), because finished is raised
  // inside the closure, before the closure itself is destroyed.
  EXPECT_TRUE(watch.expired());
}

// The owner's stop reaches a worker the race gave up on, its join waits for that worker's end,
// and no race begins after it.
TEST(ImportItemWatchdog, StoppingTheOwnerEndsAWorkerGivenUpOnAndRefusesNewRaces) {
  WorkerThreads threads;
  auto timer = std::make_shared<ManualTimer>();
  auto work = std::make_shared<SlowWork>();
  std::thread firer([timer, work] {
    work->started.wait();
    timer->fire.raise();
  });
  const int result = ImportItemWatchdog::race(
      threads, 60, ManualTimer::sleeper(timer), [] { return -1; }, {},
      [work](std::stop_token stop) {
        work->started.raise();
        Signal never;
        never.waitOrStop(stop);
        work->sawStop = stop.stop_requested();
        work->finished.raise();
        return 1;
      });
  firer.join();
  EXPECT_EQ(result, -1);

  threads.stop();
  // Checks the signal's state instead of waiting for it: stop() must already have joined the
  // worker, and a wait here would hide a join that came too early.
  EXPECT_TRUE(work->finished.raised()) << "the stop returned before the worker ended";
  EXPECT_TRUE(work->sawStop);
  // A plain bool captured by reference is enough, as the refused operation must not run on any
  // thread. The refusal shows as a CancellationError, not as the substitute -1.
  bool ran = false;
  EXPECT_THROW(ImportItemWatchdog::race(threads, 60, ImportItemWatchdog::defaultSleep, [] { return -1; }, {},
                                        [&ran] {
                                          ran = true;
                                          return 1;
                                        }),
               CancellationError);
  EXPECT_FALSE(ran);
}

TEST(WorkerThreads, StopAsksEveryWorkerToStopJoinsThemAndRefusesMoreWork) {
  WorkerThreads threads;
  constexpr int kWorkers = 3;
  std::atomic<int> waiting{0};
  std::atomic<int> ended{0};
  for (int i = 0; i < kWorkers; ++i) {
    // The captures are references to locals, which holds only because stop() below joins the
    // workers before the locals go away.
    ASSERT_TRUE(threads.start([&](std::stop_token stop) {
      ++waiting;
      Signal never;
      never.waitOrStop(stop);
      ++ended;
    }));
  }
  while (waiting < kWorkers) std::this_thread::sleep_for(1ms);
  // The loop above has waited until all three workers have counted themselves in, so stop() meets
  // running workers and not threads still starting.
  EXPECT_FALSE(threads.stopRequested());
  threads.stop();
  // Compared with no further wait: if stop() returned before joining, ended could still be below
  // three.
  EXPECT_EQ(ended, kWorkers);
  EXPECT_TRUE(threads.stopRequested());
  bool ran = false;
  EXPECT_FALSE(threads.start([&ran](std::stop_token) { ran = true; }));
  // Stopping again, with nothing left to join, has to return normally.
  threads.stop();
  EXPECT_FALSE(ran);
}

// A worker may start another; and the last holder of the owner may let go of it from one of its
// own workers (a closure that holds a service graph), which ends without waiting for itself.
TEST(WorkerThreads, AWorkerStartsAnotherAndTheLastHolderLetsGoFromAWorker) {
  auto threads = std::make_shared<WorkerThreads>();
  std::weak_ptr<WorkerThreads> watch = threads;
  auto inner = std::make_shared<Signal>();
  auto release = std::make_shared<Signal>();
  // The closure holds the owner itself, a cycle that is broken only when the closure is destroyed
  // at the worker's end.
  ASSERT_TRUE(threads->start([held = threads, inner, release](std::stop_token) {
    EXPECT_TRUE(held->start([inner](std::stop_token) { inner->raise(); }));
    release->wait();
  }));
  // Drops the test's reference while the worker is blocked on release, so the closure's copy is
  // the last one. The owner is then destroyed on its own worker's thread, where joining that
  // thread would mean waiting for itself.
  threads.reset();
  EXPECT_TRUE(inner->wait());
  release->raise();
  for (int i = 0; i < 3000 && !watch.expired(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(watch.expired());
}

TEST(ImportItemWatchdogDefaultSleep, EndsAtOnceForNoTimeAndOnStop) {
  std::stop_source none;
  // Zero, negative and NaN lengths return normally at once, as a real wait for 0.001 does when it
  // ends. Only a stop makes the sleep throw.
  EXPECT_NO_THROW(ImportItemWatchdog::defaultSleep(0, none.get_token()));
  EXPECT_NO_THROW(ImportItemWatchdog::defaultSleep(-5, none.get_token()));
  EXPECT_NO_THROW(ImportItemWatchdog::defaultSleep(std::nan(""), none.get_token()));
  EXPECT_NO_THROW(ImportItemWatchdog::defaultSleep(0.001, none.get_token()));

  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_THROW(ImportItemWatchdog::defaultSleep(3600, stopped.get_token()), CancellationError);

  // Infinity and 1e300 do not fit a clock's integer tick count, so a direct conversion would
  // overflow and might end the sleep at once. They must behave as a very long sleep that a stop
  // can still break.
  for (double limit : {3600.0, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(limit);
    std::stop_source stop;
    std::atomic<bool> threw{false};
    std::jthread sleeper([&] {
      try {
        ImportItemWatchdog::defaultSleep(limit, stop.get_token());
      } catch (const CancellationError&) {
        threw = true;
      }
    });
    // Gives the thread time to enter the sleep. The result does not depend on it, since a stop
    // requested beforehand throws as well.
    std::this_thread::sleep_for(5ms);
    stop.request_stop();
    sleeper.join();
    EXPECT_TRUE(threw);
  }
}

TEST(MainActorSingleResumeGate, DeliversOnceAndKeepsTheFirstValue) {
  MainActorSingleResumeGate<std::string> gate;
  EXPECT_FALSE(gate.hasSettled());
  int hooks = 0;
  // Only the delivery that settles the gate returns true and runs its hook. The refused second one
  // leaves hooks at 1.
  EXPECT_TRUE(gate.resume("first", [&] { ++hooks; }));
  EXPECT_FALSE(gate.resume("second", [&] { ++hooks; }));
  EXPECT_EQ(hooks, 1);
  EXPECT_TRUE(gate.hasSettled());
  EXPECT_EQ(gate.value(), "first");
  EXPECT_EQ(gate.value(), "first");
  // Reading with value() leaves the value in place, as the two reads above show. Taking it does
  // not reopen the gate, so the next resume is still refused.
  EXPECT_EQ(gate.take(), "first");
  EXPECT_FALSE(gate.resume("after take"));
}

TEST(MainActorSingleResumeGate, WakesEveryWaiterWithTheValue) {
  auto gate = std::make_shared<MainActorSingleResumeGate<int>>();
  std::vector<int> seen(4, 0);
  std::vector<std::thread> waiters;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each waiter writes its own element of a vector that is not resized meanwhile, so no lock is
    // needed. The results are read only after the joins.
    waiters.emplace_back([gate, &seen, i] { seen[i] = gate->value(); });
  }
  std::vector<std::thread> deliverers;
  std::atomic<int> delivered{0};
  for (int i = 1; i <= 4; ++i) {
    deliverers.emplace_back([gate, &delivered, i] {
      if (gate->resume(i)) ++delivered;
    });
  }
  for (auto& t : deliverers) t.join();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(delivered, 1);
  // Any of 1 to 4 may win, so the test asks the gate for the winner and compares the waiters with
  // that.
  const int value = gate->value();
  for (int v : seen) EXPECT_EQ(v, value);
}

}  // namespace
}  // namespace ls
