#pragma once

// The article as the library list keeps it for as long as it is loaded: what filtering, grouping,
// ordering, search and a row's marks need, under the names and types the whole article gives them,
// so that the same rules read either. Over tens of thousands of articles, the whole article's
// fixed part alone was most of what the list held.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/metrics/article_library_bucket.h"
#include "core/metrics/article_score_model.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls {

struct ListedArticle {
  std::int64_t id = 0;
  std::string title;
  std::string sourceUrl;
  std::string author;
  std::string scoreReason;      // only its value piece, which the hover shows
  std::vector<std::string> tags;
  std::vector<ImportWarning> importWarnings;
  std::int64_t wordCount = 0;
  std::int64_t highlightCount = 0;
  double valueScore = 0;
  double timelinessBonus = 0;
  Timestamp createdAt{};
  Timestamp updatedAt{};
  std::optional<Timestamp> lastImportedAt;
  std::optional<Timestamp> completedAt;
  std::optional<Timestamp> archivedAt;
  std::optional<Timestamp> publishedAt;
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  ReadingStatus readingStatus = ReadingStatus::new_;
  TimelinessClass timelinessClass = TimelinessClass::unclassified;  // decoded
  friend bool operator==(const ListedArticle&, const ListedArticle&) = default;
};

inline ArticleLibraryBucket articleLibraryBucket(const ListedArticle& article) {
  if (article.archivedAt) return ArticleLibraryBucket::removed;
  if (article.completedAt) return ArticleLibraryBucket::completed;
  return ArticleLibraryBucket::inbox;
}

}  // namespace ls
