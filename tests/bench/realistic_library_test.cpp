// The realistic library over a corpus folder of three small pages: what it stores per article is
// what an import stores, and its articles are told apart and spread over time.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "bench/library/realistic_library.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/article_readable_length.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// One paragraph holds 34 words, so even the shortest page below, with six of them, stays well
// above the 50 words the first test asks for.
const std::string kParagraph =
    "<p>A long enough paragraph about reading slowly, with more than a few words in it, so that the "
    "import's quality gate finds a readable article here and not an empty shell of a page.</p>";

// Each test writes its own corpus to a temporary folder. The counts, indexes and repeated titles
// expected below all follow from its three pages, so adding one here changes them.
class RealisticLibraryTest : public ::testing::Test {
 protected:
  // The pages differ in where a title can come from: alpha-1 has a meta file that outranks its
  // title element, beta-2 has only the element, and gamma has neither, which leaves its name. The
  // text file must not be counted as a page.
  void SetUp() override {
    std::filesystem::create_directories(corpus_ / "web-pages");
    page("alpha-1", "<title>Alpha</title><script>steal()</script>", 12, R"({"title": "Alpha from meta", "byline": "Ann"})");
    page("beta-2", "<title>Beta&nbsp;page</title>", 8, "");
    page("gamma", "", 6, "");
    std::ofstream(corpus_ / "web-pages" / "notes.txt") << "not a page";
  }

  // Writes the html file and, when meta is not empty, a meta.json file of the same stem beside it.
  // Every page carries an image with a root-relative address and an event handler, so the cleaning
  // has something to resolve and something to remove.
  void page(const std::string& name, const std::string& head, int paragraphs, const std::string& meta) {
    std::ofstream html(corpus_ / "web-pages" / (name + ".html"));
    html << "<html><head>" << head << "</head><body><article><h1>" << name << "</h1>";
    for (int i = 0; i < paragraphs; ++i) html << kParagraph;
    html << "<img src=\"/pic.png\" onerror=\"x()\"></article></body></html>";
    if (!meta.empty()) std::ofstream(corpus_ / "web-pages" / (name + ".meta.json")) << meta;
  }

  test::TempDir folder_;
  // Must stay declared after folder_, because members are built in the order of declaration and
  // this initialiser reads it.
  std::filesystem::path corpus_ = folder_ / "corpus";
};

TEST_F(RealisticLibraryTest, PreparesEachPageAsAnImportStoresIt) {
  // The pages are expected in the order of their names, which lets the checks below address them
  // by index.
  const auto& pages = realistic_library::pages(corpus_);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].name, "alpha-1");
  EXPECT_EQ(pages[0].input.title, "Alpha from meta");
  EXPECT_EQ(pages[0].input.author, "Ann");
  EXPECT_EQ(pages[1].input.title, "Beta page");  // the title element, its no-break space read as a space
  EXPECT_EQ(pages[2].input.title, "gamma");
  // The page's name supplies the last path segment and, up to its hyphen, the first label of the
  // host.
  EXPECT_EQ(pages[0].sourceUrl, "https://alpha.example.org/articles/alpha-1");
  for (const auto& page : pages) {
    const auto& input = page.input;
    SCOPED_TRACE(page.name);
    // Cleaned by the app's sanitiser: no script or handler, the image resolved against the page.
    EXPECT_EQ(input.contentHtml.find("steal"), std::string::npos);
    EXPECT_EQ(input.contentHtml.find("onerror"), std::string::npos);
    EXPECT_NE(input.contentHtml.find(".example.org/pic.png"), std::string::npos);
    EXPECT_NE(input.content.find("reading slowly"), std::string::npos);
    EXPECT_EQ(input.content.find('<'), std::string::npos);
    // Counted as the app counts a stored article: the characters of the readable text, spaces aside.
    EXPECT_EQ(input.characterCount, ArticleReadableLengthPolicy::measure(input.contentHtml).characterCount);
    EXPECT_GT(input.characterCount, 0);
    // Rounded up to whole pages of 1500 characters: 1500 characters give 1 page, 1501 give 2.
    EXPECT_EQ(input.pageCount, (input.characterCount + 1499) / 1500);
    EXPECT_GT(input.wordCount, 50);
    EXPECT_GT(input.valueScore, 0);
    EXPECT_FALSE(input.scoreReason.empty());
  }
}

// Ten articles go round the three pages more than three times, so this covers what must differ
// between repeats (title, address, dedup key) and what must not (the content).
TEST_F(RealisticLibraryTest, FillsDistinctArticlesSpreadOverTheSpanWithReadingAndRemovals) {
  const auto path = folder_ / "library.sqlite";
  realistic_library::Options options;
  options.articles = 10;
  options.corpusDir = corpus_;
  options.newest = *parseTimestamp("2025-03-01T12:00:00Z");
  options.span = std::chrono::hours(24 * 90);
  options.completedEvery = 3;
  options.removedEvery = 5;
  // Ten is no multiple of four, so the last batch is a short one: 4, 4, then 2.
  options.articlesPerTransaction = 4;
  const auto report = realistic_library::fillFile(path, options);
  EXPECT_EQ(report.articles, 10u);
  EXPECT_EQ(report.pages, 3u);
  EXPECT_EQ(report.completed, 3u);  // the 3rd, 6th and 9th
  EXPECT_EQ(report.removed, 2u);    // the 5th and 10th
  EXPECT_EQ(report.highlights, 2u);  // every fourth completed one has two, from the first on

  const DezavIdazirod database(path.string(), ImportedHtmlStartupResanitization::skip);
  const ArticleStore store(database);
  std::vector<Article> articles = store.list();
  ASSERT_EQ(articles.size(), 10u);
  // The index arithmetic below needs the order of insertion, which the ids give whatever order the
  // list has.
  std::sort(articles.begin(), articles.end(), [](const Article& a, const Article& b) { return a.id < b.id; });
  std::set<std::string> titles, urls;
  for (const Article& article : articles) {
    titles.insert(article.title);
    urls.insert(article.sourceUrl);
  }
  EXPECT_EQ(titles.size(), 10u);
  EXPECT_EQ(urls.size(), 10u);
  // Index 3 opens the second round, so it takes page 0 again with the round's number added to the
  // title.
  EXPECT_EQ(articles[3].title, "Alpha from meta（2）");
  EXPECT_EQ(articles[3].contentHtml, articles[0].contentHtml);
  // Both ends of the span are used: 90 days over the 9 gaps between 10 articles make steps of 10
  // days, which puts index 1 on 11 December.
  EXPECT_EQ(lsIso(articles.front().createdAt), "2024-12-01T12:00:00Z");
  EXPECT_EQ(lsIso(articles.back().createdAt), "2025-03-01T12:00:00Z");
  EXPECT_EQ(lsIso(articles[1].createdAt), "2024-12-11T12:00:00Z");
  for (std::size_t i = 0; i < articles.size(); ++i) {
    SCOPED_TRACE(i);
    const Article& article = articles[i];
    // Counted from zero, 2, 5 and 8 are completed, 4 and 9 removed. Completion wins where both
    // fall on one article, which would first happen at index 14.
    const bool completed = i % 3 == 2, removed = !completed && i % 5 == 4;
    EXPECT_EQ(article.completedAt.has_value(), completed);
    EXPECT_EQ(article.archivedAt.has_value(), removed);
    EXPECT_EQ(article.readingStatus, completed ? ReadingStatus::closedLoop : ReadingStatus::new_);
    // Never later than the newest import, a day after its own otherwise.
    if (completed || removed)
      EXPECT_EQ(article.updatedAt, std::min(article.createdAt + std::chrono::hours(24), *options.newest));
    else
      EXPECT_EQ(article.updatedAt, article.createdAt);
  }
  // Index 2 is the first completed article and has the highlights; index 5 is the second, and the
  // next to get some would be the fifth.
  EXPECT_EQ(articles[2].highlightCount, 2);
  EXPECT_EQ(articles[5].highlightCount, 0);
  const auto dedupKeys = database.dbWriter()->read(
      [](Connection& db) { return db.fetchColumn<std::string>("SELECT DISTINCT source_url_dedup FROM articles"); });
  EXPECT_EQ(dedupKeys.size(), 10u);
}

// Without a page there is nothing to build even one article from, so the fill must throw rather
// than report success.
TEST_F(RealisticLibraryTest, AFolderWithoutPagesIsAnError) {
  realistic_library::Options options;
  options.articles = 1;
  options.corpusDir = folder_ / "nowhere";
  EXPECT_THROW(realistic_library::fillFile(folder_ / "empty.sqlite", options), std::runtime_error);
}

}  // namespace
}  // namespace ls
