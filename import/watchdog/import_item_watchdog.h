#pragma once

// Bounds one blocking step in time. race() runs the step on a worker thread and a timer on
// another, and hands the caller exactly one result: the step's own, or a substitute when the
// timer fires first. The caller goes on at once after a time-out; the losing step is asked to
// stop through its std::stop_token, and whatever it delivers later is dropped. Both threads
// belong to the WorkerThreads the caller names, which stops and joins them when it goes (a step
// given up on included), and share their state with the caller through a std::shared_ptr, so a
// step given up on never writes into freed memory; the step itself must capture what it uses by
// value or shared ownership, never by reference to the caller's stack.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "import/watchdog/cancellation_error.h"
#include "import/watchdog/main_actor_single_resume_gate.h"
#include "import/watchdog/worker_threads.h"

namespace ls {

struct ImportItemWatchdog {
  // The limit of one item of the browser batch import, in seconds.
  static constexpr double defaultItemTimeout = 30;

  // The timer: blocks for the given seconds; throws when it ends early (CancellationError when a
  // stop is requested) or fails, which makes the timer side give up without a substitute.
  using Sleep = std::function<void(double seconds, std::stop_token stop)>;

  // Blocks for the seconds (0 when negative or not a number), truncated to whole nanoseconds;
  // throws CancellationError at once when a stop is requested before or during the wait. A
  // limit too large to count in nanoseconds waits until the stop.
  static void defaultSleep(double seconds, std::stop_token stop);

  // Runs `operation` (callable with a std::stop_token, or without arguments) under `timeout`
  // seconds and returns its result, or onTimeout()'s when the timer fires first. A timeout not
  // greater than 0 (or NaN) runs the operation on the calling thread, without a limit.
  //
  // onTimeout and beforeWakingOnTimeout run on the timer's thread. onTimeout may be evaluated
  // and its value dropped (when the operation settles first but the timer already woke);
  // effects that must happen only on a real time-out go in beforeWakingOnTimeout, which runs
  // exactly when the substitute is delivered, before the caller wakes. Neither may throw.
  //
  // A stop request on `stop` (the caller's cancellation) is passed to the operation; the limit
  // keeps holding, so the caller gets the operation's result if it ends in time and the
  // substitute otherwise. An exception thrown by the operation reaches the caller unchanged.
  // The owner's stop is passed to both threads, and once the owner has stopped no race begins:
  // it throws CancellationError.
  template <class OnTimeout, class Operation>
  static auto race(WorkerThreads& threads, double timeout, Sleep sleep, OnTimeout onTimeout,
                   std::function<void()> beforeWakingOnTimeout, Operation operation, std::stop_token stop = {});

  // The race whose time-out is a failure: returns the operation's result, or throws its
  // failure, or, when the timer wins, throws the error onTimeoutError() builds (an exception
  // object or a std::exception_ptr), unchanged. A failure after the timer has won is dropped.
  template <class OnTimeoutError, class Operation>
  static auto raceThrowing(WorkerThreads& threads, double timeout, Sleep sleep, OnTimeoutError onTimeoutError,
                           std::function<void()> beforeWakingOnTimeout, Operation operation,
                           std::stop_token stop = {});

 private:
  template <class T>
  struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    T unwrap() && {
      if (error) std::rethrow_exception(error);
      return std::move(*value);
    }
  };

  template <class Operation>
  static decltype(auto) invokeOperation(Operation& operation, std::stop_token stop) {
    if constexpr (std::is_invocable_v<Operation&, std::stop_token>) {
      return operation(std::move(stop));
    } else {
      return operation();
    }
  }

  template <class Operation>
  using ResultOf = std::decay_t<decltype(invokeOperation(std::declval<Operation&>(), std::stop_token{}))>;

  template <class T, class Make>
  static Outcome<T> capture(Make&& make) {
    try {
      return Outcome<T>{std::optional<T>(make()), nullptr};
    } catch (...) {
      return Outcome<T>{std::nullopt, std::current_exception()};
    }
  }

  template <class T>
  static Outcome<T> runRace(WorkerThreads& threads, double timeout, Sleep sleep, std::function<Outcome<T>()> onTimeout,
                            std::function<void()> beforeWakingOnTimeout,
                            std::function<Outcome<T>(std::stop_token)> operation, std::stop_token stop);
};

template <class OnTimeout, class Operation>
auto ImportItemWatchdog::race(WorkerThreads& threads, double timeout, Sleep sleep, OnTimeout onTimeout,
                              std::function<void()> beforeWakingOnTimeout, Operation operation,
                              std::stop_token stop) {
  using T = ResultOf<Operation>;
  static_assert(std::is_convertible_v<std::invoke_result_t<OnTimeout&>, T>,
                "onTimeout must build the operation's result type");
  return runRace<T>(
             threads, timeout, std::move(sleep),
             [onTimeout = std::move(onTimeout)]() mutable { return capture<T>([&]() -> T { return onTimeout(); }); },
             std::move(beforeWakingOnTimeout),
             [operation = std::move(operation)](std::stop_token token) mutable {
               return capture<T>([&]() -> T { return invokeOperation(operation, std::move(token)); });
             },
             std::move(stop))
      .unwrap();
}

template <class OnTimeoutError, class Operation>
auto ImportItemWatchdog::raceThrowing(WorkerThreads& threads, double timeout, Sleep sleep,
                                      OnTimeoutError onTimeoutError, std::function<void()> beforeWakingOnTimeout,
                                      Operation operation, std::stop_token stop) {
  using T = ResultOf<Operation>;
  return runRace<T>(
             threads, timeout, std::move(sleep),
             [onTimeoutError = std::move(onTimeoutError)]() mutable {
               auto error = onTimeoutError();
               if constexpr (std::is_same_v<std::decay_t<decltype(error)>, std::exception_ptr>) {
                 return Outcome<T>{std::nullopt, std::move(error)};
               } else {
                 return Outcome<T>{std::nullopt, std::make_exception_ptr(std::move(error))};
               }
             },
             std::move(beforeWakingOnTimeout),
             [operation = std::move(operation)](std::stop_token token) mutable {
               return capture<T>([&]() -> T { return invokeOperation(operation, std::move(token)); });
             },
             std::move(stop))
      .unwrap();
}

template <class T>
ImportItemWatchdog::Outcome<T> ImportItemWatchdog::runRace(WorkerThreads& threads, double timeout, Sleep sleep,
                                                           std::function<Outcome<T>()> onTimeout,
                                                           std::function<void()> beforeWakingOnTimeout,
                                                           std::function<Outcome<T>(std::stop_token)> operation,
                                                           std::stop_token stop) {
  if (!(timeout > 0)) return operation(std::move(stop));

  // Everything both threads touch; each thread and the caller hold a reference.
  struct Shared {
    MainActorSingleResumeGate<Outcome<T>> gate;
    std::stop_source operationStop;
    std::stop_source timerStop;
  };
  auto shared = std::make_shared<Shared>();

  const bool operationStarted =
      threads.start([shared, operation = std::move(operation)](std::stop_token owner) mutable {
        std::stop_callback ownerStops(owner, [shared] { shared->operationStop.request_stop(); });
        shared->gate.resume(operation(shared->operationStop.get_token()));
      });
  if (!operationStarted) throw CancellationError();

  const bool timerStarted = threads.start([shared, timeout, sleep = std::move(sleep), onTimeout = std::move(onTimeout),
                                           hook = std::move(beforeWakingOnTimeout)](std::stop_token owner) mutable {
    {
      std::stop_callback ownerStops(owner, [shared] { shared->timerStop.request_stop(); });
      try {
        sleep(timeout, shared->timerStop.get_token());
      } catch (...) {
        return;  // a cancelled or failing timer never settles the gate
      }
    }
    if (owner.stop_requested()) return;  // the operation, stopped too, settles it
    try {
      shared->gate.resume(onTimeout(), hook);
    } catch (...) {
      // A throwing hook breaks its contract; the race then waits for the operation alone.
    }
  });
  if (!timerStarted) {
    shared->operationStop.request_stop();
    throw CancellationError();
  }

  Outcome<T> outcome = [&] {
    std::stop_callback passStop(stop, [shared] { shared->operationStop.request_stop(); });
    return shared->gate.take();
  }();
  shared->operationStop.request_stop();
  shared->timerStop.request_stop();
  return outcome;
}

}  // namespace ls
