/*
 * Checks what happens when a reader finishes an article and how focus time is measured, on a
 * service graph driven by a manual clock. Tests create articles and sessions, move the clock by
 * hand and then compare exact seconds, so no real time has to pass. Completing an article closes
 * its session and offers another readable inbox article if there is one. The measuring functions
 * read an open session up to the current clock time without ending it.
 */
#include <gtest/gtest.h>

#include "app/services/reading_flow.h"
#include "app/services/service_graph_builder.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "core/storage/reading_session_store.h"
#include "core/time/timestamp.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;

class ReadingFlowTest : public ::testing::Test {
 protected:
  TempDir folder;
  // The clock must be declared before the graph, whose initializer hands it over. The test and the
  // services share this one object, so an advance here is seen by both.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(std::chrono::system_clock::from_time_t(1772352000));
  ServiceGraph graph = [this] {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.clock = clock;
    return buildInjectedServiceGraph(std::move(dependencies));
  }();

  Article add(const std::string& title) {
    ArticleStore::CreateInput input;
    input.title = title;
    input.content = "body";
    input.characterCount = 4;
    const Article article = graph.articles->create(input);
    // Moves time on after each article, so creation times differ and older and newer have a
    // definite meaning.
    clock->advance(std::chrono::seconds(1));
    return article;
  }
};

TEST_F(ReadingFlowTest, CompletingEndsTheSessionAndPicksTheNextReadableInboxArticle) {
  const Article older = add("older");
  // Newer, but not readable inbox articles: removed, finished, waiting for review.
  graph.articles->archive(add("removed").id);
  graph.articles->complete(add("finished").id);
  ArticleStore::CreateInput review;
  review.title = "review";
  review.qualityStatus = ImportQualityStatus::needsReview;
  graph.articles->create(review);
  clock->advance(std::chrono::seconds(1));
  const Article newer = add("newer");
  const auto session = graph.sessions->start(newer.id);
  // Gives the article one highlight, which has to show up in the count of the completed article.
  graph.highlights->create({newer.id, std::nullopt, "摘抄", "", "", "待补", std::nullopt});
  const CompleteResult first = completeArticleAndChooseNext(graph, newer.id, session.id);
  EXPECT_TRUE(first.completedArticle.completedAt.has_value());
  EXPECT_EQ(first.completedArticle.highlightCount, 1);
  EXPECT_EQ(first.nextArticleId, older.id);
  EXPECT_TRUE(graph.sessions->get(session.id)->endedAt.has_value());
  // Completion works without a session too. The remaining articles are archived, finished or
  // waiting for review, so there is no next one.
  const CompleteResult last = completeArticleAndChooseNext(graph, older.id, std::nullopt);
  EXPECT_EQ(last.nextArticleId, std::nullopt);
  EXPECT_THROW(completeArticleAndChooseNext(graph, 999, std::nullopt), RadovIruzi);
}

TEST_F(ReadingFlowTest, OpenSessionIsMeasuredToNowWithoutBeingWritten) {
  const Article article = add("a");
  const auto session = graph.sessions->start(article.id);
  clock->advance(std::chrono::seconds(300));
  // The 29 second pause is ignored and the 30 second one counts, so 300 seconds minus 30 leaves
  // 270 with one interruption.
  graph.sessions->recordEvent(session.id, article.id, ReadingEventType::idle, 29);
  graph.sessions->recordEvent(session.id, article.id, ReadingEventType::idle, 30);
  EXPECT_EQ(perArticleFocusMetrics(graph, session.id), (FocusMetrics{270, 1}));
  EXPECT_EQ(sessionSummary(graph, session.id, article).totalSeconds, 300);
  // Measuring must not seal the session, which the reader may still be using.
  EXPECT_FALSE(graph.sessions->get(session.id)->endedAt.has_value());
  EXPECT_THROW(sessionSummary(graph, 4242, article), RadovIruzi);
  EXPECT_THROW(perArticleFocusMetrics(graph, 4242), RadovIruzi);
}

TEST_F(ReadingFlowTest, ImplausiblyLongSessionIsClampedToItsLastEvent) {
  const Article article = add("a");
  const auto session = graph.sessions->start(article.id);
  clock->advance(std::chrono::minutes(50));
  graph.sessions->recordEvent(session.id, article.id, ReadingEventType::idle, 600);
  clock->advance(std::chrono::minutes(250));
  // The session spans 300 minutes, but time stops at the last event after 50 minutes, or 3000
  // seconds. Taking off the 600 idle seconds leaves 2400.
  EXPECT_EQ(perArticleFocusMetrics(graph, session.id), (FocusMetrics{2400, 1}));
}

TEST_F(ReadingFlowTest, EmptyLibraryHasStatistics) {
  EXPECT_NO_THROW(readingStats(graph));
  EXPECT_TRUE(highlightLibrary(graph, "", "", HighlightStore::ExportState::all).empty());
}

}  // namespace
}  // namespace ls
