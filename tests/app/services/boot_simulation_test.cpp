/*
 * Boots the services through AppBootSimulation on a database file in a temporary folder and checks
 * that the main flows work there without the network or the user's own data. The tests reach
 * stores and providers through the service graph, while the coroutine operations of AppServices
 * are run to their end with test::runTask. Results are then read back from the stores, from SQL
 * counts, from the files in the folder or from the request counts of the hermetic HTTP client. The
 * last test covers a boot that can't open its database.
 */
#include <gtest/gtest.h>

#include <future>

#include <algorithm>
#include <filesystem>

#include "app/services/app_boot_simulation.h"
#include "app/services/app_services.h"
#include "app/services/article_creation.h"
#include "app/services/askai/ai_streaming_controller.h"
#include "app/services/askai/ask_ai_route.h"
#include "app/services/hermetic_http_client.h"
#include "app/ui/ls_panel_mutex.h"
#include "core/importing/import_attempt_store.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/knowledge/export_template_store.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "core/storage/highlight_store.h"
#include "core/storage/reading_session_store.h"
#include "core/wechat/wechat_article_candidate.h"
#include "import/wechat/wechat_damaged_article_rebuilder.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using test::TempDir;

// The query must yield a single integer. A result without a value becomes -1, so it can't pass for
// an empty table, which counts 0.
std::int64_t countRows(const DezavIdazirod& database, const std::string& sql) {
  return database.dbWriter()->read([&](Connection& db) { return db.fetchScalar<std::int64_t>(sql).value_or(-1); });
}

// Paths are relative to the folder and sorted, because the iterator gives no fixed order. Folders
// themselves are left out, so an empty one goes unnoticed.
std::vector<std::string> filesBelow(const stdfs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : stdfs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(stdfs::relative(entry.path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(AppBootSimulationTest, ArticleIsReadHighlightedCompletedAndExportedBesideTheDatabase) {
  TempDir folder;
  const std::string path = (folder / "larkspan.sqlite").string();
  auto services = AppBootSimulation::boot(path, std::make_shared<test::NoArticleExtractor>());
  const ServiceGraph& graph = services->graph();
  EXPECT_TRUE(services->founderFeaturesEnabled());
  // Checks the runtime type behind the session pointer; the cast gives null for any other client.
  EXPECT_NE(dynamic_cast<HermeticHttpClient*>(graph.claudeSession.get()), nullptr);

  NewArticleFields fields;
  fields.title = "央行降息";
  fields.sourceUrl = "https://news.example.com/rates";
  fields.content = "市场 reacts to the cut. 第二段 text";
  fields.contentHtml = "<h1>央行降息</h1><p>市场 reacts to the cut.</p><p>第二段 text</p>";
  const Article article = graph.articles->create(makeScoredCreateInput(fields, services->scoringVaultTopics()));

  const auto session = graph.sessions->start(article.id);
  HighlightStore::Input input;
  input.articleId = article.id;
  input.sessionId = session.id;
  input.excerpt = "市场 reacts to the cut.";
  input.note = "记下";
  const Highlight highlight = graph.highlights->create(input);
  // Completing takes the session id as well and ends that session, as the endedAt check below
  // shows. There is no next article because this one is the only one stored.
  const CompleteResult completed = test::runTask(services->completeArticleAndChooseNext(article.id, session.id));
  EXPECT_TRUE(completed.completedArticle.completedAt.has_value());
  EXPECT_EQ(completed.nextArticleId, std::nullopt);
  EXPECT_TRUE(graph.sessions->get(session.id)->endedAt.has_value());

  const std::string highlightPath = test::runTask(services->exportHighlight(highlight.id));
  EXPECT_TRUE(stdfs::exists(highlightPath));
  // A batch of one highlight already exported and one id that does not exist. The first is
  // reported as skipped and the second as a failure; neither throws nor counts as exported.
  const ExportResult again = test::runTask(services->exportHighlights({highlight.id, 999}));
  EXPECT_EQ(again.count, 0);
  EXPECT_EQ(again.skipped, std::vector<std::int64_t>{highlight.id});
  ASSERT_EQ(again.failures.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // message begins with the failed id.
  EXPECT_EQ(again.failures[0].rfind("999: ", 0), 0u);

  ObsidianExportPackage package;
  package.packageId = "8A4C3B1E-0000-4000-8000-000000000001";
  package.articleId = article.id;
  package.title = article.title;
  package.sourceUrl = article.sourceUrl;
  package.topic = "宏观";
  package.articleBody = article.content;
  package.highlights = {highlight};
  package.createdAt = graph.clock->now();
  // Exports the whole article with its highlight, a separate path from the highlight export above;
  // the row counts below tell the two apart.
  const std::string packagePath =
      test::runTask(services->exportPackage(package, graph.exportTemplates->defaultTemplate()));
  EXPECT_TRUE(stdfs::exists(packagePath));

  const auto& database = *graph.database;
  EXPECT_EQ(countRows(database, "SELECT COUNT(*) FROM articles"), 1);
  EXPECT_EQ(countRows(database, "SELECT COUNT(*) FROM exports WHERE package_id IS NOT NULL"), 1);
  // Still one row after two export calls for this highlight: the skipped one recorded nothing.
  EXPECT_EQ(countRows(database, "SELECT COUNT(*) FROM exports WHERE highlight_id IS NOT NULL"), 1);
  EXPECT_EQ(graph.knowledgeBase->get(article.id)->exportStatus, KnowledgeBaseExportStatus::exported);

  // Only the database and the vault beside it: no queue, no sanctuary, no user folders.
  for (const std::string& file : filesBelow(folder.path())) {
    // Matches by prefix, not by equality, so that the files SQLite keeps beside a database, such
    // as larkspan.sqlite-wal, pass too.
    const bool database = file.rfind("larkspan.sqlite", 0) == 0;
    const bool vault = file.rfind("exports/obsidian/", 0) == 0;
    EXPECT_TRUE(database || vault) << file;
  }
  // Two steps up from the note: first its topic folder, then the vault. The package therefore lies
  // exactly one folder deep.
  EXPECT_EQ(stdfs::path(packagePath).parent_path().parent_path(), folder / "exports" / "obsidian");
}

TEST(AppBootSimulationTest, TheImportRoadsAndAskAiAreThereAndStayOffTheNetwork) {
  TempDir folder;
  auto services = AppBootSimulation::boot((folder / "larkspan.sqlite").string(),
                                          std::make_shared<test::NoArticleExtractor>());
  const ServiceGraph& graph = services->graph();
  // Equal to a default-constructed state, so booting has started no import run.
  EXPECT_EQ(services->chromeImportRun(), ChromeImportRunState{});
  EXPECT_FALSE(services->hasActiveChromeImportBatch());
  EXPECT_FALSE(services->panelMutex().active().has_value());
  EXPECT_FALSE(services->aiStreaming().hasArticle());
  EXPECT_EQ(test::runTask(services->askAiRouteSnapshot()).decision.route, AskAiRequestRoute::unavailable);
  // Both schedulers answer false, so neither automatic import is set going in a simulated boot.
  EXPECT_FALSE(services->scheduleRssAutoImportIfNeeded());
  EXPECT_FALSE(services->scheduleWeChatAutoImportIfNeeded());
  ASSERT_NE(graph.weChatArticleImporter, nullptr);
  ASSERT_NE(graph.weChatDecryptedDbRefreshCoordinator, nullptr);

  // No browser to read and no network to fetch from: the link fails, logged once.
  EXPECT_ANY_THROW(test::runTask(services->importUrlResult("https://news.example.com/new", false)));
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, ImportAttemptResult::systemDiagnostic);  // a failure is stored as a diagnostic
  EXPECT_EQ(attempts[0].entryPoint, ImportEntryPoint::articleLink);
  // The failed link leaves its trace only among the attempts; no half-made article stays behind.
  EXPECT_TRUE(graph.articles->list().empty());
}

TEST(AppBootSimulationTest, TheWeChatSourcesAreInTheGraphAndReadNothingOfTheUsers) {
  TempDir folder;
  auto services = AppBootSimulation::boot((folder / "larkspan.sqlite").string(),
                                          std::make_shared<test::NoArticleExtractor>());
  const ServiceGraph& graph = services->graph();
  // The providers are called, not just checked for presence, so this covers what they return in a
  // simulated boot: empty lists and no detected paths.
  EXPECT_TRUE(graph.weChatInternalBrowserCandidatesProvider(20).empty());
  EXPECT_TRUE(graph.weChatDecryptedDbCandidatesProvider().empty());
  EXPECT_EQ(graph.weChatDecryptedDbRootAutodetector(), std::nullopt);
  EXPECT_EQ(graph.weChatNessamoRefreshScriptAutodetector(), std::nullopt);
  // Only checked for being set; calling it is not part of this test.
  EXPECT_TRUE(graph.weChatGroupActivityIndexScheduler);
  // WeChat windows are not listed (so the batch takes the plain path), but the parts are there.
  EXPECT_EQ(graph.weChatAXWindowEnumerator, nullptr);
  EXPECT_NE(graph.weChatWindowImportSource, nullptr);
  ASSERT_NE(graph.weChatDamagedArticleRebuilder, nullptr);

  // The provider reads the configuration when called: it gives the default here and the saved
  // value after saveWeChatDbConfig, through the same graph.
  EXPECT_EQ(graph.weChatDbConfigProvider(), WeChatDbConfig{});
  WeChatDbConfig config;
  config.enabled = true;
  config.groups = {{"123@chatroom", "读书会", true}};
  services->saveWeChatDbConfig(config);
  EXPECT_EQ(graph.weChatDbConfigProvider(), config);

  // Founder features are on: the WeChat-only import runs, over sources that hold nothing.
  const ImportResult result = test::runTask(services->importRecentWeChatInternalBrowser(20));
  // No new articles and no source failures together mean that the sources were read and found
  // empty, not that they broke.
  EXPECT_EQ(result.newArticleCount, 0);
  EXPECT_TRUE(result.sourceFailures.empty());
  EXPECT_TRUE(graph.articles->list().empty());
}

TEST(AppBootSimulationTest, TheDamagedArticleRebuildTriesTheNetworkOnlyThroughTheHermeticSession) {
  TempDir folder;
  auto services = AppBootSimulation::boot((folder / "larkspan.sqlite").string(),
                                          std::make_shared<test::NoArticleExtractor>());
  const ServiceGraph& graph = services->graph();
  // Damaged: a WeChat article whose stored title runs far past any real one.
  NewArticleFields fields;
  fields.title = std::string(70, 'T');
  fields.sourceUrl = "https://mp.weixin.qq.com/s?__biz=MzA1&mid=22&idx=1&sn=abcdef&chksm=99";
  fields.content = "正文";
  fields.contentHtml = "<p>正文</p>";
  const Article article = graph.articles->create(makeScoredCreateInput(fields, {}));

  // The rebuild runs on a thread of its own while get() blocks the test thread until the report is
  // there. An exception thrown by the rebuild would come out of get() and fail the test.
  const WeChatDamagedArticleRebuildReport report =
      std::async(std::launch::async, [&] { return graph.weChatDamagedArticleRebuilder->rebuild("test", {}); }).get();
  // The article is recognised as damaged, but its page can't be fetched, so it counts as one
  // failure and no repair.
  EXPECT_EQ(report.damagedArticles, 1);
  EXPECT_EQ(report.repairedArticles, 0);
  EXPECT_EQ(report.failures.size(), 1u);
  const auto* session = dynamic_cast<HermeticHttpClient*>(graph.claudeSession.get());
  ASSERT_NE(session, nullptr);
  // Shows that the rebuild did try to fetch, through this client. If the host was never asked for,
  // at() throws and the test fails that way.
  EXPECT_GE(session->requestCounts().at("mp.weixin.qq.com"), 1);
  // A failed repair leaves the stored title as it was.
  EXPECT_EQ(graph.articles->get(article.id)->title, article.title);
}

TEST(AppBootSimulationTest, UnopenableDatabaseIsTheOnlyError) {
  TempDir folder;
  // A folder under the database's name: SQLite can't open it as a file, so boot has to throw.
  stdfs::create_directories(folder / "taken.sqlite");
  EXPECT_ANY_THROW(AppBootSimulation::boot((folder / "taken.sqlite").string(),
                                           std::make_shared<test::NoArticleExtractor>()));
}

}  // namespace
}  // namespace ls
