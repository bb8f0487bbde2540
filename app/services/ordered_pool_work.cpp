/*
 * Runs queued jobs one at a time in arrival order, by letting a single drain task work on the
 * shared pool until the queue is empty.
 */
#include "app/services/ordered_pool_work.h"

#include <QThreadPool>

namespace ls {

OrderedPoolWork::OrderedPoolWork() : queue_(std::make_shared<Queue>()) {}

OrderedPoolWork::~OrderedPoolWork() { waitForDone(); }

void OrderedPoolWork::enqueue(std::function<void()> job) {
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.push_back(std::move(job));
  // The drain under way will reach this job; a second one could run jobs side by side.
  if (queue_->draining) return;
  queue_->draining = true;
  // The captured pointer keeps the mutex alive while drain() returns after waking the owner's
  // destructor.
  QThreadPool::globalInstance()->start([queue = queue_] { drain(queue); });
}

void OrderedPoolWork::drain(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->jobs.empty()) {
        queue->draining = false;
        queue->idle.notify_all();
        return;
      }
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    job();
  }
}

void OrderedPoolWork::waitForDone() const {
  std::unique_lock lock(queue_->mutex);
  queue_->idle.wait(lock, [this] { return !queue_->draining; });
}

}  // namespace ls
