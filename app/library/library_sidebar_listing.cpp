/*
 * Decides which articles a library tab lists, in what order and under which date heading. A
 * listing narrows articles by bucket, then by search, sorts what is left and returns indices into
 * the caller's span; date sections are then cut from the listed order. Search folds case on both
 * sides, with precomputed keys only for texts that ASCII folding cannot handle. The same templates
 * serve full articles and their slimmer listed form, and macro-made overloads at the end expose
 * them. The current time is always passed in, never read here.
 */
#include "app/library/library_sidebar_listing.h"

#include <algorithm>
#include <stdexcept>

#include "app/library/library_sidebar_recommendation_presentation.h"
#include "app/services/article_library_buckets.h"
#include "core/text/text.h"
#include "core/time/calendar.h"

namespace ls::LibrarySidebarListing {

std::string searchQuery(std::string_view searchText) { return text::toLower(text::trimWhitespace(searchText)); }

bool hasActiveSearchText(std::string_view searchText) { return !text::trimWhitespace(searchText).empty(); }

// The recommendation switch matters only in the inbox; the other tabs have a fixed order.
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

// A key only where lower-casing changes more than ASCII letters: a search compares those itself,
// and most titles are ASCII or have no case.
std::string keyOf(std::string_view field) {
  std::string lower = text::toLower(field);
  // An empty key means "search the field itself", not "no text". "Hello" and "中文 ABC" need none,
  // while a title whose accented capitals are lowered gets its full lower-case form.
  return lower == text::asciiLower(field) ? std::string() : lower;
}

// The query is lower-cased already.
bool contains(std::string_view key, std::string_view field, std::string_view query) {
  if (!key.empty()) return key.find(query) != std::string_view::npos;
  const auto lowered = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  // Only the field's side is folded, so a query holding an upper-case ASCII letter would never
  // match here.
  return std::search(field.begin(), field.end(), query.begin(), query.end(),
                     [&](char fromField, char fromQuery) { return lowered(fromField) == fromQuery; }) != field.end();
}

}  // namespace

// Appends title then URL, and records an end offset even for an empty piece, so every article
// takes exactly two entries and positions stay aligned with the article order.
void SearchKeys::add(const SearchKey& key) {
  for (const std::string* piece : {&key.title, &key.sourceUrl}) {
    // Checked before appending, because the end offsets are stored in 32 bits and a larger one
    // would wrap and cut the wrong text.
    if (text_.size() + piece->size() > UINT32_MAX) throw std::length_error("搜索索引过大");
    text_ += *piece;
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
}

std::string_view SearchKeys::piece(std::size_t at) const {
  // A piece starts where the previous one ends. Pieces "ab", "" and "cde" have ends 2, 2 and 5, so
  // piece 2 starts at 2 and is 3 long. The position must be below the number of ends, and the view
  // lasts only until the text is next changed.
  const std::size_t begin = at == 0 ? 0 : ends_[at - 1];
  return std::string_view(text_).substr(begin, ends_[at] - begin);
}

// Meant for after the last add; it may reallocate the text, so views taken earlier must not be
// used afterwards.
void SearchKeys::shrinkToFit() {
  text_.shrink_to_fit();
  ends_.shrink_to_fit();
}

void SearchKeys::clear() {
  text_.clear();
  ends_.clear();
}

template <class Record>
SearchKey searchKeyOf(const Record& article) {
  return {keyOf(titleOf(article)), keyOf(sourceUrlOf(article))};
}

namespace {

// The fields the two records hold alike, apart from the texts: moved out of an article about to go,
// copied from a kept one.
template <class From, class To>
void sameFields(From&& from, To& to) {
  to.id = from.id;
  // An rvalue source gives up its warnings here, and a const one is copied. This is the only
  // member moved, so the lines below may go on reading the source.
  to.importWarnings = std::forward<From>(from).importWarnings;
  to.wordCount = from.wordCount;
  to.highlightCount = from.highlightCount;
  to.valueScore = from.valueScore;
  to.timelinessBonus = from.timelinessBonus;
  to.createdAt = from.createdAt;
  to.updatedAt = from.updatedAt;
  to.lastImportedAt = from.lastImportedAt;
  to.completedAt = from.completedAt;
  to.archivedAt = from.archivedAt;
  to.publishedAt = from.publishedAt;
  to.qualityStatus = from.qualityStatus;
  to.readingStatus = from.readingStatus;
}

}  // namespace

ListedArticle listedPart(Article&& article) {
  ListedArticle listed;
  // The texts are read while the article is still whole; its warnings are moved out only at the
  // end.
  listed.texts = ListedTexts(article.title, article.sourceUrl, article.author,
                             LibrarySidebarRecommendationPresentation::storedValueReason(article), article.tags);
  listed.timelinessClass = timelinessClassOf(article.timelinessClass);
  listed.builtInSample = isBuiltInSampleUrl(article.sourceUrl);
  sameFields(std::move(article), listed);
  return listed;
}

// Rebuilds an article from the listed fields alone. Whatever the listing does not carry, such as
// the content HTML, keeps its default, so the result is not the complete article. The score reason
// is the one chosen when the article was listed.
Article wholeOf(const ListedArticle& listed) {
  Article article;
  sameFields(listed, article);
  article.title = listed.texts.title();
  article.sourceUrl = listed.texts.sourceUrl();
  article.author = listed.texts.author();
  article.scoreReason = listed.texts.scoreReason();
  article.tags = listed.texts.tags();
  article.timelinessClass = std::string(toRaw(listed.timelinessClass));
  return article;
}

template <class Record>
bool matchesOf(std::string_view titleKey, std::string_view sourceUrlKey, const Record& article,
               std::string_view query) {
  // Needed as a case of its own: searching an empty field for an empty query yields the end
  // iterator, which would count as no match.
  if (query.empty()) return true;
  return contains(titleKey, titleOf(article), query) || contains(sourceUrlKey, sourceUrlOf(article), query);
}

// For a title and URL without stored keys. The query must already be lower-cased, as searchQuery
// returns it.
bool matchesSearch(std::string_view title, std::string_view sourceUrl, std::string_view query) {
  if (query.empty()) return true;
  // Only a field beyond ASCII can lower-case beyond ASCII.
  const auto matches = [&](std::string_view field) {
    const bool ascii =
        std::all_of(field.begin(), field.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // An ASCII field skips the two lowerings in keyOf, whose answer would be an empty key anyway.
    return contains(ascii ? std::string() : keyOf(field), field, query);
  };
  return matches(title) || matches(sourceUrl);
}

namespace {

// `matches(i)` says whether article i matches the search, which is asked only when there is one.
template <class Record, class Matches>
std::vector<std::size_t> filteredIndicesWhere(std::span<const Record> articles, ArticleLibraryBucket tab,
                                              bool recommendationSortEnabled, bool searching, Timestamp now,
                                              const Matches& matches) {
  std::vector<std::size_t> kept;
  std::vector<const Record*> keptArticles;
  for (std::size_t i = 0; i < articles.size(); ++i) {
    // The bucket test comes first, so articles of other tabs never cost a text search.
    if (articleLibraryBucket(articles[i]) != tab) continue;
    if (searching && !matches(i)) continue;
    kept.push_back(i);
    // Pointers into the caller's span spare the sort a copy of each record.
    keptArticles.push_back(&articles[i]);
  }
  std::vector<std::size_t> order =
      ArticleLibraryBuckets::sortedIndices<Record>(keptArticles, sortMode(tab, recommendationSortEnabled), now);
  std::vector<std::size_t> result;
  result.reserve(order.size());
  // The sort returns positions among the kept articles, which are mapped back to the span. With
  // kept {1, 3, 4} and order {2, 0, 1} the result is {4, 1, 3}.
  for (std::size_t position : order) result.push_back(kept[position]);
  return result;
}

}  // namespace

template <class Record>
std::vector<std::size_t> filteredIndicesOf(std::span<const Record> articles, const SearchKeys& keys,
                                         ArticleLibraryBucket tab, bool recommendationSortEnabled,
                                         std::string_view searchText, Timestamp now) {
  const std::string query = searchQuery(searchText);
  return filteredIndicesWhere(articles, tab, recommendationSortEnabled, !query.empty(), now, [&](std::size_t i) {
    // Keys belong to articles by index, so they must be built in the same order. An article past
    // their end gets its key made on the spot, which is why an empty key set also works, only
    // slower.
    if (i < keys.size()) return matchesOf(keys.title(i), keys.sourceUrl(i), articles[i], query);
    const SearchKey key = searchKeyOf(articles[i]);
    return matchesOf(key.title, key.sourceUrl, articles[i], query);
  });
}

std::vector<std::size_t> filteredIndicesMatching(std::span<const ListedArticle> articles,
                                                 const std::vector<bool>& matches, ArticleLibraryBucket tab,
                                                 bool recommendationSortEnabled, std::string_view searchText,
                                                 Timestamp now) {
  // The search text only tells whether a search is on; the answers come from the flags. An article
  // past the end of the flags does not match, and with blank text the flags are not consulted.
  return filteredIndicesWhere(articles, tab, recommendationSortEnabled, !searchQuery(searchText).empty(), now,
                              [&](std::size_t i) { return i < matches.size() && matches[i]; });
}

std::vector<Article> filteredArticles(std::span<const Article> articles, ArticleLibraryBucket tab,
                                      bool recommendationSortEnabled, std::string_view searchText, Timestamp now) {
  std::vector<Article> result;
  for (std::size_t index : filteredIndices(articles, {}, tab, recommendationSortEnabled, searchText, now))
    result.push_back(articles[index]);
  return result;
}

template <class Record>
Timestamp sectionDateOf(const Record& article, ArticleLibraryBucket tab) {
  // A completed article without a completion time falls back to its import time, so it still lands
  // in a section.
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

  // The initializers read the parameter, which hides the member of the same name. That matters
  // because the member is declared last and is not yet set when the boundaries are computed.
  SectionBounds(Timestamp now, std::string_view zoneId)
      : todayStart(calendar::startOfDay(now, zoneId)),
        tomorrowStart(calendar::startOfNextDay(now, zoneId)),
        weekCutoff(calendar::addDays(now, -7, zoneId)),
        now(now) {}

  std::string_view label(Timestamp date) const {
    // Today is tested first, so a time later today is not taken for a future date. Yesterday at
    // 23:59 falls to "本周". Seven calendar days back at exactly the present time of day is "更早", as
    // the cutoff itself is excluded.
    if (date >= todayStart && date < tomorrowStart) return "今天";
    if (date >= now) return "本周";  // a negative day count is at most 6
    return date > weekCutoff ? "本周" : "更早";
  }
};

}  // namespace

std::string_view dateSectionLabel(Timestamp date, Timestamp now, std::string_view zoneId) {
  return SectionBounds(now, zoneId).label(date);
}

template <class Record>
std::vector<LibrarySidebarDateSection> dateSectionsOf(std::span<const Record* const> listed, ArticleLibraryBucket tab,
                                                    Timestamp now, std::string_view zoneId) {
  const SectionBounds bounds(now, zoneId);
  // Rows find their section by comparing label text, so these three must match what SectionBounds
  // returns; a label missing here would silently drop its rows.
  std::array<LibrarySidebarDateSection, 3> sections{
      LibrarySidebarDateSection{"今天", {}}, LibrarySidebarDateSection{"本周", {}}, LibrarySidebarDateSection{"更早", {}}};
  for (std::size_t i = 0; i < listed.size(); ++i) {
    std::string_view label = bounds.label(sectionDateOf(*listed[i], tab));
    for (auto& section : sections)
      if (section.label == label) section.rows.push_back(i);
  }
  std::vector<LibrarySidebarDateSection> result;
  // Empty sections are left out; the others keep the fixed order, newest heading first.
  for (auto& section : sections)
    if (!section.rows.empty()) result.push_back(std::move(section));
  return result;
}

template <class Record>
std::array<std::int64_t, 3> tabCountsOf(std::span<const Record> articles) {
  std::array<std::int64_t, 3> counts{};
  // The bucket's numeric value is the index, so its enumerators must stay within 0 to 2, and
  // callers must read the counts by the same values.
  for (const Record& article : articles) ++counts[static_cast<std::size_t>(articleLibraryBucket(article))];
  return counts;
}

// Defines plain overloads that forward to the templates above, so the template bodies can stay in
// this source file. Another record type needs its own use of the macro.
#define LS_LISTING_OVER(Record)                                                                                   \
  SearchKey searchKey(const Record& article) { return searchKeyOf(article); }                                     \
  std::vector<std::size_t> filteredIndices(std::span<const Record> articles, const SearchKeys& keys,              \
                                           ArticleLibraryBucket tab, bool recommendationSortEnabled,             \
                                           std::string_view searchText, Timestamp now) {                         \
    return filteredIndicesOf(articles, keys, tab, recommendationSortEnabled, searchText, now);                   \
  }                                                                                                               \
  Timestamp sectionDate(const Record& article, ArticleLibraryBucket tab) { return sectionDateOf(article, tab); }  \
  std::vector<LibrarySidebarDateSection> dateSections(std::span<const Record* const> listed, ArticleLibraryBucket tab, \
                                                      Timestamp now, std::string_view zoneId) {                  \
    return dateSectionsOf(listed, tab, now, zoneId);                                                              \
  }                                                                                                               \
  std::array<std::int64_t, 3> tabCounts(std::span<const Record> articles) { return tabCountsOf(articles); }
LS_LISTING_OVER(Article)
LS_LISTING_OVER(ListedArticle)
#undef LS_LISTING_OVER

}  // namespace ls::LibrarySidebarListing
