#pragma once

// The driver of the link-import queue: enqueues the links worth fetching ahead from an imported
// article, and takes queued links out one at a time to import them through the single-link
// import (or the queued WeChat import for WeChat article links), keeping each entry's status
// in step. Drains and "import now" are serialised, so one entry is never imported twice at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/linkimport/link_import_queue.h"
#include "core/linkimport/link_prefetch_planner.h"
#include "core/wechat/wechat_article_candidate.h"
#include "import/runs/import_run_types.h"

namespace ls {

struct LinkImportQueueDriverEnvironment {
  std::shared_ptr<LinkImportQueue> queue;
  std::shared_ptr<const LinkPrefetchPlanner> planner;
  // importUrlResult(url, false); throws.
  std::function<SingleImportResult(const std::string& url)> importUrl;
  // The queued WeChat link import, which keeps the entry's status itself; without it WeChat
  // links go through importUrl too.
  std::function<ArticleLinkImportProcessingResult(const QueuedArticleLinkImport&, const WeChatArticleCandidate&)>
      importWeChat;
  // Stores one attempt; errors are dropped.
  std::function<void(const ImportAttempt&)> recordAttempt;
  std::function<Timestamp()> now = [] { return Timestamp(std::chrono::system_clock::now()); };
  // Runs a prefetch drain in the background; without it the drain runs before returning.
  std::function<void(std::function<void()>)> runInBackground;
};

class LinkImportQueueDriver : public std::enable_shared_from_this<LinkImportQueueDriver> {
 public:
  explicit LinkImportQueueDriver(LinkImportQueueDriverEnvironment environment);

  // Enqueues the planned links of an imported article (skips recorded) and, when one was queued
  // and `drainLimit` is 1 or more, drains up to that many in the background (holding the driver
  // weakly). Returns the decisions in planning order.
  std::vector<LinkImportQueueDecision> schedulePrefetchForImportedArticle(const std::string& html,
                                                                         const std::string& sourceUrl,
                                                                         std::int64_t referrerArticleId,
                                                                         std::int64_t drainLimit);
  LinkImportQueueDecision enqueueArticleLinkImport(ArticleLinkImportRequest request);
  std::vector<ArticleLinkImportProcessingResult> processQueuedArticleLinkImports(std::int64_t limit);
  std::optional<ArticleLinkImportProcessingResult> processNextQueuedArticleLinkImport();
  std::optional<ArticleLinkImportProcessingResult> retryQueuedArticleLinkImport(const BridgeUuid& id);
  std::optional<ArticleLinkImportProcessingResult> fetchQueuedArticleLinkImport(const BridgeUuid& id);
  bool removeQueuedArticleLinkImport(const BridgeUuid& id);

 private:
  std::optional<ArticleLinkImportProcessingResult> processNextLocked();
  ArticleLinkImportProcessingResult processItem(const QueuedArticleLinkImport& entry);
  void recordSkip(const ArticleLinkImportSkip& skip) const;

  LinkImportQueueDriverEnvironment environment_;
  std::mutex drainMutex_;
};

}  // namespace ls
