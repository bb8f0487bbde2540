#pragma once

// What the library column lists: the selected tab's articles that match the search text, in the
// tab's order, their date sections, and the tab counts. Tabs are named by their library bucket
// (the tabs have the same cases in the same order). Pure; nothing here fails.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/library/listed_article.h"
#include "app/services/article_sort_mode.h"
#include "core/metrics/article_library_bucket.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"

namespace ls {

struct LibrarySidebarDateSection {
  std::string label;  // "今天", "本周", "更早"
  std::vector<std::size_t> rows;  // indices into the listed rows, in list order
  bool operator==(const LibrarySidebarDateSection&) const = default;
};

namespace LibrarySidebarListing {

// Trimmed of white space and line breaks, then lower-cased; empty means no search.
std::string searchQuery(std::string_view searchText);
bool hasActiveSearchText(std::string_view searchText);
ArticleSortMode sortMode(ArticleLibraryBucket tab, bool recommendationSortEnabled);

// A lower-cased copy of the searchable fields, made once per loaded article so that a keystroke
// costs a substring test per article and no case mapping. Empty where lower-casing changes no more
// than ASCII letters, which the search compares without a copy.
struct SearchKey {
  std::string title;
  std::string sourceUrl;
};
// Each of these reads a whole article or the one the list keeps alike.
SearchKey searchKey(const Article& article);
SearchKey searchKey(const ListedArticle& article);

// The search keys of the loaded articles, in their order, packed into one text: a string's own
// fixed part and its allocation per field were most of what a key cost, and most keys are empty.
class SearchKeys {
 public:
  void add(const SearchKey& key);
  std::size_t size() const { return ends_.size() / 2; }
  // Empty where the article's field needs no key (see SearchKey).
  std::string_view title(std::size_t article) const { return piece(2 * article); }
  std::string_view sourceUrl(std::size_t article) const { return piece(2 * article + 1); }
  void shrinkToFit();
  void clear();

 private:
  std::string_view piece(std::size_t at) const;
  std::string text_;
  std::vector<std::uint32_t> ends_;  // where each key piece ends in text_, two per article
};

// The article as the list keeps it: its text excerpt, topic and reasons go (a row on screen reads
// them again for its topic label) and its score reason keeps only the value piece the hover shows.
ListedArticle listedPart(Article&& article);
// The whole article with what the list kept and nothing else, for rules that take a whole one.
Article wholeOf(const ListedArticle& listed);

// Indices into `articles` of the tab's matching articles, in the tab's order. `keys`, when not
// empty, holds searchKey of each article in the same order.
std::vector<std::size_t> filteredIndices(std::span<const Article> articles, const SearchKeys& keys,
                                         ArticleLibraryBucket tab, bool recommendationSortEnabled,
                                         std::string_view searchText, Timestamp now);
std::vector<std::size_t> filteredIndices(std::span<const ListedArticle> articles, const SearchKeys& keys,
                                         ArticleLibraryBucket tab, bool recommendationSortEnabled,
                                         std::string_view searchText, Timestamp now);
// The same for articles without their texts, of which `matches` says which match the search
// (matchesSearch of their stored texts), in the articles' order.
std::vector<std::size_t> filteredIndicesMatching(std::span<const ListedArticle> articles,
                                                 const std::vector<bool>& matches, ArticleLibraryBucket tab,
                                                 bool recommendationSortEnabled, std::string_view searchText,
                                                 Timestamp now);
// Whether an article of these texts matches the search text's query (searchQuery).
bool matchesSearch(std::string_view title, std::string_view sourceUrl, std::string_view query);
std::vector<Article> filteredArticles(std::span<const Article> articles, ArticleLibraryBucket tab,
                                      bool recommendationSortEnabled, std::string_view searchText, Timestamp now);

// The article's date in its section: completion, else import, else creation on the completed tab;
// import, else creation elsewhere.
Timestamp sectionDate(const Article& article, ArticleLibraryBucket tab);
Timestamp sectionDate(const ListedArticle& article, ArticleLibraryBucket tab);
// "今天" for a date in today's calendar day, "本周" for at most 6 whole elapsed days (a future date
// included), "更早" otherwise. An empty zone id is the user's own time zone.
std::string_view dateSectionLabel(Timestamp date, Timestamp now, std::string_view zoneId = {});
// Sections of the listed rows in the order 今天, 本周, 更早, leaving out empty ones.
std::vector<LibrarySidebarDateSection> dateSections(std::span<const Article* const> listed, ArticleLibraryBucket tab,
                                                    Timestamp now, std::string_view zoneId = {});
std::vector<LibrarySidebarDateSection> dateSections(std::span<const ListedArticle* const> listed,
                                                    ArticleLibraryBucket tab, Timestamp now,
                                                    std::string_view zoneId = {});

// Loaded articles per tab, whatever the search text.
std::array<std::int64_t, 3> tabCounts(std::span<const Article> articles);
std::array<std::int64_t, 3> tabCounts(std::span<const ListedArticle> articles);

}  // namespace LibrarySidebarListing
}  // namespace ls
