/*
 * Gives the library's sort modes and buckets their text names and reads them back, picks the next
 * article to open, and puts a list of articles in order. Reading a name back goes through the same
 * function that writes it, so the two directions cannot drift apart. Which bucket an article is in
 * is decided by bucket() alone.
 */
#include "app/services/article_library_buckets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "core/metrics/article_score_model.h"

namespace ls {

namespace {

// A new mode has to be added here as well as in toRaw, or fromRaw will not recognise its name and
// allCases will leave it out.
constexpr std::array<ArticleSortMode, 4> kSortModes = {ArticleSortMode::importTimeDescending,
                                                       ArticleSortMode::completedTimeDescending,
                                                       ArticleSortMode::pinned, ArticleSortMode::importance};
constexpr std::array<ArticleLibraryBucket, 3> kBuckets = {ArticleLibraryBucket::inbox, ArticleLibraryBucket::completed,
                                                          ArticleLibraryBucket::removed};

}  // namespace

std::string_view ArticleSortModes::toRaw(ArticleSortMode mode) {
  switch (mode) {
    case ArticleSortMode::importTimeDescending: return "importTimeDescending";
    case ArticleSortMode::completedTimeDescending: return "completedTimeDescending";
    case ArticleSortMode::pinned: return "pinned";
    case ArticleSortMode::importance: return "importance";
  }
  // Reached only by a value that is none of the enumerators.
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

// The first match in the given order wins, so the caller's sorting decides what comes next. The
// closed article is passed over by id, since the list may still show it in the inbox. With 7 just
// closed, 8 removed and 9 in the inbox with quality ok, the answer is 9.
std::optional<std::int64_t> nextReadableInboxArticleId(std::int64_t afterClosing, std::span<const Article> articles) {
  for (const Article& article : articles) {
    if (article.id != afterClosing && bucket(article) == ArticleLibraryBucket::inbox &&
        article.qualityStatus == ImportQualityStatus::ok)
      return article.id;
  }
  return std::nullopt;
}

std::vector<Article> sorted(std::vector<Article> articles, ArticleSortMode mode, Timestamp now) {
  std::vector<const Article*> pointers;
  pointers.reserve(articles.size());
  for (const Article& article : articles) pointers.push_back(&article);
  std::vector<Article> result;
  result.reserve(articles.size());
  // The whole order is worked out before the first move, as the pointers look into the articles
  // being emptied. Each index must come up once only, because a second visit would find a
  // moved-from article. Indices 2, 0, 1 put articles[2] first.
  for (std::size_t index : sortedIndices<Article>(pointers, mode, now)) result.push_back(std::move(articles[index]));
  return result;
}

}  // namespace ArticleLibraryBuckets
}  // namespace ls
