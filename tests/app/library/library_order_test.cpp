// Library buckets, list orders, filtering by tab and search, date sections and tab counts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/services/article_library_buckets.h"
#include "app/library/article_row_presentation.h"
#include "app/library/library_sidebar_listing.h"
#include "app/library/library_sidebar_recommendation_presentation.h"
#include "tests/app/library/library_test_articles.h"
#include "core/text/text.h"

namespace ls {
namespace {

using test::daysBefore;
using test::libraryArticle;
using test::libraryNow;

// Reduces a result to its ids in the order returned, so a comparison checks both which articles
// are there and how they are sorted.
std::vector<std::int64_t> idsOf(const std::vector<Article>& articles) {
  std::vector<std::int64_t> ids;
  for (const auto& article : articles) ids.push_back(article.id);
  return ids;
}

// The bucket is derived from two optional dates, and the archive date wins: an article with both
// is removed and does not count as completed.
TEST(ArticleLibraryBuckets, BucketBadgeAndRawValues) {
  Article inbox = libraryArticle(1);
  Article completed = libraryArticle(2);
  completed.completedAt = libraryNow();
  Article both = libraryArticle(3);
  both.completedAt = libraryNow();
  both.archivedAt = libraryNow();
  EXPECT_EQ(ArticleLibraryBuckets::bucket(inbox), ArticleLibraryBucket::inbox);
  EXPECT_EQ(ArticleLibraryBuckets::bucket(completed), ArticleLibraryBucket::completed);
  EXPECT_EQ(ArticleLibraryBuckets::bucket(both), ArticleLibraryBucket::removed);
  EXPECT_TRUE(ArticleLibraryBuckets::isSidebarCompleted(completed));
  EXPECT_FALSE(ArticleLibraryBuckets::isSidebarCompleted(both));

  // All three get the same status, so the different answers below come from the bucket alone: only
  // an inbox article shows the badge.
  inbox.qualityStatus = completed.qualityStatus = both.qualityStatus = ImportQualityStatus::needsReview;
  EXPECT_TRUE(ArticleLibraryBuckets::showsImportIncompleteBadge(inbox));
  EXPECT_FALSE(ArticleLibraryBuckets::showsImportIncompleteBadge(completed));
  EXPECT_FALSE(ArticleLibraryBuckets::showsImportIncompleteBadge(both));

  // Goes through allCases(), so a case listed there must survive the trip to its raw name and
  // back.
  for (auto bucket : ArticleLibraryBuckets::allCases())
    EXPECT_EQ(ArticleLibraryBuckets::fromRaw(ArticleLibraryBuckets::toRaw(bucket)), bucket);
  for (auto mode : ArticleSortModes::allCases())
    EXPECT_EQ(ArticleSortModes::fromRaw(ArticleSortModes::toRaw(mode)), mode);
  // Raw names are matched by exact case; a near miss gives no value, not the default.
  EXPECT_EQ(ArticleLibraryBuckets::fromRaw("Inbox"), std::nullopt);
  EXPECT_EQ(ArticleSortModes::fromRaw("importtimedescending"), std::nullopt);
  EXPECT_EQ(ArticleSortModes::defaultMode, ArticleSortMode::importTimeDescending);
}

// Walks the list past article 1 because it is the one being closed, 2 because it needs review and
// 3 because it is completed, which leaves 4. When the closed article is the only one, there is no
// next.
TEST(ArticleLibraryBuckets, NextReadableInboxArticleSkipsClosedReviewAndOtherBuckets) {
  Article closed = libraryArticle(1);
  Article review = libraryArticle(2);
  review.qualityStatus = ImportQualityStatus::needsReview;
  Article done = libraryArticle(3);
  done.completedAt = libraryNow();
  Article next = libraryArticle(4);
  std::vector<Article> list = {closed, review, done, next};
  EXPECT_EQ(ArticleLibraryBuckets::nextReadableInboxArticleId(1, list), 4);
  EXPECT_EQ(ArticleLibraryBuckets::nextReadableInboxArticleId(1, std::vector<Article>{closed}), std::nullopt);
}

// Articles 1 and 2 share an import time, so only the id can order them: 2 comes before 1.
TEST(ArticleLibraryBuckets, TimeOrdersBreakTiesByLargerId) {
  const Timestamp t = daysBefore(libraryNow(), 2);
  Article a = libraryArticle(1);
  a.lastImportedAt = t;
  Article b = libraryArticle(2);
  b.lastImportedAt = t;
  Article c = libraryArticle(3);  // created 30 days ago, never re-imported
  Article newest = libraryArticle(4);
  newest.lastImportedAt = daysBefore(libraryNow(), 1);
  std::vector<Article> list = {a, c, b, newest};
  // Import ages in days are 1 for article 4, 2 for articles 2 and 1, and 30 for article 3, which
  // falls back on its creation date.
  EXPECT_EQ(idsOf(ArticleLibraryBuckets::sorted(list, ArticleSortMode::importTimeDescending, libraryNow())),
            (std::vector<std::int64_t>{4, 2, 1, 3}));
  // The pinned mode puts this list in the same order.
  EXPECT_EQ(idsOf(ArticleLibraryBuckets::sorted(list, ArticleSortMode::pinned, libraryNow())),
            (std::vector<std::int64_t>{4, 2, 1, 3}));

  // Without a completion date an article is placed by its import time, among the completed ones.
  a.completedAt = daysBefore(libraryNow(), 0.5);
  c.completedAt = daysBefore(libraryNow(), 3);
  list = {a, c, b, newest};
  // Ages in days by completion date, or else by import date: 0.5 for article 1, 1 for 4, 2 for 2
  // and 3 for 3.
  EXPECT_EQ(idsOf(ArticleLibraryBuckets::sorted(list, ArticleSortMode::completedTimeDescending, libraryNow())),
            (std::vector<std::int64_t>{1, 4, 2, 3}));
  // An empty list must pass through each mode without a look at a first element.
  for (auto mode : ArticleSortModes::allCases())
    EXPECT_TRUE(ArticleLibraryBuckets::sorted({}, mode, libraryNow()).empty());
}

TEST(ArticleLibraryBuckets, ImportanceOrdersByScoreThenBaseTimeWithNonFiniteLast) {
  // Builds an article from just what the importance order reads. The age is counted back from
  // libraryNow(), so a negative one puts the publication in the future.
  auto scored = [](std::int64_t id, double value, std::string klass = "", double bonus = 0, double ageDays = 1) {
    Article article = libraryArticle(id);
    article.valueScore = value;
    article.timelinessClass = std::move(klass);
    article.timelinessBonus = bonus;
    article.publishedAt = daysBefore(libraryNow(), ageDays);
    return article;
  };
  // Comparing NaN with < is false both ways, which breaks the strict ordering that std::sort
  // requires, so such scores need a place of their own.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<Article> list = {
      scored(1, nan, "", 0, 1),
      scored(2, 20),
      scored(3, 10, "flash", 40, 7),    // flash at 7 days keeps only its value
      scored(4, 10, "flash", 40, -2),   // a future base time counts as age 0: 10 + 40
      scored(5, nan, "", 0, 0.5),       // later base time than 1
      scored(6, 20),                    // ties with 2: same base time, larger id first
      scored(7, 10, "analysis", 0, 3),  // ties with 3 on score; later base time first
  };
  // The totals are 50 for article 4, 20 for 6 and 2, and 10 for 7 and 3. Article 7 precedes 3
  // because it is 3 days old against 7. The NaN scores close the list, ordered by time between
  // themselves: 5 at half a day, then 1 at a full day.
  EXPECT_EQ(idsOf(ArticleLibraryBuckets::sorted(list, ArticleSortMode::importance, libraryNow())),
            (std::vector<std::int64_t>{4, 6, 2, 7, 3, 5, 1}));
}

TEST(LibrarySidebarListing, FiltersByTabAndSearchInTheTabsOrder) {
  Article title = libraryArticle(1, "Rust Async 指南", "https://a.example/x");
  title.lastImportedAt = daysBefore(libraryNow(), 1);
  Article url = libraryArticle(2, "另一篇", "https://RUST.example.org/post");
  url.lastImportedAt = daysBefore(libraryNow(), 2);
  Article neither = libraryArticle(3, "无关", "https://b.example");
  Article removedToo = libraryArticle(4, "rust 已读又移除");
  removedToo.completedAt = removedToo.archivedAt = libraryNow();
  // Deliberately not in the expected order, so a filter that kept the order of its input would
  // fail.
  std::vector<Article> all = {url, neither, title, removedToo};

  // The query is trimmed and compared without regard to case; article 1 matches by its title and 2
  // by its address. Article 4 matches as well but belongs to another tab.
  EXPECT_EQ(idsOf(LibrarySidebarListing::filteredArticles(all, ArticleLibraryBucket::inbox, false, "  rust \n",
                                                          libraryNow())),
            (std::vector<std::int64_t>{1, 2}));
  // A query of blanks alone counts as no search, so the whole tab is listed.
  EXPECT_EQ(idsOf(LibrarySidebarListing::filteredArticles(all, ArticleLibraryBucket::inbox, false, "   ",
                                                          libraryNow())),
            (std::vector<std::int64_t>{1, 2, 3}));
  // Empty although article 4 has a completion date: its archive date places it under removed.
  EXPECT_EQ(idsOf(LibrarySidebarListing::filteredArticles(all, ArticleLibraryBucket::completed, false, "",
                                                          libraryNow())),
            std::vector<std::int64_t>{});
  EXPECT_EQ(idsOf(LibrarySidebarListing::filteredArticles(all, ArticleLibraryBucket::removed, false, "RUST",
                                                          libraryNow())),
            std::vector<std::int64_t>{4});
  EXPECT_FALSE(LibrarySidebarListing::hasActiveSearchText(" \t\n"));
  EXPECT_TRUE(LibrarySidebarListing::hasActiveSearchText(" a "));
  // Counted as inbox, completed and removed over all articles, without any search; the one with
  // both dates is counted once.
  EXPECT_EQ(LibrarySidebarListing::tabCounts(all), (std::array<std::int64_t, 3>{3, 0, 1}));
}

// A key is kept only where lower-casing changes more than ASCII letters; with or without the keys,
// a search finds what a search of the lower-cased fields finds.
TEST(LibrarySidebarListing, SearchKeysCopyOnlyTheFieldsBeyondAsciiCase) {
  // An empty expected key means that the stored field is searched directly, not that the field is
  // empty.
  struct Case {
    const char* title;
    const char* url;
    const char* titleKey;
    const char* urlKey;
  };
  // In "Café RUST" the é is already lower case and only ASCII letters change, so no key is kept.
  // "Über" has a capital beyond ASCII, so the whole lower-cased title is kept. Title and address
  // are judged separately, as the Greek row shows.
  const Case cases[] = {
      {"中文标题", "https://a.example/x", "", ""},
      {"Rust Async 指南", "https://a.example/x", "", ""},
      {"另一篇", "https://RUST.example.org/Post", "", ""},
      {"Café RUST", "https://b.example/é", "", ""},
      {"Über die STRASSE", "https://c.example/ÜBER", "über die strasse", "https://c.example/über"},
      {"ΑΘΗΝΑ news", "https://d.example/x", "αθηνα news", ""},
      {"", "", "", ""},
  };
  std::vector<Article> all;
  for (const Case& c : cases) {
    Article article = libraryArticle(std::int64_t(all.size()) + 1, c.title, c.url);
    // Each article is imported a day before the previous one, so the inbox order equals the input
    // order and the expected indexes can simply be collected in ascending order.
    article.lastImportedAt = daysBefore(libraryNow(), double(all.size()));
    const auto key = LibrarySidebarListing::searchKey(article);
    EXPECT_EQ(key.title, c.titleKey) << c.title;
    EXPECT_EQ(key.sourceUrl, c.urlKey) << c.url;
    all.push_back(article);
  }
  // Keys are looked up by position, so they must be added in the order of the articles.
  LibrarySidebarListing::SearchKeys keys;
  for (const Article& article : all) keys.add(LibrarySidebarListing::searchKey(article));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(keys.title(i), cases[i].titleKey) << i;
    EXPECT_EQ(keys.sourceUrl(i), cases[i].urlKey) << i;
  }
  for (const char* query : {"rust", "RUST", "Rust", "指南", "post", "a.example", "中文", "café", "CAFÉ", "über",
                            "ÜBER die", "strasse", "αθηνα", "ΑΘΗΝΑ N", "é", "nothing", ""}) {
    // The expected rows come from a plain search of the fully lower-cased fields, independent of
    // the keys. For the empty query find() succeeds at position 0, so every row is expected, as
    // with no search.
    const std::string lowered = text::toLower(text::trimWhitespace(query));
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (text::toLower(all[i].title).find(lowered) != std::string::npos ||
          text::toLower(all[i].sourceUrl).find(lowered) != std::string::npos)
        expected.push_back(i);
    // A default SearchKeys holds no entries at all; the filter must then work from the articles'
    // own fields.
    for (bool withKeys : {true, false}) {
      EXPECT_EQ(LibrarySidebarListing::filteredIndices(all, withKeys ? keys : LibrarySidebarListing::SearchKeys(),
                                                       ArticleLibraryBucket::inbox, false, query, libraryNow()),
                expected)
          << query << (withKeys ? " with keys" : " without keys");
    }
    // A large library's list keeps no texts: the search runs over the stored ones.
    std::vector<ListedArticle> bare;
    // One flag for each article, at the same index as its entry in `bare`; the filter relies on
    // the two lining up.
    std::vector<bool> matches;
    for (const Article& article : all) {
      // Hands over an explicit copy, so that the article is still whole for the match below and
      // for the next query.
      bare.push_back(LibrarySidebarListing::listedPart(Article(article)));
      // With the texts emptied, a hit can only come from `matches`, not from a second search of
      // the listed part.
      bare.back().texts = ListedTexts();
      matches.push_back(LibrarySidebarListing::matchesSearch(article.title, article.sourceUrl, lowered));
    }
    EXPECT_EQ(LibrarySidebarListing::filteredIndicesMatching(bare, matches, ArticleLibraryBucket::inbox, false, query,
                                                             libraryNow()),
              expected)
        << query << " over the stored texts";
  }
}

// Nearly every field is given a value of its own, so that one lost or wrongly kept shows up when
// the listed part is turned back into an article and compared with `expected`.
TEST(LibrarySidebarListing, TheListedPartKeepsWhatTheListAndItsRowsRead) {
  Article article = libraryArticle(7, "Rust 指南", "https://a.example/x");
  article.lastImportedAt = daysBefore(libraryNow(), 2);
  article.publishedAt = daysBefore(libraryNow(), 3);
  article.completedAt = daysBefore(libraryNow(), 1);
  article.content = std::string(240, 'x');
  article.contentHtml = "<p>x</p>";
  article.topic = "宏观";
  article.relevanceReason = "关键词 +12";
  article.translatedTitle = "Rust guide";
  article.translatedContent = "text";
  article.sourceLanguage = "en";
  article.scoreReason = "深度 +10 · 价值 58 · 来源 +3";
  article.valueScore = 58;
  article.timelinessBonus = 12;
  article.timelinessClass = "event";
  article.highlightCount = 2;
  article.wordCount = 9000;
  article.author = "作者";
  article.tags = {"微信群:读书会"};
  article.qualityStatus = ImportQualityStatus::needsReview;
  article.importWarnings = {ImportWarning::shortText};
  article.readingStatus = ReadingStatus::started;

  const ListedArticle listed = LibrarySidebarListing::listedPart(Article(article));
  // Of the three pieces of the reason only the value piece stays.
  EXPECT_EQ(listed.texts.scoreReason(), "价值 58");
  // What is kept lists, orders, groups and marks the row as the whole article does, and reads back
  // as the whole article without its excerpt, topic and reasons.
  Article expected = article;
  // The fields from here to the relevance score are not kept, so reading back must yield their
  // defaults. A field newly dropped from the listed part has to be reset here as well.
  expected.content = expected.contentHtml = expected.topic = expected.relevanceReason = "";
  expected.translatedTitle = expected.translatedContent = expected.sourceLanguage = "";
  expected.kind = Article{}.kind;
  expected.filePath = "";
  expected.characterCount = expected.pageCount = expected.contentLength = expected.htmlLength = 0;
  expected.relevanceScore = 0;
  expected.scoreReason = "价值 58";
  expected.timelinessClass = "unclassified";  // kept decoded; an unknown class scores as this
  EXPECT_EQ(LibrarySidebarListing::wholeOf(listed), expected);
  EXPECT_EQ(articleLibraryBucket(listed), articleLibraryBucket(article));
  EXPECT_EQ(ArticleRowPresentation::displayTitle(listed), ArticleRowPresentation::displayTitle(article));
  EXPECT_EQ(LibrarySidebarListing::searchKey(listed).title, LibrarySidebarListing::searchKey(article).title);
  EXPECT_EQ(LibrarySidebarListing::searchKey(listed).sourceUrl, LibrarySidebarListing::searchKey(article).sourceUrl);
  // Both founder settings are compared, with the same progress and warning texts handed to each
  // side, so a difference can only come from the article.
  for (bool founder : {false, true})
    EXPECT_EQ(ArticleRowPresentation::marks(listed, founder, "45%", "正文过短"),
              ArticleRowPresentation::marks(article, founder, "45%", "正文过短"));
  for (ArticleLibraryBucket tab : ArticleLibraryBuckets::allCases())
    EXPECT_EQ(LibrarySidebarListing::sectionDate(listed, tab), LibrarySidebarListing::sectionDate(article, tab));
  for (double days : {0.0, 5.0, 40.0}) {
    // A negative count moves the clock forward. The same article is judged now and 5 and 40 days
    // on, so whatever depends on its age is compared at more than one age.
    const Timestamp now = daysBefore(libraryNow(), -days);
    EXPECT_EQ(LibrarySidebarRecommendationPresentation::hoverReason(listed, now),
              LibrarySidebarRecommendationPresentation::hoverReason(article, now));
    EXPECT_EQ(LibrarySidebarRecommendationPresentation::isHighlyRecommended(listed, now),
              LibrarySidebarRecommendationPresentation::isHighlyRecommended(article, now));
  }
  // A reason without a value piece keeps the value the hover falls back on.
  article.scoreReason = "深度 +10";
  EXPECT_EQ(LibrarySidebarListing::listedPart(Article(article)).texts.scoreReason(), "价值 58");
}

// The listed part packs an article's warnings and optional times; each reads back as it was,
// order and repeats kept, a list too long for the packed word included.
TEST(LibrarySidebarListing, TheListedPartReadsBackItsWarningsAndTimes) {
  using W = ImportWarning;
  std::vector<W> long16(16, W::missingImages), long17(17, W::badTitle);
  // The last entry differs from the other fifteen, so an entry lost or shifted at the end of the
  // list is noticed.
  long16.back() = W::emptyReaderSurface;
  const std::vector<std::vector<W>> cases = {
      {},
      {W::fallbackUrlFetch},
      {W::emptyReaderSurface, W::shortText, W::shortText, W::appShell},
      long16,
      long17,
  };
  for (const auto& warnings : cases) {
    const ListedWarnings listed(warnings);
    EXPECT_EQ(std::vector<W>(listed), warnings) << warnings.size();
    // Converts a copy, which must yield the same warnings as the original, for the long lists too.
    EXPECT_EQ(std::vector<W>(ListedWarnings(listed)), warnings) << warnings.size();
    // Equality is checked for each pair of lists, so two different lists must never compare equal
    // in their packed form.
    for (const auto& other : cases) EXPECT_EQ(listed == ListedWarnings(other), warnings == other) << warnings.size();
  }
  // No time, the epoch itself and an ordinary time: the epoch is there to show that a zero time is
  // not mistaken for a missing one.
  for (const std::optional<Timestamp> time : {std::optional<Timestamp>(), std::optional(Timestamp{}),
                                               std::optional(libraryNow())}) {
    const ListedTime listed(time);
    EXPECT_EQ(std::optional<Timestamp>(listed), time);
    EXPECT_EQ(bool(listed), time.has_value());
    // An hour away from libraryNow() and far from the epoch, so a fallback returned by mistake
    // cannot pass for the stored time.
    const Timestamp otherwise = libraryNow() + std::chrono::hours(1);
    EXPECT_EQ(listed.value_or(otherwise), time.value_or(otherwise));
  }
  // The texts in their one block: empty pieces, empty tags and no tags read back apart.
  struct Texts {
    std::string title, url, author, reason;
    std::vector<std::string> tags;
    bool operator==(const Texts&) const = default;
  };
  // No tags, one empty tag and two empty tags must stay distinct. The lengths 70000 and 300 exceed
  // what 16 and 8 bits can count, so a length stored too narrowly would come back wrong.
  const std::vector<Texts> texts = {
      {},
      {"", "", "", "", {""}},
      {"", "", "", "", {"", ""}},
      {"标题", "", "", "", {}},
      {"", "", "", "价值 3", {}},
      {"A", "https://a.example/", "作者", "价值 58", {"微信群:读书会", "", "b"}},
      {std::string(70000, 'x'), std::string(300, 'u'), "", "", {std::string(5, 't')}},
  };
  // Makes strings of its own from the pieces, so the result stays valid when the listed texts are
  // a temporary, as in the move check below.
  const auto readBack = [](const ListedTexts& listed) {
    return Texts{std::string(listed.title()), std::string(listed.sourceUrl()), std::string(listed.author()),
                 std::string(listed.scoreReason()), listed.tags()};
  };
  for (const Texts& t : texts) {
    const ListedTexts listed(t.title, t.url, t.author, t.reason, t.tags);
    EXPECT_EQ(readBack(listed), t) << t.title.size() << " " << t.tags.size();
    // Starts out empty and is then assigned to, which tests assignment as well as construction.
    ListedTexts copy;
    copy = listed;
    EXPECT_EQ(readBack(copy), t);
    // Moves the copy away, so it must not be read after this.
    EXPECT_EQ(readBack(ListedTexts(std::move(copy))), t);
    for (const Texts& other : texts)
      EXPECT_EQ(listed == ListedTexts(other.title, other.url, other.author, other.reason, other.tags), t == other);
  }
}

// The list orders, counts and sections the articles it keeps as it would the whole ones.
TEST(LibrarySidebarListing, TheListedArticlesListAsTheWholeOnes) {
  // The remainders by 3, 4, 5 and 7 mix dates, classes and states, so that the twelve articles
  // spread over the tabs and combine optional times in different ways.
  std::vector<Article> all;
  for (int i = 0; i < 12; ++i) {
    // Ids repeat from the tenth article on (100, 101 and 102 come twice), so the comparisons below
    // go by index and not by id.
    Article article = libraryArticle(100 + i % 9, "文章 " + std::to_string(i), "https://s" + std::to_string(i % 4) + ".example/");
    article.createdAt = daysBefore(libraryNow(), 20 - i);
    if (i % 3 == 0) article.lastImportedAt = daysBefore(libraryNow(), i % 5);
    if (i % 4 == 1) article.publishedAt = daysBefore(libraryNow(), 9 - i);
    if (i % 5 == 2) article.completedAt = daysBefore(libraryNow(), i % 2);
    if (i % 7 == 3) article.archivedAt = daysBefore(libraryNow(), 1);
    article.valueScore = (i * 7) % 40;
    article.timelinessBonus = i % 2 ? 12 : 0;
    article.timelinessClass = i % 3 ? "flash" : "analysis";
    article.highlightCount = i % 4 == 0;
    article.wordCount = i % 2 ? 9000 : 100;
    article.readingStatus = i % 3 ? ReadingStatus::new_ : ReadingStatus::started;
    // One score that is not a number: the listed part must keep it and sort it to the same place.
    if (i == 5) article.valueScore = std::numeric_limits<double>::quiet_NaN();
    all.push_back(article);
  }
  std::vector<ListedArticle> listed;
  for (const Article& article : all) listed.push_back(LibrarySidebarListing::listedPart(Article(article)));
  EXPECT_EQ(LibrarySidebarListing::tabCounts(listed), LibrarySidebarListing::tabCounts(all));
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(articleLibraryBucket(listed[i]), articleLibraryBucket(all[i]));
  for (ArticleLibraryBucket tab : ArticleLibraryBuckets::allCases())
    for (bool smart : {false, true})
      for (const char* query : {"", "文章 1", "s2.example"}) {
        // The order of the whole articles is the reference; the listed ones must give the same
        // indexes, order included. Empty keys make both sides search their own texts.
        const auto rows = LibrarySidebarListing::filteredIndices(all, {}, tab, smart, query, libraryNow());
        EXPECT_EQ(LibrarySidebarListing::filteredIndices(listed, {}, tab, smart, query, libraryNow()), rows)
            << ArticleLibraryBuckets::toRaw(tab) << smart << query;
        // Sections are built over pointers to the rows in their sorted order. Neither vector
        // changes any more, so the pointers hold.
        std::vector<const Article*> whole;
        std::vector<const ListedArticle*> kept;
        for (std::size_t row : rows) {
          whole.push_back(&all[row]);
          kept.push_back(&listed[row]);
        }
        // Sections name their rows by position in the list given, not by article, which makes the
        // results of the two types comparable.
        EXPECT_EQ(LibrarySidebarListing::dateSections(kept, tab, libraryNow()),
                  LibrarySidebarListing::dateSections(whole, tab, libraryNow()));
      }
}

// The flag matters only in the inbox; the completed and removed tabs keep a fixed order even with
// it set.
TEST(LibrarySidebarListing, SortModePerTab) {
  using LibrarySidebarListing::sortMode;
  EXPECT_EQ(sortMode(ArticleLibraryBucket::inbox, true), ArticleSortMode::importance);
  EXPECT_EQ(sortMode(ArticleLibraryBucket::inbox, false), ArticleSortMode::importTimeDescending);
  EXPECT_EQ(sortMode(ArticleLibraryBucket::completed, true), ArticleSortMode::completedTimeDescending);
  EXPECT_EQ(sortMode(ArticleLibraryBucket::removed, true), ArticleSortMode::importTimeDescending);
}

TEST(LibrarySidebarListing, DateSectionsCountWholeElapsedDaysInTheUsersZone) {
  // Given explicitly, so the calendar day does not depend on the zone of the machine running the
  // test.
  const std::string zone = "Asia/Shanghai";
  // One in the morning, so that an instant only two hours earlier already falls on the previous
  // day.
  const Timestamp now = *parseTimestamp("2026-03-10T01:00:00+08:00");
  struct Row {
    const char* date;
    const char* label;
  } rows[] = {
      {"2026-03-10T00:00:00+08:00", "今天"},
      {"2026-03-10T23:59:59+08:00", "今天"},  // later today
      {"2026-03-09T23:00:00+08:00", "本周"},  // yesterday, 0 whole days
      {"2026-03-03T01:00:01+08:00", "本周"},  // 6 days and 23:59:59
      {"2026-03-03T01:00:00+08:00", "更早"},  // exactly 7 days
      {"2026-03-20T09:00:00+08:00", "本周"},  // future
      {"2026-02-01T09:00:00+08:00", "更早"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(LibrarySidebarListing::dateSectionLabel(*parseTimestamp(row.date), now, zone), row.label) << row.date;

  // On the completed tab the completion date decides; elsewhere the import date.
  Article article = libraryArticle(1);
  // Imported 30 days ago and completed just now, so the two tabs must disagree about the same
  // article: today on the completed tab, earlier in the inbox.
  article.lastImportedAt = daysBefore(now, 30);
  article.completedAt = now;
  const Article* listed[] = {&article};
  EXPECT_EQ(LibrarySidebarListing::dateSections(listed, ArticleLibraryBucket::completed, now, zone),
            (std::vector<LibrarySidebarDateSection>{{"今天", {0}}}));
  // The tab only selects which date is read: the article is sectioned here although its completion
  // date puts it in another bucket.
  EXPECT_EQ(LibrarySidebarListing::dateSections(listed, ArticleLibraryBucket::inbox, now, zone),
            (std::vector<LibrarySidebarDateSection>{{"更早", {0}}}));
}

}  // namespace
}  // namespace ls
