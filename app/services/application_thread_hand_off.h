#pragma once

// How a worker hands work to the application's thread and waits for it. That thread may be busy,
// or quitting and never serve the call again (it then waits for the workers itself), so every
// wait gives up on a stop: the worker's own, or the application's quitting, whichever comes
// first.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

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

// Runs `make` on the application's thread (at once when called there) and gives its result, or
// throws what it threw; throws CancellationError when `stop` comes first, and `make` is then not
// run if it has not begun.
template <class T>
T callOnApplicationThread(QCoreApplication& app, std::function<T()> make, const std::stop_token& stop) {
  if (QThread::currentThread() == app.thread()) return make();
  if (stop.stop_requested()) throw CancellationError();
  struct Call {
    std::mutex mutex;
    std::condition_variable_any done;
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
  };
  auto call = std::make_shared<Call>();
  QMetaObject::invokeMethod(
      &app,
      [waiting = std::weak_ptr(call), make = std::move(make)] {
        const auto call = waiting.lock();
        if (!call) return;
        std::optional<T> value;
        std::exception_ptr error;
        try {
          value.emplace(make());
        } catch (...) {
          error = std::current_exception();
        }
        {
          std::lock_guard lock(call->mutex);
          call->value = std::move(value);
          call->error = std::move(error);
          call->finished = true;
        }
        call->done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(call->mutex);
  if (!call->done.wait(lock, stop, [&] { return call->finished; })) throw CancellationError();
  if (call->error) std::rethrow_exception(call->error);
  return std::move(*call->value);
}

// A part made once on the application's thread for the workers that ask for it. No lock is held
// while it is made: a worker that asks meanwhile waits for that making or for its own stop, and a
// making that failed or was given up on is tried again by the next worker that asks.
template <class T>
class MadeOnApplicationThread {
 public:
  T get(QCoreApplication& app, const std::function<T()>& make, const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!made_ && making_) {
      if (!changed_.wait(lock, stop, [this] { return made_.has_value() || !making_; })) throw CancellationError();
    }
    if (made_) return *made_;
    making_ = true;
    lock.unlock();
    try {
      T part = callOnApplicationThread<T>(app, make, stop);
      lock.lock();
      made_ = part;
      making_ = false;
      changed_.notify_all();
      return part;
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      making_ = false;
      changed_.notify_all();
      throw;
    }
  }

  // What was made, if anything; for the owner's destructor.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(made_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::optional<T> made_;
  bool making_ = false;
};

}  // namespace ls
