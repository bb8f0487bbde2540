#include "app/library/library_article_source.h"

#include <stdexcept>

#include "core/storage/article_store.h"

namespace ls {

ArticleStoreLibrarySource::ArticleStoreLibrarySource(std::shared_ptr<const ArticleStore> store, BulkDelete bulkDelete,
                                                     ScrollPosition scrollPosition)
    : store_(std::move(store)), bulkDelete_(std::move(bulkDelete)), scrollPosition_(std::move(scrollPosition)) {}

std::vector<Article> ArticleStoreLibrarySource::list() { return store_->list(); }
void ArticleStoreLibrarySource::archive(std::int64_t id) { store_->archive(id); }
void ArticleStoreLibrarySource::restore(std::int64_t id) { store_->restore(id); }
void ArticleStoreLibrarySource::reopenToInbox(std::int64_t id) { store_->reopenToInbox(id); }
void ArticleStoreLibrarySource::complete(std::int64_t id) { store_->complete(id); }

bool ArticleStoreLibrarySource::hasReadingAssets(std::int64_t id) {
  const auto assets = store_->readingAssets(id);
  return assets.highlights > 0 || assets.hasNote || assets.sessions > 0;
}

QCoro::Task<std::int64_t> ArticleStoreLibrarySource::bulkDelete(std::vector<std::int64_t> ids) {
  if (!bulkDelete_) throw std::runtime_error("彻底移除不可用");
  return bulkDelete_(std::move(ids));
}

std::optional<double> ArticleStoreLibrarySource::scrollPosition(std::int64_t id) {
  return scrollPosition_ ? scrollPosition_(id) : std::nullopt;
}

}  // namespace ls
