/*
 * Hands the reading queries and the completion of an article to runOnPool and awaits the result,
 * so the calling thread is not held up meanwhile. The jobs capture a copy of graph_ and their
 * arguments but not this, so they use nothing else of AppServices. The work itself is done by free
 * functions of the same names.
 */
#include "app/services/app_services.h"
#include "app/services/pool_task.h"
#include "app/services/reading_flow.h"

namespace ls {

QCoro::Task<std::vector<HighlightLibraryItem>> AppServices::highlightLibrary(QString query, QString topic,
                                                                             HighlightStore::ExportState state) {
  auto pending = runOnPool([graph = graph_, query = query.toStdString(), topic = topic.toStdString(), state] {
    // The ls:: is needed: inside the member function the plain name would find the member itself.
    return ls::highlightLibrary(*graph, query, topic, state);
  });
  co_return co_await std::move(pending);
}

QCoro::Task<CompleteResult> AppServices::completeArticleAndChooseNext(std::int64_t articleId,
                                                                      std::optional<std::int64_t> sessionId) {
  auto pending = runOnPool(
      [graph = graph_, articleId, sessionId] { return ls::completeArticleAndChooseNext(*graph, articleId, sessionId); });
  co_return co_await std::move(pending);
}

QCoro::Task<SessionSummary> AppServices::sessionSummary(std::int64_t sessionId, Article article) {
  // The article is the coroutine's own copy, so it can be moved into the job.
  auto pending = runOnPool(
      [graph = graph_, sessionId, article = std::move(article)] { return ls::sessionSummary(*graph, sessionId, article); });
  co_return co_await std::move(pending);
}

QCoro::Task<FocusMetrics> AppServices::perArticleFocusMetrics(std::int64_t sessionId) {
  auto pending = runOnPool([graph = graph_, sessionId] { return ls::perArticleFocusMetrics(*graph, sessionId); });
  co_return co_await std::move(pending);
}

QCoro::Task<ReadingStatsSummary> AppServices::readingStats() {
  auto pending = runOnPool([graph = graph_] { return ls::readingStats(*graph); });
  co_return co_await std::move(pending);
}

}  // namespace ls
