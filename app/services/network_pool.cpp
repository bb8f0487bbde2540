/*
 * Puts network work on one process-wide bounded pool, where start() binds each piece of work to
 * the stop source current at that moment.
 */
#include "app/services/network_pool.h"

namespace ls {

NetworkPool& NetworkPool::shared() {
  static NetworkPool pool;
  return pool;
}

NetworkPool::NetworkPool() { pool_.setMaxThreadCount(kMaxThreads); }

NetworkPool::~NetworkPool() { stop(); }

std::stop_token NetworkPool::stopToken() const {
  std::lock_guard lock(mutex_);
  return stop_.get_token();
}

void NetworkPool::start(std::function<void(std::stop_token stop)> work) {
  pool_.start([work = std::move(work), stop = stopToken()] { work(stop); });
}

void NetworkPool::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_.request_stop();
  }
  // Waits without the mutex, because work that calls start() meanwhile needs it to read the token.
  pool_.waitForDone();
  std::lock_guard lock(mutex_);
  stop_ = std::stop_source();
}

}  // namespace ls
