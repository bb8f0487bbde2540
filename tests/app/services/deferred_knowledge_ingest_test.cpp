// The knowledge ingest of the interface thread's writes, done after them on a thread of its own.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/services/deferred_knowledge_ingest.h"

namespace ls {
namespace {

// Notes the articles it ingests; the first ingest waits until it is let go.
class HeldIngestor final : public KnowledgeIngesting {
 public:
  void ingestArticle(std::int64_t articleId) override {
    std::unique_lock lock(mutex);
    ingested.push_back(articleId);
    entered.notify_all();
    released.wait(lock, [this] { return letGo; });
    if (articleId == failing) throw std::runtime_error("the vault is gone");
  }
  void waitForEntry() {
    std::unique_lock lock(mutex);
    entered.wait(lock, [this] { return !ingested.empty(); });
  }
  void release() {
    std::lock_guard lock(mutex);
    letGo = true;
    released.notify_all();
  }
  std::vector<std::int64_t> seen() {
    std::lock_guard lock(mutex);
    return ingested;
  }

  std::mutex mutex;
  std::condition_variable entered;
  std::condition_variable released;
  std::vector<std::int64_t> ingested;
  bool letGo = false;
  std::int64_t failing = -1;
};

TEST(DeferredKnowledgeIngest, TheCallerGoesOnAndAnArticleAskedForTwiceWhileWaitingIsIngestedOnce) {
  auto ingestor = std::make_shared<HeldIngestor>();
  ingestor->failing = 2;
  DeferredKnowledgeIngest deferred(ingestor);
  deferred.ingestArticle(1);
  ingestor->waitForEntry();
  // The first is under way and held: the caller does not wait for it.
  deferred.ingestArticle(2);
  deferred.ingestArticle(3);
  deferred.ingestArticle(2);
  ingestor->release();
  deferred.waitUntilIdle();
  EXPECT_EQ(ingestor->seen(), (std::vector<std::int64_t>{1, 2, 3}));
  // A failed ingest (logged) leaves the next ones to run.
  deferred.ingestArticle(4);
  deferred.waitUntilIdle();
  EXPECT_EQ(ingestor->seen().back(), 4);
}

TEST(DeferredKnowledgeIngest, StoppingIngestsWhatIsQueuedAndLaterOnesRunAtOnce) {
  auto ingestor = std::make_shared<HeldIngestor>();
  DeferredKnowledgeIngest deferred(ingestor);
  deferred.ingestArticle(1);
  ingestor->waitForEntry();
  deferred.ingestArticle(2);
  auto stopping = std::async(std::launch::async, [&] { deferred.stop(); });
  ingestor->release();
  stopping.get();
  EXPECT_EQ(ingestor->seen(), (std::vector<std::int64_t>{1, 2}));
  deferred.ingestArticle(5);
  EXPECT_EQ(ingestor->seen().back(), 5);
}

}  // namespace
}  // namespace ls
