#pragma once

// Lets a worker thread wait for a coroutine that must run on a QObject's own thread (the
// WebEngine-backed services live on the application's thread). Never call it on that thread: it
// would wait for itself, so it throws std::logic_error instead.

#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <qcoro/qcorotask.h>

#include "import/watchdog/cancellation_error.h"

namespace ls {

namespace detail {

template <class T>
QCoro::Task<void> deliverToPromise(QCoro::Task<T> task, std::shared_ptr<std::promise<T>> promise) {
  try {
    promise->set_value(co_await task);
  } catch (...) {
    promise->set_exception(std::current_exception());
  }
}

}  // namespace detail

// Starts start(*object) on the object's thread and blocks until its result or error, which it
// returns or throws. When maxWait passes first, throws giveUp() (the task is left to end on its
// own); when the object is gone before the task starts, or `stop` is requested first (the object's
// thread may be busy or quitting and never answer), throws CancellationError.
template <class T, class Object>
T waitForTaskOnObjectThread(Object* object, std::function<QCoro::Task<T>(Object&)> start,
                            std::optional<std::chrono::milliseconds> maxWait,
                            std::function<std::exception_ptr()> giveUp, std::stop_token stop = {}) {
  if (QThread::currentThread() == object->thread()) {
    throw std::logic_error("a blocking call was made on the thread that has to answer it");
  }
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();
  QPointer<Object> guard(object);
  const bool posted = QMetaObject::invokeMethod(
      object,
      [guard, start = std::move(start), promise]() {
        if (!guard) return;
        detail::deliverToPromise<T>(start(*guard), promise);
      },
      Qt::QueuedConnection);
  if (!posted) throw CancellationError();
  promise.reset();  // a dropped call leaves the promise broken, which reads as cancellation below
  const auto deadline = maxWait ? std::optional(std::chrono::steady_clock::now() + *maxWait) : std::nullopt;
  constexpr auto slice = std::chrono::milliseconds(50);
  while (future.wait_for(slice) != std::future_status::ready) {
    if (stop.stop_requested()) throw CancellationError();
    if (deadline && std::chrono::steady_clock::now() >= *deadline) std::rethrow_exception(giveUp());
  }
  try {
    return future.get();
  } catch (const std::future_error&) {
    throw CancellationError();
  }
}

}  // namespace ls
