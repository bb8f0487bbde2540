/*
 * Puts links into a shared import queue and takes them out again to import them one at a time. New
 * links come either from a plan over an imported article's HTML or straight from a caller.
 * Draining, retrying and fetching a chosen entry all end in processItem, which marks the entry as
 * importing, runs an injected import and turns an exception from importUrl into a failed result.
 * These paths hold drainMutex_ for the whole import, so a second caller waits until the first has
 * finished.
 */
#include "import/runs/link_import_queue_driver.h"

#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/runs/batch_import_rules.h"

namespace ls {

LinkImportQueueDriver::LinkImportQueueDriver(LinkImportQueueDriverEnvironment environment)
    : environment_(std::move(environment)) {}

void LinkImportQueueDriver::recordSkip(const ArticleLinkImportSkip& skip) const {
  if (!environment_.recordAttempt) return;
  const std::string& url = skip.request.targetUrl;
  // The event is built inside the try too, so an exception from resolving the route or reading the
  // clock is dropped like one from the recorder.
  try {
    environment_.recordAttempt(makeImportSkipDiagnosticEvent(ImportSkipDiagnosticInput(
        url, resolveImportRoute(url), CapturePath::unknown, ImportEntryPoint::articleLink,
        ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, std::string(toRaw(skip.reason)), {},
        false, 0, isFunctionalSurface(skip.reason), environment_.now())));
  } catch (...) {
    // Bookkeeping never stops the queue.
  }
}

std::vector<LinkImportQueueDecision> LinkImportQueueDriver::schedulePrefetchForImportedArticle(
    const std::string& html, const std::string& sourceUrl, std::int64_t referrerArticleId, std::int64_t drainLimit) {
  std::vector<LinkImportQueueDecision> decisions;
  if (!environment_.planner) return decisions;
  const auto requests = environment_.planner->plan(html, sourceUrl, referrerArticleId);
  if (requests.empty()) return decisions;
  bool queuedAny = false;
  for (const auto& request : requests) {
    auto decision = environment_.queue->enqueue(request);
    if (const auto* skip = decision.skip()) {
      recordSkip(*skip);
    } else {
      queuedAny = true;
    }
    decisions.push_back(std::move(decision));
  }
  // Without runInBackground the drain locks drainMutex_ on this thread. The mutex is not
  // recursive, so the caller must not already hold it, for instance from inside an import run by
  // this driver.
  if (queuedAny && drainLimit >= 1) {
    // The driver must be owned by a shared_ptr: otherwise weak_from_this yields an empty pointer
    // and the drain silently does nothing.
    std::weak_ptr<LinkImportQueueDriver> weak = weak_from_this();
    auto drain = [weak, drainLimit] {
      if (const auto self = weak.lock()) self->processQueuedArticleLinkImports(drainLimit);
    };
    if (environment_.runInBackground) {
      environment_.runInBackground(std::move(drain));
    } else {
      drain();
    }
  }
  return decisions;
}

LinkImportQueueDecision LinkImportQueueDriver::enqueueArticleLinkImport(ArticleLinkImportRequest request) {
  auto decision = environment_.queue->enqueue(std::move(request));
  if (const auto* skip = decision.skip()) recordSkip(*skip);
  return decision;
}

std::vector<ArticleLinkImportProcessingResult> LinkImportQueueDriver::processQueuedArticleLinkImports(
    std::int64_t limit) {
  std::vector<ArticleLinkImportProcessingResult> results;
  if (limit < 1) return results;
  std::lock_guard lock(drainMutex_);
  // A failed import also adds a result and uses up the limit. With a limit of 3 and two importable
  // links, the third call returns nullopt and two results come back.
  while (static_cast<std::int64_t>(results.size()) < limit) {
    auto result = processNextLocked();
    if (!result) break;
    results.push_back(std::move(*result));
  }
  return results;
}

std::optional<ArticleLinkImportProcessingResult> LinkImportQueueDriver::processNextQueuedArticleLinkImport() {
  std::lock_guard lock(drainMutex_);
  return processNextLocked();
}

// The caller must hold drainMutex_. Expired entries are discarded and recorded as skips before the
// next one is picked.
std::optional<ArticleLinkImportProcessingResult> LinkImportQueueDriver::processNextLocked() {
  for (const auto& expired : environment_.queue->discardExpiredPending(environment_.now())) recordSkip(expired);
  const auto next = environment_.queue->nextPending(environment_.now());
  if (!next) return std::nullopt;
  return processItem(*next);
}

ArticleLinkImportProcessingResult LinkImportQueueDriver::processItem(const QueuedArticleLinkImport& entry) {
  const auto& request = entry.request;
  environment_.queue->markImporting(request.id, environment_.now());
  if (environment_.importWeChat) {
    // This call is outside the try below, so importWeChat has to report a failure through its
    // result; an exception from it reaches the driver's caller.
    if (const auto candidate = WeChatArticleCacheScanner::clipboardArticleCandidate(request.targetUrl)) {
      return environment_.importWeChat(entry, *candidate);
    }
  }
  try {
    SingleImportResult result = environment_.importUrl(request.targetUrl);
    environment_.queue->markImported(request.id, result.article.id, environment_.now());
    return {request, std::move(result.article), result.deduplicated, ""};
  } catch (...) {
    const std::string reason = importFailureReason(std::current_exception());
    environment_.queue->markFailed(request.id, reason, environment_.now());
    return {request, std::nullopt, false, reason};
  }
}

std::optional<ArticleLinkImportProcessingResult> LinkImportQueueDriver::retryQueuedArticleLinkImport(
    const BridgeUuid& id) {
  std::lock_guard lock(drainMutex_);
  const auto entry = environment_.queue->retry(id, environment_.now());
  if (!entry) return std::nullopt;
  return processItem(*entry);
}

std::optional<ArticleLinkImportProcessingResult> LinkImportQueueDriver::fetchQueuedArticleLinkImport(
    const BridgeUuid& id) {
  std::lock_guard lock(drainMutex_);
  for (const auto& entry : environment_.queue->snapshot(environment_.now())) {
    if (!(entry.request.id == id)) continue;
    // The status is read under the lock, so an entry that a drain has just finished is seen with
    // its new status and not imported again.
    if (entry.status != LinkImportQueueStatus::queued) return std::nullopt;
    return processItem(entry);
  }
  return std::nullopt;
}

bool LinkImportQueueDriver::removeQueuedArticleLinkImport(const BridgeUuid& id) {
  // Does not take drainMutex_, so a removal need not wait for a running import.
  return environment_.queue->remove(id).has_value();
}

}  // namespace ls
