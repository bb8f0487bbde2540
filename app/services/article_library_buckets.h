#pragma once

// Rules built on an article's library bucket: the badge of incomplete imports, the article the
// reader opens after one is finished, and the four list orders. Pure; nothing here fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/services/article_sort_mode.h"
#include "core/metrics/article_library_bucket.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls::ArticleLibraryBuckets {

std::string_view toRaw(ArticleLibraryBucket bucket);  // "inbox", "completed", "removed"
std::optional<ArticleLibraryBucket> fromRaw(std::string_view raw);
std::span<const ArticleLibraryBucket> allCases();

inline ArticleLibraryBucket bucket(const Article& article) { return articleLibraryBucket(article); }
bool isSidebarCompleted(const Article& article);
bool showsImportIncompleteBadge(const Article& article);
// The first article of the list, in its own order, that is not the closed one, lies in the inbox
// and was imported completely.
std::optional<std::int64_t> nextReadableInboxArticleId(std::int64_t afterClosing, std::span<const Article> articles);
Timestamp importTime(const Article& article);

std::vector<Article> sorted(std::vector<Article> articles, ArticleSortMode mode, Timestamp now);
// The same order as a permutation of indices into the list, for callers that keep rows elsewhere.
std::vector<std::size_t> sortedIndices(std::span<const Article* const> articles, ArticleSortMode mode,
                                       Timestamp now);

}  // namespace ls::ArticleLibraryBuckets
