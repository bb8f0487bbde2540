/*
 * Suspends the calling coroutine until a single-shot timer fires or a stop is requested: the timer
 * resolves the one-shot, the stop rejects it with a CancellationError.
 */
#include "app/ui/event_loop_sleep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "app/ui/one_shot.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

QCoro::Task<void> sleepOnEventLoop(double seconds, std::stop_token stop) {
  if (stop.stop_requested()) throw CancellationError();
  double milliseconds = seconds * 1000.0;
  // Negated so that NaN, which is not greater than 0, becomes 0 as well.
  if (!(milliseconds > 0)) milliseconds = 0;
  // The cap must come before the cast below, since a double beyond int's range has no defined
  // conversion.
  milliseconds = std::min(milliseconds, static_cast<double>(std::numeric_limits<int>::max()));

  OneShot<Unit> done;
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer.get(), &QTimer::timeout, [done]() mutable { done.resolve({}); });
  timer->start(static_cast<int>(std::ceil(milliseconds)));

  // A stop may be requested on a worker thread: the timer and the one-shot are touched only on
  // the event loop's thread.
  QPointer<QTimer> guardedTimer(timer.get());
  // Runs on the thread that requests the stop, hence the queued hop to the application's thread;
  // the guarded pointer is null there once the coroutine frame that owns the timer is gone.
  std::stop_callback onStop(stop, [done, guardedTimer]() {
    if (auto* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app,
          [done, guardedTimer]() mutable {
            if (guardedTimer) guardedTimer->stop();
            done.reject(std::make_exception_ptr(CancellationError()));
          },
          Qt::QueuedConnection);
    }
  });
  co_await done;
}

}  // namespace ls
