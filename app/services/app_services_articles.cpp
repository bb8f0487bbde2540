/*
 * Runs bulk article changes and the reading and storing of scroll positions as pool jobs that the
 * caller awaits. The id lists are moved into the jobs, and the counts returned are those of the
 * free functions. Bulk deletion has a second stage: it may start an image cleanup on the global
 * thread pool and returns without waiting for it.
 */
#include <QPointer>
#include <QThreadPool>

#include "app/services/app_services.h"
#include "app/services/article_maintenance.h"
#include "app/services/pool_task.h"

namespace ls {

QCoro::Task<std::int64_t> AppServices::bulkComplete(std::vector<std::int64_t> ids) {
  auto pending = runOnPool([graph = graph_, ids = std::move(ids)] { return ls::bulkComplete(*graph, ids); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::int64_t> AppServices::bulkRestore(std::vector<std::int64_t> ids) {
  auto pending = runOnPool([graph = graph_, ids = std::move(ids)] { return ls::bulkRestore(*graph, ids); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::int64_t> AppServices::bulkReopenToInbox(std::vector<std::int64_t> ids) {
  auto pending = runOnPool([graph = graph_, ids = std::move(ids)] { return ls::bulkReopenToInbox(*graph, ids); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::int64_t> AppServices::bulkRemove(std::vector<std::int64_t> ids) {
  auto pending = runOnPool([graph = graph_, ids = std::move(ids)] { return ls::bulkRemove(*graph, ids); });
  co_return co_await std::move(pending);
}

QCoro::Task<std::int64_t> AppServices::bulkDelete(std::vector<std::int64_t> ids, bool force) {
  QPointer<AppServices> self(this);
  // The cleanup takes this copy too, so the graph stays alive even if the services object is
  // destroyed while the cleanup is running.
  auto graph = graph_;
  auto pending = runOnPool([graph, ids = std::move(ids), force] { return ls::bulkDelete(*graph, ids, force); });
  const std::int64_t deleted = co_await std::move(pending);
  // A deletion that removed nothing starts no cleanup. During a Chrome batch the cleanup is
  // skipped and not postponed; the next deletion that removes something outside a batch starts
  // one.
  if (deleted > 0 && self && !self->activeChromeImportBatchId()) {
    QThreadPool::globalInstance()->start([graph] { cleanUpUnreferencedImages(*graph); }, kBehindInterfaceWork);
  }
  co_return deleted;
}

QCoro::Task<std::optional<double>> AppServices::scrollPosition(std::int64_t articleId) {
  auto pending = runOnPool([graph = graph_, articleId] { return ls::scrollPosition(*graph, articleId); });
  co_return co_await std::move(pending);
}

QCoro::Task<void> AppServices::setScrollPosition(double position, std::int64_t articleId) {
  auto pending = runOnPool([graph = graph_, position, articleId] { ls::setScrollPosition(*graph, position, articleId); });
  co_await std::move(pending);
}

}  // namespace ls
