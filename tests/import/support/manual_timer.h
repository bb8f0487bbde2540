#pragma once

// Signals between threads and a timer the test fires by hand. Every wait gives up after a
// generous limit, so a broken race fails its test instead of hanging it; nothing depends on how
// long anything takes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>

#include "import/watchdog/cancellation_error.h"

namespace ls::test {

class Signal {
 public:
  void raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    condition_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return condition_.wait_for(lock, std::chrono::seconds(30), [this] { return raised_; });
  }
  // True when raised; false when the stop came first.
  bool waitOrStop(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    condition_.wait_for(lock, stop, std::chrono::seconds(30), [this] { return raised_; });
    return raised_;
  }
  bool raised() {
    std::lock_guard lock(mutex_);
    return raised_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any condition_;
  bool raised_ = false;
};

// Fires when `fire` is raised; a stop request first ends it with CancellationError.
struct ManualTimer {
  Signal fire;
  Signal started;
  Signal ended;
  std::atomic<int> calls{0};
  std::atomic<bool> cancelled{false};

  static std::function<void(double, std::stop_token)> sleeper(std::shared_ptr<ManualTimer> timer) {
    return [timer](double, std::stop_token stop) {
      ++timer->calls;
      timer->started.raise();
      const bool fired = timer->fire.waitOrStop(stop);
      timer->cancelled = !fired;
      timer->ended.raise();
      if (!fired) throw CancellationError();
    };
  }
};

// A sleeper that never fires, so the operation always wins; only a stop request ends it.
inline void neverFires(double, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any condition;
  std::unique_lock lock(mutex);
  condition.wait(lock, stop, [] { return false; });
  throw std::runtime_error("stopped");
}

}  // namespace ls::test
