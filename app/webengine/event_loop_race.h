#pragma once

// The watchdog race on the Qt event loop: an operation and a timer run side by side, the first to
// settle decides, and the loser's outcome is dropped. The timer starts first, so the budget runs
// from the call, whatever the operation does before its first suspension. When the timer wins,
// beforeWakingOnTimeout runs before the caller resumes with the error onTimeoutError builds; the
// operation is left to end on its own (its owner stops it, typically from beforeWakingOnTimeout).
// When the operation wins, the timer is stopped. Either way the timer has ended before the caller
// resumes, so the sleep must end soon after its stop is requested (sleepOnEventLoop does). A
// timeout not greater than 0 (or NaN) runs the operation alone. Every part runs on the
// application's thread.
//
// GCC 12 destroys the temporaries of a co_await operand twice (a lambda turned into a
// std::function argument, for one), so the WebEngine-backed code makes every coroutine call in a
// statement of its own and awaits the named task: `auto task = f(...); co_await task;`.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include <qcoro/qcorotask.h>

#include "app/ui/event_loop_sleep.h"
#include "app/ui/one_shot.h"

namespace ls {

namespace detail {

template <class T>
QCoro::Task<void> driveRaceOperation(OneShot<T> result, std::function<QCoro::Task<T>()> operation,
                                     std::shared_ptr<std::stop_source> timerStop) {
  try {
    auto task = operation();
    T value = co_await task;
    if (result.resolve(std::move(value))) timerStop->request_stop();
  } catch (...) {
    if (result.reject(std::current_exception())) timerStop->request_stop();
  }
}

template <class T>
QCoro::Task<void> driveRaceTimer(OneShot<T> result, OneShot<Unit> ended, double timeout, EventLoopSleep sleep,
                                 std::stop_token stop, std::function<std::exception_ptr()> onTimeoutError,
                                 std::function<void()> beforeWakingOnTimeout) {
  bool fired = false;
  try {
    auto waiting = sleep(timeout, stop);
    co_await waiting;
    fired = true;
  } catch (...) {
    // a stopped or failing timer never settles the race
  }
  if (fired && !result.settled()) {
    std::exception_ptr error = onTimeoutError();
    if (beforeWakingOnTimeout) beforeWakingOnTimeout();
    result.reject(std::move(error));
  }
  ended.resolve({});
}

}  // namespace detail

template <class T>
QCoro::Task<T> raceOnEventLoop(double timeout, EventLoopSleep sleep, std::function<std::exception_ptr()> onTimeoutError,
                               std::function<void()> beforeWakingOnTimeout,
                               std::function<QCoro::Task<T>()> operation) {
  if (!(timeout > 0)) {
    auto task = operation();
    co_return co_await task;
  }
  OneShot<T> result;
  OneShot<Unit> timerEnded;
  auto timerStop = std::make_shared<std::stop_source>();
  // Both sides run detached; each holds the shared result, so neither outlives what it touches.
  detail::driveRaceTimer<T>(result, timerEnded, timeout, std::move(sleep), timerStop->get_token(),
                            std::move(onTimeoutError), std::move(beforeWakingOnTimeout));
  if (!result.settled()) detail::driveRaceOperation<T>(result, std::move(operation), timerStop);
  std::optional<T> value;
  std::exception_ptr error;
  try {
    value.emplace(co_await result);
  } catch (...) {
    error = std::current_exception();
  }
  // The timer is the race's own: waiting for it here leaves no frame of it behind the caller.
  timerStop->request_stop();
  co_await timerEnded;
  if (error) std::rethrow_exception(error);
  co_return std::move(*value);
}

}  // namespace ls
