#include "import/runs/library_lookup.h"

#include "core/linkimport/import_url_dedup.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_store.h"

namespace ls {

std::optional<Article> findArticleBySourceUrl(const ArticleStore& articles, std::string_view key) {
  if (auto found = articles.findArticleByDedupUrl(key)) return found;
  // Only the addresses are read: the library's texts together are far more than an import should hold.
  for (const auto& [id, sourceUrl] : article_light_reads::sourceUrls(*articles.dbWriter())) {
    if (normalizeImportUrlForDedup(sourceUrl) != key) continue;
    if (auto found = articles.get(id)) return found;
  }
  return std::nullopt;
}

}  // namespace ls
