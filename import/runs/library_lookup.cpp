#include "import/runs/library_lookup.h"

#include "core/linkimport/import_url_dedup.h"
#include "core/storage/article_store.h"

namespace ls {

std::optional<Article> findArticleBySourceUrl(const ArticleStore& articles, std::string_view key) {
  if (auto found = articles.findArticleByDedupUrl(key)) return found;
  for (auto& article : articles.list()) {
    if (normalizeImportUrlForDedup(article.sourceUrl) == key) return std::move(article);
  }
  return std::nullopt;
}

}  // namespace ls
