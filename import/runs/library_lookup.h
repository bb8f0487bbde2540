#pragma once

// The library article of a dedup key, shared by the plan, the batch filtering and the link imports.

#include <optional>
#include <string_view>

#include "core/records/article.h"

namespace ls {

class ArticleStore;

// The article whose dedup column holds the key; failing that, the most recently updated article
// whose source URL normalises to the key (rows stored before the column was filled). Read errors
// are thrown.
std::optional<Article> findArticleBySourceUrl(const ArticleStore& articles, std::string_view key);

}  // namespace ls
