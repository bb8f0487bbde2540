// The writer's lock is handed over in the order it was asked for, even to a holder that asks
// again at once.
#include "core/db/turn_lock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ls {
namespace {

TEST(TurnLockTest, TurnsGoInTheOrderTheyWereAskedFor) {
  TurnLock lock;
  std::mutex orderMutex;
  std::string order;
  const auto take = [&](char name) {
    std::lock_guard turn(lock);
    std::lock_guard guard(orderMutex);
    order += name;
  };
  const auto waitForQueue = [&](std::size_t length) {
    while (lock.waiting() < length) std::this_thread::yield();
  };

  lock.lock();
  std::vector<std::jthread> waiters;
  for (char name : {'a', 'b', 'c'}) {
    waiters.emplace_back(take, name);
    waitForQueue(static_cast<std::size_t>(name - 'a' + 1));
  }
  // The holder lets go and asks again at once: it comes after those already waiting.
  lock.unlock();
  take('h');
  waiters.clear();
  EXPECT_EQ(order, "abch");
  EXPECT_EQ(lock.waiting(), 0u);
}

}  // namespace
}  // namespace ls
