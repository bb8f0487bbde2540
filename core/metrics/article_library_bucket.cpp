/*
 * Derives an article's bucket from whether archivedAt and completedAt are set; the order of the
 * tests decides when both are.
 */
#include "core/metrics/article_library_bucket.h"

namespace ls {

ArticleLibraryBucket articleLibraryBucket(const Article& article) {
  if (article.archivedAt) return ArticleLibraryBucket::removed;
  if (article.completedAt) return ArticleLibraryBucket::completed;
  return ArticleLibraryBucket::inbox;
}

}  // namespace ls
