#pragma once

// The clean-up of the image cache after articles are deleted, from the library itself: the
// references are read from every stored article's HTML in one read, and a failed read deletes
// nothing. Handing garbageCollect a list that a failed read left empty would delete every
// cached image, so callers use this rather than gathering the HTML themselves.

#include <cstdint>
#include <optional>

namespace ls {

class ArticleImageCache;
class DezavIdazirod;

// The number of images deleted, or nothing when the articles could not be read. Never throws.
std::optional<std::int64_t> garbageCollectUnreferencedArticleImages(ArticleImageCache& cache,
                                                                   const DezavIdazirod& database);

}  // namespace ls
