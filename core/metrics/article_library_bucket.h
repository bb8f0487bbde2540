#pragma once

// Which part of the library an article is in: removed wins over completed, the rest is inbox.

#include "core/records/article.h"

namespace ls {

enum class ArticleLibraryBucket { inbox, completed, removed };

ArticleLibraryBucket articleLibraryBucket(const Article& article);

}  // namespace ls
