#pragma once

// A one-shot mailbox: the first value delivered is the only one, later deliveries are dropped,
// and every wait returns that value. Safe to use from any thread; share it through a
// std::shared_ptr so that a late deliverer never outlives it.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace ls {

template <class Value>
class MainActorSingleResumeGate {
 public:
  MainActorSingleResumeGate() = default;
  MainActorSingleResumeGate(const MainActorSingleResumeGate&) = delete;
  MainActorSingleResumeGate& operator=(const MainActorSingleResumeGate&) = delete;

  // Delivers the value unless one was delivered before. The hook runs only for the delivery
  // that wins, before any waiter wakes, with the gate held: it must not use the gate. Returns
  // whether this call delivered.
  bool resume(Value value, const std::function<void()>& beforeWaking = {}) {
    {
      std::lock_guard lock(mutex_);
      if (hasSettled_) return false;
      if (beforeWaking) beforeWaking();
      settled_.emplace(std::move(value));
      hasSettled_ = true;
    }
    settledCondition_.notify_all();
    return true;
  }

  // The delivered value, blocking until there is one. Any number of callers may wait.
  Value value() const {
    std::unique_lock lock(mutex_);
    settledCondition_.wait(lock, [this] { return hasSettled_; });
    return *settled_;
  }

  // For a sole waiter: blocks like value(), then moves the value out, so that what it holds
  // (an exception, a large text) is released on the waiter's thread. The gate stays settled;
  // later reads see the moved-from value.
  Value take() {
    std::unique_lock lock(mutex_);
    settledCondition_.wait(lock, [this] { return hasSettled_; });
    return std::move(*settled_);
  }

  bool hasSettled() const {
    std::lock_guard lock(mutex_);
    return hasSettled_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable settledCondition_;
  std::optional<Value> settled_;
  bool hasSettled_ = false;
};

}  // namespace ls
