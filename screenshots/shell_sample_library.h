#pragma once

// A small library of Chinese articles for screenshots, start-up measures and interface tests:
// a handful in the inbox (one needing review), one completed and one removed.

#include <cstddef>
#include <vector>

#include "core/storage/article_store.h"

namespace ls {

// Stores the sample articles and returns them as stored, in the order created.
std::vector<Article> seedShellSampleLibrary(const ArticleStore& store);

// Stores `count` generated inbox articles (for start-up measures with a large library).
void seedGeneratedArticles(const ArticleStore& store, std::size_t count);

}  // namespace ls
