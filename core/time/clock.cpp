/*
 * Provides real time and settable time behind one interface: the system clock asks the standard
 * library on each call, while the manual one keeps a single atomic tick count that its readers and
 * writers share without a lock.
 */
#include "core/time/clock.h"

namespace ls {

Timestamp SystemClock::now() const { return std::chrono::system_clock::now(); }

std::shared_ptr<const Clock> SystemClock::shared() {
  static const std::shared_ptr<const Clock> instance = std::make_shared<SystemClock>();
  return instance;
}

ManualClock::ManualClock(Timestamp start) : ticks_(start.time_since_epoch().count()) {}

Timestamp ManualClock::now() const {
  return Timestamp{std::chrono::system_clock::duration{ticks_.load(std::memory_order_acquire)}};
}

void ManualClock::set(Timestamp time) {
  ticks_.store(time.time_since_epoch().count(), std::memory_order_release);
}

void ManualClock::advance(std::chrono::system_clock::duration by) {
  ticks_.fetch_add(by.count(), std::memory_order_acq_rel);
}

}  // namespace ls
