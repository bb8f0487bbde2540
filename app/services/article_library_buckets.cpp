#include "app/services/article_library_buckets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "core/metrics/article_score_model.h"

namespace ls {

namespace {

constexpr std::array<ArticleSortMode, 4> kSortModes = {ArticleSortMode::importTimeDescending,
                                                       ArticleSortMode::completedTimeDescending,
                                                       ArticleSortMode::pinned, ArticleSortMode::importance};
constexpr std::array<ArticleLibraryBucket, 3> kBuckets = {ArticleLibraryBucket::inbox, ArticleLibraryBucket::completed,
                                                          ArticleLibraryBucket::removed};

Timestamp completedOrImportTime(const Article& article) {
  if (article.completedAt) return *article.completedAt;
  return ArticleLibraryBuckets::importTime(article);
}

}  // namespace

std::string_view ArticleSortModes::toRaw(ArticleSortMode mode) {
  switch (mode) {
    case ArticleSortMode::importTimeDescending: return "importTimeDescending";
    case ArticleSortMode::completedTimeDescending: return "completedTimeDescending";
    case ArticleSortMode::pinned: return "pinned";
    case ArticleSortMode::importance: return "importance";
  }
  return "importTimeDescending";
}

std::optional<ArticleSortMode> ArticleSortModes::fromRaw(std::string_view raw) {
  for (ArticleSortMode mode : kSortModes)
    if (toRaw(mode) == raw) return mode;
  return std::nullopt;
}

std::span<const ArticleSortMode> ArticleSortModes::allCases() { return kSortModes; }

namespace ArticleLibraryBuckets {

std::string_view toRaw(ArticleLibraryBucket bucket) {
  switch (bucket) {
    case ArticleLibraryBucket::inbox: return "inbox";
    case ArticleLibraryBucket::completed: return "completed";
    case ArticleLibraryBucket::removed: return "removed";
  }
  return "inbox";
}

std::optional<ArticleLibraryBucket> fromRaw(std::string_view raw) {
  for (ArticleLibraryBucket value : kBuckets)
    if (toRaw(value) == raw) return value;
  return std::nullopt;
}

std::span<const ArticleLibraryBucket> allCases() { return kBuckets; }

bool isSidebarCompleted(const Article& article) { return bucket(article) == ArticleLibraryBucket::completed; }

bool showsImportIncompleteBadge(const Article& article) {
  return bucket(article) == ArticleLibraryBucket::inbox && article.qualityStatus == ImportQualityStatus::needsReview;
}

std::optional<std::int64_t> nextReadableInboxArticleId(std::int64_t afterClosing, std::span<const Article> articles) {
  for (const Article& article : articles) {
    if (article.id != afterClosing && bucket(article) == ArticleLibraryBucket::inbox &&
        article.qualityStatus == ImportQualityStatus::ok)
      return article.id;
  }
  return std::nullopt;
}

Timestamp importTime(const Article& article) { return article.lastImportedAt.value_or(article.createdAt); }

std::vector<std::size_t> sortedIndices(std::span<const Article* const> articles, ArticleSortMode mode, Timestamp now) {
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
    const Article& article = *articles[i];
    Key& key = keys[i];
    key.id = article.id;
    switch (mode) {
      case ArticleSortMode::importTimeDescending:
      case ArticleSortMode::pinned: key.time = importTime(article); break;
      case ArticleSortMode::completedTimeDescending: key.time = completedOrImportTime(article); break;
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

std::vector<Article> sorted(std::vector<Article> articles, ArticleSortMode mode, Timestamp now) {
  std::vector<const Article*> pointers;
  pointers.reserve(articles.size());
  for (const Article& article : articles) pointers.push_back(&article);
  std::vector<Article> result;
  result.reserve(articles.size());
  for (std::size_t index : sortedIndices(pointers, mode, now)) result.push_back(std::move(articles[index]));
  return result;
}

}  // namespace ArticleLibraryBuckets
}  // namespace ls
