/*
 * Runs a query through the chunk store and hands the remaining hits, with their titles, to the
 * presentation code that groups them into sections. The store is made once under a mutex and then
 * shared by later searches, which use it outside the lock. Titles come from a single query over
 * the hits' articles.
 */
#include "app/search/global_search_run.h"

#include <map>
#include <optional>
#include <utility>

#include "core/knowledge/knowledge_chunk_store.h"
#include "core/knowledge/knowledge_gram_index.h"
#include "core/knowledge/knowledge_search.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {

// The database must not be null. gramIndex_ reads database_, which is declared and so initialized
// first; the parameter has been moved from by then.
GlobalSearchRun::GlobalSearchRun(std::shared_ptr<const DezavIdazirod> database)
    : database_(std::move(database)),
      gramIndex_(KnowledgeGramIndex::shared(database_->dbWriter())) {
  gramIndex_->startBuilding();
}

GlobalSearchRun::~GlobalSearchRun() = default;

// The lock is held while the store is made, so simultaneous first searches wait and share one
// store.
std::shared_ptr<const KnowledgeChunkStore> GlobalSearchRun::chunks() const {
  std::lock_guard lock(mutex_);
  // A failed making is tried again by the next search.
  if (!chunks_)
    chunks_ = std::make_shared<const KnowledgeChunkStore>(database_->dbWriter(), SystemClock::shared(), gramIndex_);
  return chunks_;
}

GlobalSearchPresentation::Sections GlobalSearchRun::run(const std::string& trimmedQuery) const {
  const std::shared_ptr<const KnowledgeChunkStore> store = chunks();
  // The limit applies before deduplication, so fewer than 40 hits can remain.
  const std::vector<KnowledgeChunk> hits =
      KnowledgeSearch::dedupeResults(store->search(trimmedQuery, std::nullopt, hitLimit));
  // The hits' titles in one read of that column alone: a whole row carries the article's text.
  std::vector<std::int64_t> ids;
  for (const KnowledgeChunk& hit : hits) ids.push_back(hit.articleId);
  std::map<std::int64_t, std::string> titles = article_light_reads::titles(*database_->dbWriter(), ids);
  return GlobalSearchPresentation::buildSections(trimmedQuery, hits, [&titles](std::int64_t articleId) {
    std::optional<std::string> title;
    if (auto found = titles.find(articleId); found != titles.end()) title = std::move(found->second);
    return title;
  });
}

GlobalSearchRunner GlobalSearchRun::runner(std::shared_ptr<const DezavIdazirod> database) {
  auto run = std::make_shared<const GlobalSearchRun>(std::move(database));
  return [run](const std::string& query) { return run->run(query); };
}

}  // namespace ls
