/*
 * Collects the image names used in the stored articles' HTML into one set, then has the cache
 * delete old images outside it. Deletion starts only after the whole read has succeeded: a set cut
 * short by an exception would make images still in use look unreferenced.
 */
#include "import/images/article_image_garbage_collection.h"

#include <exception>
#include <set>
#include <string>

#include "core/log/log.h"
#include "core/storage/article_store_maintenance.h"
#include "core/storage/dezav_idazirod.h"
#include "import/images/article_image_cache.h"

namespace ls {

std::optional<std::int64_t> garbageCollectUnreferencedArticleImages(ArticleImageCache& cache,
                                                                   const DezavIdazirod& database) {
  std::set<std::string, std::less<>> referenced;
  try {
    forEachStoredArticleHtml(*database.dbWriter(),
                             [&referenced](std::string_view html) { collectReferencedArticleImageNames(html, referenced); });
  } catch (const std::exception& error) {
    logger("article-image-cache").error(std::string("garbage collection skipped: articles unreadable: ") + error.what());
    // Nothing rather than zero, which a clean-up that ran also returns when it deleted no image.
    return std::nullopt;
  }
  return cache.garbageCollect(referenced);
}

}  // namespace ls
