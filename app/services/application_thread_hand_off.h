#pragma once

// How a worker hands work to the application's thread and waits for it. That thread may be busy,
// or quitting and never serve the call again (it then waits for the workers itself), so every
// wait gives up on a stop: the worker's own, or the application's quitting, whichever comes
// first.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

#include "import/watchdog/cancellation_error.h"

namespace ls {

// A stop that comes when either of two does.
class StopEither {
 public:
  StopEither(const std::stop_token& first, const std::stop_token& second) {
    first_.emplace(first, Request{source_});
    second_.emplace(second, Request{source_});
  }
  StopEither(const StopEither&) = delete;
  StopEither& operator=(const StopEither&) = delete;

  std::stop_token token() const { return source_.get_token(); }

 private:
  struct Request {
    std::stop_source source;
    void operator()() { source.request_stop(); }
  };

  std::stop_source source_;
  std::optional<std::stop_callback<Request>> first_;
  std::optional<std::stop_callback<Request>> second_;
};

// Runs `make` on the application's thread (at once when called there) and gives its result;
// throws CancellationError when `stop` comes first, and `make` is then not run if it has not begun.
template <class T>
T callOnApplicationThread(QCoreApplication& app, std::function<T()> make, const std::stop_token& stop) {
  if (QThread::currentThread() == app.thread()) return make();
  if (stop.stop_requested()) throw CancellationError();
  auto made = std::make_shared<std::promise<T>>();
  auto future = made->get_future();
  QMetaObject::invokeMethod(
      &app,
      [waiting = std::weak_ptr(made), make = std::move(make)] {
        if (auto promise = waiting.lock()) promise->set_value(make());
      },
      Qt::QueuedConnection);
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (stop.stop_requested()) throw CancellationError();
  }
  return future.get();
}

}  // namespace ls
