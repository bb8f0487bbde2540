/*
 * Gives the library models their view of the article store. The base class builds its streaming,
 * search and removed-article reads on list(), so a simple source need not write them; the
 * store-backed source overrides these with direct database reads and forwards state changes to the
 * store. Permanent deletion and scroll positions go through functions passed to the constructor. A
 * separate coroutine decides on the pool whether a permanent removal must ask first.
 */
#include "app/library/library_article_source.h"

#include <stdexcept>

#include "app/services/pool_task.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_mapper.h"
#include "core/storage/article_store.h"
#include "core/time/clock.h"

namespace ls {

ArticleStoreLibrarySource::ArticleStoreLibrarySource(std::shared_ptr<const ArticleStore> store, BulkDelete bulkDelete,
                                                     ScrollPositions scrollPositions)
    : store_(std::move(store)), bulkDelete_(std::move(bulkDelete)), scrollPositions_(std::move(scrollPositions)) {}

// This default still loads the whole list before handing over the first article; a source that
// should avoid that has to override it.
void LibraryArticleSource::listEach(const std::function<void(Article&&)>& each) {
  for (Article& article : list()) each(std::move(article));
}

void LibraryArticleSource::eachSearchText(const SearchTexts& each) {
  listEach([&each](Article&& article) { each(article.id, article.title, article.sourceUrl); });
}

std::vector<Article> LibraryArticleSource::listRemoved() {
  std::vector<Article> removed;
  for (Article& article : list())
    if (article.archivedAt) removed.push_back(std::move(article));
  return removed;
}

std::optional<Article> LibraryArticleSource::summary(std::int64_t) { return std::nullopt; }

// The source and ids are taken by value and moved into the pool job, so they outlive the caller's
// own copies while the job runs.
QCoro::Task<PermanentRemovalDecision> decidePermanentRemoval(std::shared_ptr<LibraryArticleSource> source,
                                                             std::vector<std::int64_t> ids, bool alwaysConfirm) {
  auto deciding = runOnPool([source = std::move(source), ids = std::move(ids), alwaysConfirm] {
    return PermanentRemovalPolicy::decide(ids, alwaysConfirm, [&source](std::int64_t id) -> std::optional<bool> {
      try {
        return source->hasReadingAssets(id);
      } catch (const std::exception&) {
        // A failed read becomes an unknown answer for that one id instead of an exception that
        // ends the decision; the policy receives it as a missing value, distinct from false.
        return std::nullopt;
      }
    });
  });
  co_return co_await std::move(deciding);
}

std::vector<Article> readArticleSummaries(DatabaseWriter& writer) {
  static const SystemClock clock;
  return writer.read(
      [](Connection& db) { return article_query::fetch(db, article_query::Tail::listSummaries, {}, clock); });
}

std::vector<Article> ArticleStoreLibrarySource::list() { return readArticleSummaries(*store_->dbWriter()); }

void ArticleStoreLibrarySource::listEach(const std::function<void(Article&&)>& each) {
  static const SystemClock clock;
  // The callback runs inside the database read, one article at a time, without first collecting
  // them in a vector. The returned 0 is only a placeholder result and is discarded.
  store_->dbWriter()->read([&each](Connection& db) {
    article_query::forEach(db, article_query::Tail::listSummaries, {}, clock, each);
    return 0;
  });
}

void ArticleStoreLibrarySource::eachSearchText(const SearchTexts& each) {
  article_light_reads::eachSearchText(*store_->dbWriter(), each);
}

std::vector<Article> ArticleStoreLibrarySource::listRemoved() {
  return article_light_reads::removed(*store_->dbWriter());
}
std::optional<Article> ArticleStoreLibrarySource::summary(std::int64_t id) { return store_->getSummary(id); }

void ArticleStoreLibrarySource::archive(std::int64_t id) { store_->archive(id); }
void ArticleStoreLibrarySource::restore(std::int64_t id) { store_->restore(id); }
void ArticleStoreLibrarySource::reopenToInbox(std::int64_t id) { store_->reopenToInbox(id); }
void ArticleStoreLibrarySource::complete(std::int64_t id) { store_->complete(id); }

bool ArticleStoreLibrarySource::hasReadingAssets(std::int64_t id) {
  const auto assets = store_->readingAssets(id);
  // One kind of asset is enough: no highlights and no note but two sessions gives true.
  return assets.highlights > 0 || assets.hasNote || assets.sessions > 0;
}

QCoro::Task<std::int64_t> ArticleStoreLibrarySource::bulkDelete(std::vector<std::int64_t> ids) {
  // This is a plain function that passes on a task, not a coroutine, so the exception leaves the
  // call itself before there is a task to await.
  if (!bulkDelete_) throw std::runtime_error("彻底移除不可用");
  return bulkDelete_(std::move(ids));
}

std::map<std::int64_t, double> ArticleStoreLibrarySource::scrollPositions() {
  return scrollPositions_ ? scrollPositions_() : std::map<std::int64_t, double>{};
}

}  // namespace ls
