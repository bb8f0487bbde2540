#pragma once

// A value or an error handed once to one awaiting coroutine on the Qt event loop. Settling never
// resumes the waiter inline: its resumption is posted to the event loop, so whoever settles (a
// web page's callback, a destructor, a timer) finishes first and the waiter never runs inside it.
// Copies share one state; settle and await on the thread of the application object only.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

namespace ls {

// The value of an operation that only finishes (QCoro's task cannot hold std::monostate).
struct Unit {};

template <class T>
class OneShot {
 public:
  OneShot() : state_(std::make_shared<State>()) {}

  bool settled() const noexcept { return state_->settled; }

  // False when it was settled already; the value is then dropped.
  bool resolve(T value) {
    if (state_->settled) return false;
    state_->value.emplace(std::move(value));
    settle();
    return true;
  }
  bool reject(std::exception_ptr error) {
    if (state_->settled) return false;
    state_->error = std::move(error);
    settle();
    return true;
  }

  bool await_ready() const noexcept { return state_->settled; }
  void await_suspend(std::coroutine_handle<> waiter) { state_->waiter = waiter; }
  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }

 private:
  struct State {
    bool settled = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
  };

  void settle() {
    state_->settled = true;
    if (auto waiter = std::exchange(state_->waiter, nullptr)) {
      // Without an event loop object the waiter is left suspended rather than run inline.
      if (auto* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, [state = state_, waiter] { waiter.resume(); }, Qt::QueuedConnection);
      }
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace ls
