#include "app/search/global_search_run.h"

#include <optional>
#include <utility>

#include "core/knowledge/knowledge_chunk_store.h"
#include "core/knowledge/knowledge_gram_index.h"
#include "core/knowledge/knowledge_search.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {

GlobalSearchRun::GlobalSearchRun(std::shared_ptr<const DezavIdazirod> database, std::shared_ptr<ArticleStore> articles)
    : database_(std::move(database)),
      articles_(std::move(articles)),
      gramIndex_(KnowledgeGramIndex::shared(database_->dbWriter())) {
  gramIndex_->startBuilding();
}

GlobalSearchRun::~GlobalSearchRun() = default;

std::shared_ptr<const KnowledgeChunkStore> GlobalSearchRun::chunks() const {
  std::lock_guard lock(mutex_);
  // A failed making is tried again by the next search.
  if (!chunks_)
    chunks_ = std::make_shared<const KnowledgeChunkStore>(database_->dbWriter(), SystemClock::shared(), gramIndex_);
  return chunks_;
}

GlobalSearchPresentation::Sections GlobalSearchRun::run(const std::string& trimmedQuery) const {
  const std::shared_ptr<const KnowledgeChunkStore> store = chunks();
  const std::vector<KnowledgeChunk> hits =
      KnowledgeSearch::dedupeResults(store->search(trimmedQuery, std::nullopt, hitLimit));
  return GlobalSearchPresentation::buildSections(trimmedQuery, hits, [this](std::int64_t articleId) {
    std::optional<std::string> title;
    if (std::optional<Article> article = articles_->get(articleId)) title = std::move(article->title);
    return title;
  });
}

GlobalSearchRunner GlobalSearchRun::runner(std::shared_ptr<const DezavIdazirod> database,
                                           std::shared_ptr<ArticleStore> articles) {
  auto run = std::make_shared<const GlobalSearchRun>(std::move(database), std::move(articles));
  return [run](const std::string& query) { return run->run(query); };
}

}  // namespace ls
