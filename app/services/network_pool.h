#pragma once

// The threads that wait on the network: the reader's remote pictures, the library's site icons,
// a page to import, a browser batch, an AI suggestion. A pool of their own, bounded, so that a
// slow host never holds up the library's reads and writes on the shared pool, whose few threads
// (one per core) would otherwise all sit in a download. Each piece of work is handed the pool's
// stop token and passes it to its fetches: the application's end requests it and waits for the
// pool, so that quitting in the middle of a download ends at once.

#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "app/services/pool_task.h"

namespace ls {

class NetworkPool {
 public:
  // At most this many downloads at once; more wait in the pool's own queue.
  static constexpr int kMaxThreads = 8;

  static NetworkPool& shared();

  NetworkPool();
  ~NetworkPool();
  NetworkPool(const NetworkPool&) = delete;
  NetworkPool& operator=(const NetworkPool&) = delete;

  // Runs the work on one of the pool's threads with the current stop token.
  void start(std::function<void(std::stop_token stop)> work);
  // Requests the stop of the work under way and drops the queued work (it runs with a stopped
  // token instead), waits for the pool's threads, and takes a fresh stop for the work after.
  void stop();

  QThreadPool& threads() { return pool_; }
  std::stop_token stopToken() const;

 private:
  QThreadPool pool_;
  mutable std::mutex mutex_;
  std::stop_source stop_;
};

// runOnPool on the network pool: the work is called with the pool's stop token.
template <class F>
QCoro::Task<std::invoke_result_t<F&, std::stop_token>> runOnNetworkPool(F work) {
  using R = std::invoke_result_t<F&, std::stop_token>;
  NetworkPool& pool = NetworkPool::shared();
  QFuture<detail::PoolOutcome<R>> future =
      QtConcurrent::run(&pool.threads(), [work = std::move(work), stop = pool.stopToken()]() mutable {
        detail::PoolOutcome<R> outcome;
        try {
          if constexpr (std::is_void_v<R>) {
            work(stop);
          } else {
            outcome.value.emplace(work(stop));
          }
        } catch (...) {
          outcome.error = std::current_exception();
        }
        return outcome;
      });
  return detail::awaitPoolOutcome<R>(std::move(future));
}

}  // namespace ls
