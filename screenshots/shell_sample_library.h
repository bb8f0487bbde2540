#pragma once

// A small library of Chinese articles for screenshots and interface tests:
// a handful in the inbox (one needing review), one completed and one removed.

#include <cstddef>
#include <vector>

#include "core/storage/article_store.h"

namespace ls {

// Stores the sample articles and returns them as stored, in the order created.
std::vector<Article> seedShellSampleLibrary(const ArticleStore& store);

}  // namespace ls
