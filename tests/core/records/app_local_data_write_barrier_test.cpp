/*
 * Checks a barrier that lets write bodies run under a permit until it is sealed. withWritePermit
 * passes the body's result or exception through, while sealAndDrain first refuses new permits and
 * then waits for the running ones. The first tests use one thread; the later ones hold a body in
 * flight or let four writers race with the sealing, coordinated by promises and atomics.
 */
#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/records/app_local_data_write_barrier.h"

namespace ls {
namespace {

using WriteError = AppLocalDataWriteBarrier::WriteError;

// Relies on isSealed turning true before draining has finished. If it changed only after the
// drain, the caller below would spin forever, as it lets the running body go only afterwards.
void waitUntilSealed(const AppLocalDataWriteBarrier& barrier) {
  while (!barrier.isSealed()) std::this_thread::yield();
}

TEST(AppLocalDataWriteBarrier, OpenBarrierRunsTheBodyOnceAndPassesResultsAndErrorsThrough) {
  AppLocalDataWriteBarrier barrier;
  int calls = 0;
  // One run gives 1 * 7 = 7; a second run would give 14.
  EXPECT_EQ(barrier.withWritePermit([&] { return ++calls * 7; }), 7);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(barrier.isSealed());

  barrier.withWritePermit([&] { ++calls; });
  EXPECT_EQ(calls, 2);
  EXPECT_THROW(barrier.withWritePermit([]() -> int { throw std::runtime_error("disk full"); }), std::runtime_error);
  EXPECT_FALSE(barrier.isSealed());

  // The failed body released its permit, so sealing finds nothing to wait for.
  barrier.sealAndDrain();
  EXPECT_TRUE(barrier.isSealed());
}

TEST(AppLocalDataWriteBarrier, SealedBarrierRefusesWithoutRunningTheBody) {
  AppLocalDataWriteBarrier barrier;
  barrier.sealAndDrain();
  barrier.sealAndDrain();  // sealing twice is harmless
  EXPECT_TRUE(barrier.isSealed());
  bool ran = false;
  try {
    barrier.withWritePermit([&] { ran = true; });
    ADD_FAILURE() << "a sealed barrier granted a permit";
  } catch (const WriteError& e) {
    EXPECT_EQ(e.kind(), WriteError::Kind::sealed);
    // A default-constructed WriteError equals the one thrown for a sealed barrier.
    EXPECT_EQ(e, WriteError());
  }
  EXPECT_FALSE(ran);
}

// One permit is running on another thread while the barrier is sealed; the body either returns
// or throws when let go.
class BarrierInFlight : public ::testing::TestWithParam<bool> {};

TEST_P(BarrierInFlight, SealWaitsForTheRunningPermitAndRefusesNewOnes) {
  const bool bodyThrows = GetParam();
  AppLocalDataWriteBarrier barrier;
  std::promise<void> entered;
  std::promise<void> letGo;
  std::shared_future<void> letGoSignal = letGo.get_future().share();

  auto writer = std::async(std::launch::async, [&] {
    return barrier.withWritePermit([&] {
      entered.set_value();
      letGoSignal.wait();
      if (bodyThrows) throw std::runtime_error("write failed");
      return 5;
    });
  });
  // The signal is sent from inside the body, so after this wait the permit is certainly held.
  entered.get_future().wait();

  std::atomic<bool> drained{false};
  // Sealing needs its own thread: it blocks until the body ends, and the body ends only when this
  // test thread fulfils letGo.
  std::thread sealer([&] {
    barrier.sealAndDrain();
    drained = true;
  });
  waitUntilSealed(barrier);

  // The first body is still blocked, so the sealer cannot have returned, and a new permit is
  // refused meanwhile.
  EXPECT_FALSE(drained);
  bool secondRan = false;
  EXPECT_THROW(barrier.withWritePermit([&] { secondRan = true; }), WriteError);
  EXPECT_FALSE(secondRan);
  EXPECT_FALSE(drained);

  // Must come before the join, or the sealer would wait for the body and this thread for the
  // sealer.
  letGo.set_value();
  sealer.join();
  EXPECT_TRUE(drained);
  // The future stores what the body threw and rethrows it from get(), so this shows that sealing
  // does not swallow the writer's outcome.
  if (bodyThrows)
    EXPECT_THROW(writer.get(), std::runtime_error);
  else
    EXPECT_EQ(writer.get(), 5);
  EXPECT_THROW(barrier.withWritePermit([] {}), WriteError);
}

INSTANTIATE_TEST_SUITE_P(BodyOutcome, BarrierInFlight, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BodyThrows" : "BodyReturns"; });

TEST(AppLocalDataWriteBarrier, NoBodyRunsOnceSealingHasReturned) {
  AppLocalDataWriteBarrier barrier;
  std::atomic<int> running{0};
  std::atomic<bool> drained{false};
  std::atomic<int> startedAfterDrain{0};
  std::atomic<int> granted{0};
  std::atomic<bool> stop{false};

  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&] {
      while (!stop) {
        try {
          barrier.withWritePermit([&] {
            if (drained) ++startedAfterDrain;
            ++running;
            ++granted;
            std::this_thread::yield();
            --running;
          });
        } catch (const WriteError&) {
          std::this_thread::yield();
        }
      }
    });
  }
  while (granted < 100) std::this_thread::yield();
  // At least 100 permits have been granted by now, so the sealing meets writers that are really at
  // work.
  barrier.sealAndDrain();
  EXPECT_EQ(running.load(), 0);
  // Raised only after sealAndDrain has returned, so a body that reads it as true has run too late
  // and counts itself in startedAfterDrain.
  drained = true;
  int grantedAtDrain = granted;
  // Gives the writers time to ask again; they loop until stop is set, and each refusal must leave
  // granted unchanged.
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  stop = true;
  for (auto& writer : writers) writer.join();

  EXPECT_EQ(startedAfterDrain.load(), 0);
  EXPECT_EQ(granted.load(), grantedAtDrain);
}

}  // namespace
}  // namespace ls
