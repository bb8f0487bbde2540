#pragma once

// Lets one operation at a time through, in arrival order, across the operations' suspension
// points. A waiting acquire() cannot be cancelled: it keeps its place until the gate reaches it.
// Used on the application's thread only.

#include <cstddef>
#include <deque>

#include <qcoro/qcorotask.h>

#include "app/ui/one_shot.h"

namespace ls {

class AsyncSerialGate {
 public:
  // Returns once the caller holds the gate.
  QCoro::Task<void> acquire();
  // Hands the gate straight to the first waiter, or frees it. Releasing a free gate leaves it free.
  void release();

  bool operationInFlight() const noexcept { return operationInFlight_; }
  std::size_t waiterCount() const noexcept { return waiters_.size(); }

 private:
  bool operationInFlight_ = false;
  std::deque<OneShot<Unit>> waiters_;
};

}  // namespace ls
