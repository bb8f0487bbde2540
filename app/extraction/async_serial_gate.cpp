/*
 * A flag marks the gate as taken, and a queue of one-shots parks later callers.
 */
#include "app/extraction/async_serial_gate.h"

namespace ls {

QCoro::Task<void> AsyncSerialGate::acquire() {
  if (!operationInFlight_) {
    operationInFlight_ = true;
    co_return;
  }
  OneShot<Unit> turn;
  waiters_.push_back(turn);
  co_await turn;
}

void AsyncSerialGate::release() {
  if (waiters_.empty()) {
    operationInFlight_ = false;
    return;
  }
  // The flag stays set through the handover, so no newcomer can slip in ahead.
  OneShot<Unit> next = waiters_.front();
  waiters_.pop_front();
  next.resolve({});
}

}  // namespace ls
