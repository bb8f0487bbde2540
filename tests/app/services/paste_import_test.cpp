/*
 * Pastes content into a hermetic service graph and checks the stored article together with the
 * import attempt that is logged for the try. The tests cover title fallbacks, counting, a refused
 * insert, markup nested too deeply and repair of an existing article. Failures have to reach the
 * caller as exceptions and also leave an attempt row with the reason. The last test goes through
 * the booted application services instead of calling the import function directly.
 */
#include <gtest/gtest.h>

#include <limits>

#include "app/services/app_boot_simulation.h"
#include "app/services/app_services.h"
#include "app/services/article_creation.h"
#include "app/services/paste_import.h"
#include "app/services/service_graph_builder.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/import_attempt_store.h"
#include "core/metrics/reading_stats_cleanup.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::TempDir;

class PasteImportTest : public ::testing::Test {
 protected:
  // The folder is declared before the graph, so it exists when the database is opened inside it
  // and is destroyed after the graph.
  TempDir folder;
  ServiceGraph graph = buildInjectedServiceGraph(test::hermeticDependencies(folder));

  std::vector<ImportAttempt> attempts() const { return graph.importAttempts->all(); }
};

TEST_F(PasteImportTest, TitleFallsBackToTheSourceThenToTheDefault) {
  // A source made of spaces counts as no source, so neither the title nor the stored URL is taken
  // from it.
  const Article noSource = importPastedContent(graph, {}, "", "plain words only", "   ");
  EXPECT_EQ(noSource.title, "粘贴文章");
  EXPECT_EQ(noSource.sourceUrl, "");
  // The title is a zero-width space between two spaces. It counts as blank although it is not
  // empty, and the trimmed source takes its place.
  const Article withSource = importPastedContent(graph, {}, " \xE2\x80\x8B ", "plain words", " https://example.com/a ");
  EXPECT_EQ(withSource.title, "https://example.com/a");
  EXPECT_EQ(withSource.sourceUrl, "https://example.com/a");
  EXPECT_EQ(graph.articles->findArticleByDedupUrl("https://example.com/a")->id, withSource.id);
}

TEST_F(PasteImportTest, EmptyContentStillMakesAnArticleAndEveryTryIsLogged) {
  // An article without text still has one page, while its word count stays 0.
  const Article empty = importPastedContent(graph, {}, "空", "", "");
  EXPECT_EQ(empty.pageCount, 1);
  EXPECT_EQ(empty.wordCount, 0);
  // The literal is split because a hex escape takes every hex digit that follows, and the letter b
  // would become part of it. The two bytes are a no-break space, which is stored as a plain space.
  const Article spaced = importPastedContent(graph, {}, "t", "<p>a\xC2\xA0" "b</p>", "");
  EXPECT_EQ(spaced.content, "a b");
  const auto logged = attempts();
  ASSERT_EQ(logged.size(), 2u);
  for (const auto& attempt : logged) {
    EXPECT_EQ(attempt.capturePath, CapturePath::clipboard);
    EXPECT_EQ(attempt.entryPoint, ImportEntryPoint::clipboard);
  }
}

// A new article is counted as the reading statistics' clean-up recounts every article, so that
// its counts never change at the next start: characters without white space and the mixed word
// count of the readable text.
TEST_F(PasteImportTest, ANewArticleIsCountedAsTheStatisticsCleanUpRecountsIt) {
  const Article article =
      importPastedContent(graph, {}, "t", "<p>你好 world，2024年</p>\n\n<p>Hello   world</p>", "");
  // 你好 gives 2, world 5, the full-width comma 1, 2024 and 年 5, and the second paragraph 10, which
  // makes 23. Tags and white space add nothing.
  EXPECT_EQ(article.characterCount, 23);
  EXPECT_EQ(article.wordCount, 6);
  // The dry run recounts the stored article, and a report of 0 means that the import and the
  // clean-up agree on its character count.
  const ReadingStatsCleanupReport report =
      ReadingStatsCleanup(*graph.database).run(ReadingStatsCleanupMode::dryRun, "test");
  EXPECT_EQ(report.characterCountsRecalculated, 0);
}

TEST_F(PasteImportTest, FailedInsertIsLoggedAsFailedAndThrown) {
  // The trigger aborts inserts into the articles table alone, so the attempt can still be logged
  // after the article is refused.
  graph.database->dbWriter()->writeWithoutTransaction([](Connection& db) {
    db.executeScript("CREATE TRIGGER refuse BEFORE INSERT ON articles BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  });
  EXPECT_ANY_THROW(importPastedContent(graph, {}, "t", "body", ""));
  const auto logged = attempts();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].result, ImportAttemptResult::systemDiagnostic);  // how failed tries are stored
  // The database's own message must survive into the logged reason.
  EXPECT_NE(logged[0].failureReason.find("refused"), std::string::npos);
}

TEST_F(PasteImportTest, ContentTooDeepToParseIsRefusedAndLogged) {
  std::string deep;
  // The 200000 unclosed tags nest inside one another, far past the limit of 1000 levels named in
  // the expected message.
  for (int i = 0; i < 200000; ++i) deep += "<div>";
  try {
    importPastedContent(graph, {}, "t", deep + "正文", "https://example.com/deep");
    // Reached just when the import returns normally. Without it a missing exception would pass
    // through the try block unnoticed.
    ADD_FAILURE() << "the deep paste was stored";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "页面结构嵌套过深（超过 1000 层），无法解析，已跳过");
  }
  EXPECT_TRUE(graph.articles->list().empty());
  const auto logged = attempts();
  ASSERT_EQ(logged.size(), 1u);
  // The log holds the same text the caller receives, and the source URL is kept although no
  // article was created.
  EXPECT_EQ(logged[0].failureReason, "页面结构嵌套过深（超过 1000 层），无法解析，已跳过");
  EXPECT_EQ(logged[0].failureCode, ImportFailureCode::parseFailed);
  EXPECT_EQ(logged[0].sourceUrl, "https://example.com/deep");
}

TEST_F(PasteImportTest, NegativeAndNonFiniteDurationsAreLoggedAsZero) {
  // NaN compares false with every number, so a plain test for values below zero would let it
  // through. It has to end as 0 just like -5, and the byte count of -3 is raised to 0 too.
  for (double duration : {-5.0, std::numeric_limits<double>::quiet_NaN()}) {
    ImportDiagnosticInput input;
    input.durationMilliseconds = duration;
    input.contentByteCount = -3;
    recordImportDiagnostic(*graph.importAttempts, input, *graph.clock);
  }
  for (const auto& attempt : attempts()) {
    EXPECT_EQ(attempt.durationMilliseconds, 0);
    EXPECT_EQ(attempt.contentByteCount, 0);
  }
}

TEST_F(PasteImportTest, RepairKeepsTheStoredTitleWhenNoneIsGivenOrFound) {
  ArticleStore::CreateInput input;
  input.title = "original";
  input.sourceUrl = "https://example.com/original";
  const Article article = graph.articles->create(input);
  // The given title is blank and the new body has no heading to take one from, so the stored title
  // stays while the content is replaced.
  const Article repaired = repairArticle(graph, article.id, " ", "new body text");
  EXPECT_EQ(repaired.title, "original");
  EXPECT_EQ(repaired.content, "new body text");
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  // The caller passes no URL to the repair, so the attempt must take it from the stored article.
  EXPECT_EQ(attempts[0].sourceUrl, article.sourceUrl);
}

TEST_F(PasteImportTest, RepairOfAMissingArticleLogsTheFailureAndThrows) {
  EXPECT_THROW(repairArticle(graph, 4242, "", "text"), RadovIruzi);
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, ImportAttemptResult::systemDiagnostic);  // how failed tries are stored
  // The missing id has to appear in the logged reason, since there is no article whose title or
  // URL could identify the try.
  EXPECT_NE(attempts[0].failureReason.find("4242"), std::string::npos);
}

TEST(BootSimulationPasteTest, PastedMarkdownBecomesAnArticleWithOneLoggedTry) {
  TempDir folder;
  auto services = AppBootSimulation::boot((folder / "larkspan.sqlite").string(),
                                          std::make_shared<test::NoArticleExtractor>());
  // With an empty title the heading of the Markdown becomes the title, and the spaces around the
  // URL are trimmed. The extractor finds no article here, so the content has to come from the
  // pasted text itself.
  const Article article = test::runTask(services->importPastedHtml(
      "", "# 央行降息\n\n市场 reacts to the cut.\n\n第二段 text", "  https://news.example.com/rates  "));
  EXPECT_EQ(article.title, "央行降息");
  EXPECT_EQ(article.sourceUrl, "https://news.example.com/rates");
  EXPECT_NE(article.content.find("市场 reacts to the cut."), std::string::npos);
  EXPECT_FALSE(article.scoreReason.empty());
  EXPECT_EQ(services->graph().importAttempts->all().size(), 1u);
}

}  // namespace
}  // namespace ls
