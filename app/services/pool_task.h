#pragma once

// Runs blocking core work on the global thread pool and awaits it on the Qt event loop, with the
// work's own exception rethrown (QFuture would wrap it in QUnhandledException).
//
// Callers keep the work's lambda out of any co_await expression: `auto pending = runOnPool(...);`
// then `co_await std::move(pending);`, since GCC 12 may destroy temporaries of a co_await
// full-expression twice.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace ls {

// The queue position on the shared pool of work nobody waits for: behind the interface's own
// work, queued at 0. QThreadPool::start orders its queue by this number (higher first); it is no
// thread priority.
inline constexpr int kBehindInterfaceWork = -1;

namespace detail {

template <class R>
struct PoolOutcome {
  std::optional<R> value;
  std::exception_ptr error;
};

template <>
struct PoolOutcome<void> {
  std::exception_ptr error;
};

template <class R>
QCoro::Task<R> awaitPoolOutcome(QFuture<PoolOutcome<R>> future) {
  PoolOutcome<R> outcome = co_await future;
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<R>) co_return std::move(*outcome.value);
}

}  // namespace detail

template <class F>
QCoro::Task<std::invoke_result_t<F&>> runOnPool(F work) {
  using R = std::invoke_result_t<F&>;
  QFuture<detail::PoolOutcome<R>> future = QtConcurrent::run([work = std::move(work)]() mutable {
    detail::PoolOutcome<R> outcome;
    try {
      if constexpr (std::is_void_v<R>) {
        work();
      } else {
        outcome.value.emplace(work());
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  return detail::awaitPoolOutcome<R>(std::move(future));
}

}  // namespace ls
