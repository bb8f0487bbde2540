#pragma once

// A scheduler for tests: delayed steps run when the test moves the clock past them, in time
// order (equal times in the order they were scheduled), including steps scheduled meanwhile.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "app/sanctuary/sanctuary_scheduler.h"
#include "core/time/clock.h"

namespace ls::test {

class ManualSanctuaryScheduler final : public SanctuaryScheduler {
 public:
  explicit ManualSanctuaryScheduler(std::shared_ptr<ManualClock> clock)
      : clock_(std::move(clock)), start_(clock_->now()) {}

  Handle after(double seconds, std::function<void()> action) override {
    const Handle handle = ++next_;
    pending_.emplace(std::pair{now_ + seconds, handle}, std::move(action));
    return handle;
  }
  void cancel(Handle handle) override {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->first.second == handle) {
        pending_.erase(it);
        return;
      }
    }
  }

  // Moves the clock by the seconds, running every step that falls due on the way.
  void advance(double seconds) {
    const double end = now_ + seconds;
    while (!pending_.empty() && pending_.begin()->first.first <= end + 1e-9) {
      auto it = pending_.begin();
      moveTo(it->first.first);
      auto action = std::move(it->second);
      pending_.erase(it);
      action();
    }
    moveTo(end);
  }
  std::size_t pendingCount() const { return pending_.size(); }

 private:
  // From the start each time, so that small steps add up to no rounding drift.
  void moveTo(double time) {
    if (time <= now_) return;
    clock_->set(start_ + std::chrono::round<std::chrono::system_clock::duration>(std::chrono::duration<double>(time)));
    now_ = time;
  }

  std::shared_ptr<ManualClock> clock_;
  Timestamp start_;
  double now_ = 0;
  Handle next_ = 0;
  std::map<std::pair<double, Handle>, std::function<void()>> pending_;
};

}  // namespace ls::test
