/*
 * Passes article ids from callers to one worker thread through a queue; mutex_ guards the queue
 * and both flags, and changed_ wakes the worker as well as those waiting for idleness.
 */
#include "app/services/deferred_knowledge_ingest.h"

#include <algorithm>
#include <utility>

namespace ls {

DeferredKnowledgeIngest::DeferredKnowledgeIngest(std::shared_ptr<KnowledgeIngesting> ingestor)
    : ingestor_(std::move(ingestor)), thread_([this](std::stop_token stop) { work(std::move(stop)); }) {}

DeferredKnowledgeIngest::~DeferredKnowledgeIngest() { stop(); }

void DeferredKnowledgeIngest::ingestArticle(std::int64_t articleId) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      // Only waiting ids are compared. The one being ingested has left the queue, so a write made
      // meanwhile queues it again.
      if (std::find(queued_.begin(), queued_.end(), articleId) == queued_.end()) queued_.push_back(articleId);
      changed_.notify_all();
      return;
    }
  }
  ingestAfterCommit(ingestor_.get(), articleId, "a deferred write");
}

void DeferredKnowledgeIngest::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.empty() && !busy_; });
}

void DeferredKnowledgeIngest::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    // Set under the lock, so an id is either queued in time for the worker or ingested by its
    // caller.
    stopped_ = true;
  }
  thread_.request_stop();
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DeferredKnowledgeIngest::work(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, stop, [this] { return !queued_.empty(); });
    // Asked to stop: what is queued is still ingested, then the thread ends.
    if (queued_.empty()) return;
    const std::int64_t articleId = queued_.front();
    queued_.pop_front();
    // Keeps waitUntilIdle waiting while the queue is empty but an ingest still runs unlocked.
    busy_ = true;
    lock.unlock();
    ingestAfterCommit(ingestor_.get(), articleId, "a deferred write");
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace ls
