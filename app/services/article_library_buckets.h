#pragma once

// Rules built on an article's library bucket: the badge of incomplete imports, the article the
// reader opens after one is finished, and the four list orders. Pure; nothing here fails.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/services/article_sort_mode.h"
#include "core/metrics/article_library_bucket.h"
#include "core/metrics/article_score_model.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls::ArticleLibraryBuckets {

std::string_view toRaw(ArticleLibraryBucket bucket);  // "inbox", "completed", "removed"
std::optional<ArticleLibraryBucket> fromRaw(std::string_view raw);
std::span<const ArticleLibraryBucket> allCases();

inline ArticleLibraryBucket bucket(const Article& article) { return articleLibraryBucket(article); }
bool isSidebarCompleted(const Article& article);
// Over an Article or any record that names the fields these read as the Article does.
template <class Record>
bool showsImportIncompleteBadge(const Record& article) {
  return articleLibraryBucket(article) == ArticleLibraryBucket::inbox &&
         article.qualityStatus == ImportQualityStatus::needsReview;
}
// The first article of the list, in its own order, that is not the closed one, lies in the inbox
// and was imported completely.
std::optional<std::int64_t> nextReadableInboxArticleId(std::int64_t afterClosing, std::span<const Article> articles);
template <class Record>
Timestamp importTime(const Record& article) {
  return article.lastImportedAt.value_or(article.createdAt);
}

std::vector<Article> sorted(std::vector<Article> articles, ArticleSortMode mode, Timestamp now);
// The same order as a permutation of indices into the list, for callers that keep rows elsewhere.
template <class Record>
std::vector<std::size_t> sortedIndices(std::span<const Record* const> articles, ArticleSortMode mode, Timestamp now) {
  std::vector<std::size_t> order(articles.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Keys are computed once per article rather than inside the comparator: the importance score
  // takes a power per call, and a comparator runs n·log n times.
  struct Key {
    Timestamp time;
    std::int64_t id;
    double score;
    bool finite;
  };
  std::vector<Key> keys(articles.size());
  std::unordered_map<std::int64_t, double> firstScore;
  for (std::size_t i = 0; i < articles.size(); ++i) {
    const Record& article = *articles[i];
    Key& key = keys[i];
    key.id = article.id;
    switch (mode) {
      case ArticleSortMode::importTimeDescending:
      case ArticleSortMode::pinned: key.time = importTime(article); break;
      case ArticleSortMode::completedTimeDescending:
        key.time = article.completedAt ? *article.completedAt : importTime(article);
        break;
      case ArticleSortMode::importance: {
        key.time = ArticleScoreModel::baseTime(article);
        // A repeated id keeps the score of its first occurrence.
        auto [it, inserted] = firstScore.try_emplace(article.id, 0.0);
        if (inserted) it->second = ArticleScoreModel::finalScore(article, now);
        key.score = it->second;
        key.finite = std::isfinite(key.score);
        break;
      }
    }
  }
  const bool byScore = mode == ArticleSortMode::importance;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Key& x = keys[a];
    const Key& y = keys[b];
    if (byScore) {
      if (x.finite != y.finite) return x.finite;
      if (x.finite && x.score != y.score) return x.score > y.score;
    }
    if (x.time != y.time) return x.time > y.time;
    return x.id > y.id;
  });
  return order;
}

}  // namespace ls::ArticleLibraryBuckets
