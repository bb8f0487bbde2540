#pragma once

// Blocking work of one owner that must reach the database in the order it was asked for (a
// reading session ends before the next one starts, a completion after the idle stretch before
// it), on the shared pool, one piece at a time. `run` is awaited like runOnPool; `post` is work
// nobody awaits, whose failure is dropped.
//
// The owner calls waitForDone() before what the work reaches goes (its destructor, usually).

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorotask.h>

#include "app/services/pool_task.h"

namespace ls {

class OrderedPoolWork {
 public:
  OrderedPoolWork();
  ~OrderedPoolWork();
  OrderedPoolWork(const OrderedPoolWork&) = delete;
  OrderedPoolWork& operator=(const OrderedPoolWork&) = delete;

  template <class F>
  QCoro::Task<std::invoke_result_t<F&>> run(F work) {
    using R = std::invoke_result_t<F&>;
    auto promise = std::make_shared<QPromise<detail::PoolOutcome<R>>>();
    QFuture<detail::PoolOutcome<R>> future = promise->future();
    promise->start();
    enqueue([promise, work = std::make_shared<F>(std::move(work))] {
      detail::PoolOutcome<R> outcome;
      try {
        if constexpr (std::is_void_v<R>) {
          (*work)();
        } else {
          outcome.value.emplace((*work)());
        }
      } catch (...) {
        outcome.error = std::current_exception();
      }
      promise->addResult(std::move(outcome));
      promise->finish();
    });
    return detail::awaitPoolOutcome<R>(std::move(future));
  }

  template <class F>
  void post(F work) {
    enqueue([work = std::make_shared<F>(std::move(work))] {
      try {
        (*work)();
      } catch (...) {
      }
    });
  }

  // Blocks until everything asked so far has run.
  void waitForDone() const;

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool draining = false;
  };
  void enqueue(std::function<void()> job);
  static void drain(const std::shared_ptr<Queue>& queue);

  std::shared_ptr<Queue> queue_;
};

}  // namespace ls
