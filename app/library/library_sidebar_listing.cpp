#include "app/library/library_sidebar_listing.h"

#include "app/library/library_sidebar_recommendation_presentation.h"
#include "app/services/article_library_buckets.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

namespace ls::LibrarySidebarListing {

std::string searchQuery(std::string_view searchText) { return text::toLower(text::trimWhitespace(searchText)); }

bool hasActiveSearchText(std::string_view searchText) { return !text::trimWhitespace(searchText).empty(); }

ArticleSortMode sortMode(ArticleLibraryBucket tab, bool recommendationSortEnabled) {
  switch (tab) {
    case ArticleLibraryBucket::inbox:
      return recommendationSortEnabled ? ArticleSortMode::importance : ArticleSortMode::importTimeDescending;
    case ArticleLibraryBucket::completed: return ArticleSortMode::completedTimeDescending;
    case ArticleLibraryBucket::removed: return ArticleSortMode::importTimeDescending;
  }
  return ArticleSortMode::importTimeDescending;
}

namespace {

std::string lowerUnlessLower(const std::string& field) {
  std::string lower = text::toLower(field);
  return lower == field ? std::string() : lower;
}

bool contains(const std::string& key, const std::string& field, std::string_view query) {
  return (key.empty() ? field : key).find(query) != std::string::npos;
}

}  // namespace

SearchKey searchKey(const Article& article) {
  return {lowerUnlessLower(article.title), lowerUnlessLower(article.sourceUrl)};
}

Article listedPart(Article article) {
  // Assigned anew rather than cleared, so that their buffers go too.
  article.scoreReason = LibrarySidebarRecommendationPresentation::storedValueReason(article);
  article.content = std::string();
  article.contentHtml = std::string();
  article.filePath = std::string();
  article.topic = std::string();
  article.relevanceReason = std::string();
  article.translatedTitle = std::string();
  article.translatedContent = std::string();
  article.sourceLanguage = std::string();
  return article;
}

bool matches(const SearchKey& key, const Article& article, std::string_view query) {
  if (query.empty()) return true;
  return contains(key.title, article.title, query) || contains(key.sourceUrl, article.sourceUrl, query);
}

std::vector<std::size_t> filteredIndices(std::span<const Article> articles, std::span<const SearchKey> keys,
                                         ArticleLibraryBucket tab, bool recommendationSortEnabled,
                                         std::string_view searchText, Timestamp now) {
  const std::string query = searchQuery(searchText);
  std::vector<std::size_t> kept;
  std::vector<const Article*> keptArticles;
  for (std::size_t i = 0; i < articles.size(); ++i) {
    if (articleLibraryBucket(articles[i]) != tab) continue;
    if (!query.empty()) {
      const bool hit = matches(i < keys.size() ? keys[i] : searchKey(articles[i]), articles[i], query);
      if (!hit) continue;
    }
    kept.push_back(i);
    keptArticles.push_back(&articles[i]);
  }
  std::vector<std::size_t> order =
      ArticleLibraryBuckets::sortedIndices(keptArticles, sortMode(tab, recommendationSortEnabled), now);
  std::vector<std::size_t> result;
  result.reserve(order.size());
  for (std::size_t position : order) result.push_back(kept[position]);
  return result;
}

std::vector<Article> filteredArticles(std::span<const Article> articles, ArticleLibraryBucket tab,
                                      bool recommendationSortEnabled, std::string_view searchText, Timestamp now) {
  std::vector<Article> result;
  for (std::size_t index : filteredIndices(articles, {}, tab, recommendationSortEnabled, searchText, now))
    result.push_back(articles[index]);
  return result;
}

Timestamp sectionDate(const Article& article, ArticleLibraryBucket tab) {
  if (tab == ArticleLibraryBucket::completed && article.completedAt) return *article.completedAt;
  return ArticleLibraryBuckets::importTime(article);
}

namespace {

// The day boundaries of `now`, worked out once per listing instead of once per article.
struct SectionBounds {
  Timestamp todayStart;
  Timestamp tomorrowStart;
  // A date after this is at most 6 whole elapsed days old: adding 7 calendar days to it passes now.
  Timestamp weekCutoff;
  Timestamp now;

  SectionBounds(Timestamp now, std::string_view zoneId)
      : todayStart(calendar::startOfDay(now, zoneId)),
        tomorrowStart(calendar::startOfNextDay(now, zoneId)),
        weekCutoff(calendar::addDays(now, -7, zoneId)),
        now(now) {}

  std::string_view label(Timestamp date) const {
    if (date >= todayStart && date < tomorrowStart) return "今天";
    if (date >= now) return "本周";  // a negative day count is at most 6
    return date > weekCutoff ? "本周" : "更早";
  }
};

}  // namespace

std::string_view dateSectionLabel(Timestamp date, Timestamp now, std::string_view zoneId) {
  return SectionBounds(now, zoneId).label(date);
}

std::vector<LibrarySidebarDateSection> dateSections(std::span<const Article* const> listed, ArticleLibraryBucket tab,
                                                    Timestamp now, std::string_view zoneId) {
  const SectionBounds bounds(now, zoneId);
  std::array<LibrarySidebarDateSection, 3> sections{
      LibrarySidebarDateSection{"今天", {}}, LibrarySidebarDateSection{"本周", {}}, LibrarySidebarDateSection{"更早", {}}};
  for (std::size_t i = 0; i < listed.size(); ++i) {
    std::string_view label = bounds.label(sectionDate(*listed[i], tab));
    for (auto& section : sections)
      if (section.label == label) section.rows.push_back(i);
  }
  std::vector<LibrarySidebarDateSection> result;
  for (auto& section : sections)
    if (!section.rows.empty()) result.push_back(std::move(section));
  return result;
}

std::array<std::int64_t, 3> tabCounts(std::span<const Article> articles) {
  std::array<std::int64_t, 3> counts{};
  for (const Article& article : articles) ++counts[static_cast<std::size_t>(articleLibraryBucket(article))];
  return counts;
}

}  // namespace ls::LibrarySidebarListing
