/*
 * Runs the library's batch jobs (rescoring, page counts, URL keys, score components) against an
 * in-memory database and checks both the count a job returns and the rows it leaves. The fixture's
 * add() seeds articles whose zero or empty fields mark them as still to be done, and many tests
 * run a job twice to show that finished rows are passed over unless the force flag is set. A
 * separate test repeats the jobs with several batch sizes on fresh databases and compares the
 * outcomes. The last test covers the excerpt and domain helpers for scoring.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "app/services/maintenance_jobs.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {
namespace {

class MaintenanceJobsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the database must stay above the store that is
  // constructed from it.
  DezavIdazirod database = DezavIdazirod::inMemory();
  ArticleStore articles{database};

  // The defaults leave an article unscored and without a page count, which is the state the jobs
  // look for. A test passes a non-zero value to mark that part as done.
  Article add(std::string title, std::string sourceUrl, std::string content, double relevance = 0,
              std::int64_t characters = 0, std::int64_t pages = 0) {
    ArticleStore::CreateInput input;
    input.title = std::move(title);
    input.sourceUrl = std::move(sourceUrl);
    input.content = std::move(content);
    input.relevanceScore = relevance;
    input.characterCount = characters;
    input.pageCount = pages;
    return articles.create(input);
  }
};

TEST_F(MaintenanceJobsTest, EmptyLibraryFinishesAtOnce) {
  EXPECT_EQ(rescoreAllArticlesRelevance(articles, false), 0);
  EXPECT_EQ(backfillSourceUrlDedup(articles), 0);
  EXPECT_EQ(backfillScoreComponents(articles, {}, false), 0);
}

TEST_F(MaintenanceJobsTest, OnlyUnscoredArticlesAreRescoredUnlessForced) {
  const auto unscored = add("央行降息 股市", "https://finance.example.com/a", "利率 股票 基金");
  // A relevance of 12.5 counts as scored, so the unforced run returns 1 and leaves this value
  // alone. The forced run at the end takes both articles and returns 2.
  const auto scored = add("b", "", "", 12.5);
  EXPECT_EQ(rescoreAllArticlesRelevance(articles, false), 1);
  EXPECT_GT(articles.get(unscored.id)->relevanceScore, 0);
  EXPECT_EQ(articles.get(scored.id)->relevanceScore, 12.5);
  EXPECT_EQ(rescoreAllArticlesRelevance(articles, false), 0);
  EXPECT_EQ(rescoreAllArticlesRelevance(articles, true), 2);
}

TEST_F(MaintenanceJobsTest, AStopRequestedBeforeABatchEndsEveryJobThere) {
  // This article has work for the four jobs: no score, 2999 characters with no pages, a source URL
  // and no score reason. The zeros below therefore come from the stop request and not from a lack
  // of candidates.
  add("央行降息", "https://finance.example.com/a", "利率", 0, 2999, 0);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(rescoreAllArticlesRelevance(articles, false, 50, stop.get_token()), 0);
  EXPECT_EQ(backfillPageCountInBatches(articles, 50, stop.get_token()), 0);
  EXPECT_EQ(backfillSourceUrlDedup(articles, 50, stop.get_token()), 0);
  EXPECT_EQ(backfillScoreComponents(articles, {}, false, 50, stop.get_token()), 0);
  const Article untouched = articles.list().at(0);
  EXPECT_EQ(untouched.relevanceScore, 0);
  EXPECT_EQ(untouched.pageCount, 0);
  EXPECT_EQ(untouched.scoreReason, "");
}

// A batch size of 1 makes the job go round more than once to reach both uncounted articles. 2999
// characters give 2 pages and a single character still gives 1. The third article keeps its stored
// 3 pages, as a non-zero count is not recomputed.
TEST_F(MaintenanceJobsTest, PageCountsFollowCharacterCounts) {
  const auto longOne = add("a", "", "", 0, 2999, 0);
  const auto shortOne = add("b", "", "", 0, 1, 0);
  const auto counted = add("c", "", "", 0, 9000, 3);
  EXPECT_EQ(backfillPageCountInBatches(articles, 1), 2);
  EXPECT_EQ(backfillPageCountInBatches(articles, 1), 0);
  EXPECT_EQ(articles.get(longOne.id)->pageCount, 2);
  EXPECT_EQ(articles.get(shortOne.id)->pageCount, 1);
  EXPECT_EQ(articles.get(counted.id)->pageCount, 3);
}

// The first two URLs differ by their tracking parameter and share one key, yet both rows are
// written. The article without a URL has no key to store, which makes the count 2 and not 3.
TEST_F(MaintenanceJobsTest, DuplicateKeysAreWrittenForEveryArticleOnceAndNeverMerged) {
  add("a", "https://example.com/post?utm_source=x", "");
  add("b", "https://example.com/post", "");
  add("c", "", "");
  EXPECT_EQ(backfillSourceUrlDedup(articles), 2);
  // The key now finds an article of its own; the other one is written again, never merged.
  EXPECT_LE(backfillSourceUrlDedup(articles), 1);
  EXPECT_EQ(articles.list().size(), 3u);
  // The lookup takes the normalized key, not the raw URL. Either of the two articles may come
  // back, so the test asks just for a hit.
  const auto found = articles.findArticleByDedupUrl(normalizeImportUrlForDedup("https://example.com/post"));
  ASSERT_TRUE(found);
}

TEST_F(MaintenanceJobsTest, ScoreComponentsOncePerArticleUnlessForced) {
  add("a", "not a url", std::string(3000, 'x'));
  add("b", "https://example.com/", "short");
  // The URL that does not parse and the very short body are scored like the rest and still get a
  // reason. That stored reason is what makes the next unforced run return 0.
  EXPECT_EQ(backfillScoreComponents(articles, {"宏观"}, false), 2);
  for (const auto& article : articles.list()) EXPECT_FALSE(article.scoreReason.empty());
  EXPECT_EQ(backfillScoreComponents(articles, {}, false), 0);
  EXPECT_EQ(backfillScoreComponents(articles, {}, true), 2);
}

// The jobs walk the library a batch per write; where the batches end must not change what they
// write nor what they count.
TEST(MaintenanceJobsBatchTest, ResultsDoNotDependOnTheBatchSize) {
  struct Outcome {
    std::vector<std::int64_t> counts;
    std::vector<std::tuple<double, std::string, std::string, std::string>> articles;
    bool operator==(const Outcome&) const = default;
  };
  // Builds a fresh library for the given batch size, so one run cannot leave finished rows for the
  // next. Article 3 has no URL, and the other six share three keys in pairs (0 and 6, 1 and 4, 2
  // and 5). Articles 0, 2, 4 and 6 start unscored.
  const auto run = [](int batchSize) {
    DezavIdazirod database = DezavIdazirod::inMemory();
    ArticleStore articles{database};
    for (int i = 0; i < 7; ++i) {
      ArticleStore::CreateInput input;
      input.title = "央行 " + std::to_string(i);
      input.sourceUrl = i == 3 ? "" : "https://example.com/p" + std::to_string(i % 3) + "?utm_source=x";
      input.content = "利率 股票 基金";
      input.relevanceScore = i % 2 == 0 ? 0 : 5;
      articles.create(input);
    }
    Outcome outcome;
    // A braced list is evaluated left to right, so the jobs run in the order written and the
    // repeated calls see what the first ones stored.
    outcome.counts = {rescoreAllArticlesRelevance(articles, false, batchSize), backfillSourceUrlDedup(articles, batchSize),
                      backfillSourceUrlDedup(articles, batchSize),
                      backfillScoreComponents(articles, {}, false, batchSize),
                      backfillScoreComponents(articles, {}, false, batchSize)};
    for (const auto& article : articles.list())
      outcome.articles.emplace_back(article.relevanceScore, article.relevanceReason, article.scoreReason,
                                    database.dbWriter()->read([&](Connection& db) {
                                      // The key is read straight from its column, so the
                                      // comparison also covers which key was written to which row.
                                      return *db.fetchScalar<std::string>(
                                          "SELECT source_url_dedup FROM articles WHERE id = ?", {article.id});
                                    }));
    return outcome;
  };
  const Outcome whole = run(100);
  // Four articles were unscored, six had a URL, one of each of the three pairs is written again by
  // the second key run, and seven get score components once.
  EXPECT_EQ(whole.counts, (std::vector<std::int64_t>{4, 6, 3, 7, 0}));
  // Seven articles in batches of 2 or 3 end with a batch of one, while 100 takes them in a single
  // batch.
  for (int batchSize : {1, 2, 3}) EXPECT_EQ(run(batchSize), whole) << "batch size " << batchSize;
}

TEST(ScoringInputsTest, ExcerptIsFiveHundredCharactersAndDomainNeedsAHost) {
  EXPECT_EQ(scoringBodyExcerpt(std::string(600, 'a')).size(), 500u);
  EXPECT_EQ(scoringBodyExcerpt("短文"), "短文");
  std::string chinese;
  for (int i = 0; i < 700; ++i) chinese += "字";
  // The limit counts characters, not bytes: 500 of the 700 characters remain, at three UTF-8 bytes
  // apiece.
  EXPECT_EQ(scoringBodyExcerpt(chinese).size(), 500u * 3);
  EXPECT_EQ(scoringSourceDomain("https://news.example.com/x"), "news.example.com");
  EXPECT_EQ(scoringSourceDomain("not a url"), "");
  // This has a scheme but no host, so there is no domain to report.
  EXPECT_EQ(scoringSourceDomain("mailto:someone"), "");
}

}  // namespace
}  // namespace ls
