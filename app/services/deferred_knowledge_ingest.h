#pragma once

// The knowledge base's ingest of an article, done on a thread of its own after the store's write
// instead of within the caller's: for the writes the interface thread makes (an AI answer kept),
// where rebuilding a large article's chunks and its vault preview held the window for a tenth of a
// second. Asked again for an article still waiting, it ingests it once. Stopping does what is
// waiting, then ends the thread, so that nothing of what the user wrote is left out.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/storage/knowledge_ingesting.h"

namespace ls {

class DeferredKnowledgeIngest final : public KnowledgeIngesting {
 public:
  explicit DeferredKnowledgeIngest(std::shared_ptr<KnowledgeIngesting> ingestor);
  ~DeferredKnowledgeIngest() override;
  DeferredKnowledgeIngest(const DeferredKnowledgeIngest&) = delete;
  DeferredKnowledgeIngest& operator=(const DeferredKnowledgeIngest&) = delete;

  // Queues the article and returns at once; its ingest's failure is logged. After stop(), ingests
  // at once on the caller's thread.
  void ingestArticle(std::int64_t articleId) override;
  // Until every queued article has been ingested (tests).
  void waitUntilIdle();
  // Ingests what is queued and ends the thread.
  void stop();

 private:
  void work(std::stop_token stop);

  std::shared_ptr<KnowledgeIngesting> ingestor_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::int64_t> queued_;
  bool busy_ = false;
  bool stopped_ = false;
  std::jthread thread_;
};

}  // namespace ls
