// Drafting a link from an open tab or the network, and re-importing a stored article.
#include <gtest/gtest.h>

#include "app/services/article_reimport.h"
#include "app/services/service_graph_builder.h"
#include "core/importing/import_attempt_store.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "tests/app/services/import_test_fakes.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

const std::string kLongPage =
    "<article><h1>重新导入的标题</h1><p>" + std::string(40, 'x') + " 这是一段足够长的正文内容，用来通过质量检查。" +
    "这是一段足够长的正文内容，用来通过质量检查。这是一段足够长的正文内容，用来通过质量检查。" +
    "这是一段足够长的正文内容，用来通过质量检查。这是一段足够长的正文内容，用来通过质量检查。</p></article>";

class ArticleReimportTest : public ::testing::Test {
 protected:
  ArticleReimportTest() {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.chromeCapture = tabs;
    dependencies.htmlFetcher = fetcher;
    dependencies.renderedContentScript = "/* in-tab */";
    graph = buildInjectedServiceGraph(std::move(dependencies));
  }

  Article store(const std::string& url, const std::string& content = "旧的正文") {
    ArticleStore::CreateInput input;
    input.title = "旧标题";
    input.sourceUrl = url;
    input.content = content;
    input.contentHtml = "<p>" + content + "</p>";
    input.sourceUrlDedup = normalizeImportUrlForDedup(url);
    return graph.articles->create(input);
  }

  test::TempDir folder;
  std::shared_ptr<test::ScriptedTabs> tabs = std::make_shared<test::ScriptedTabs>();
  std::shared_ptr<test::ScriptedFetcher> fetcher = std::make_shared<test::ScriptedFetcher>();
  ServiceGraph graph;
};

TEST_F(ArticleReimportTest, TheFirstOpenTabWithTheSameKeyIsRead) {
  tabs->windows = {{{"其他", "https://other.example/", "<p>other</p>"}},
                   {{"第一个", "https://blog.example/post?utm_source=feed#top", kLongPage},
                    {"第二个", "https://blog.example/post", "<p>second</p>"}}};
  const ImportDraft draft = makeImportDraftForUrl(graph, "  https://blog.example/post \n");
  EXPECT_EQ(tabs->reads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{11, 1}}));
  EXPECT_TRUE(draft.openTab.matched);
  EXPECT_EQ(draft.openTab.browserAppName, "Chromium");
  EXPECT_EQ(draft.openTab.title, "第一个");
  EXPECT_EQ(draft.openTab.tabIndex, 1);
  EXPECT_EQ(draft.capturePath, CapturePath::readabilityFallback);
  EXPECT_FALSE(draft.usedFallback);
  EXPECT_EQ(draft.article.title, "第一个");
  EXPECT_EQ(draft.article.sourceUrl, "https://blog.example/post");
  EXPECT_EQ(fetcher->fetches.load(), 0);
}

TEST_F(ArticleReimportTest, CapturedTextIsNeverPercentDecodedASecondTime) {
  tabs->windows = {{{"百分号", "https://blog.example/p", "<p>折扣 50%41 和 100%</p>"}}};
  const ImportDraft draft = makeImportDraftForUrl(graph, "https://blog.example/p");
  EXPECT_NE(draft.article.content.find("50%41 和 100%"), std::string::npos);
}

TEST_F(ArticleReimportTest, WithoutATabAPageIsFetchedOnlyWhereItsRouteAllows) {
  fetcher->pages["https://blog.example/new"] = kLongPage;
  const ImportDraft fetched = makeImportDraftForUrl(graph, "https://blog.example/new");
  EXPECT_EQ(fetched.capturePath, CapturePath::fallbackUrlFetch);
  EXPECT_TRUE(fetched.usedFallback);
  EXPECT_FALSE(fetched.openTab.matched);
  EXPECT_EQ(fetched.article.title, "重新导入的标题");

  try {
    makeImportDraftForUrl(graph, "https://x.com/someone/status/1");
    FAIL() << "a site route without an open tab must not be fetched";
  } catch (const RadovIruzi& error) {
    EXPECT_EQ(error.kind(), RadovIruzi::Kind::conflict);
    EXPECT_EQ(error.details(), std::vector<std::string>{"该来源需要先在当前浏览器中打开对应标签页才能导入"});
  }
  EXPECT_EQ(fetcher->fetches.load(), 1);
}

TEST_F(ArticleReimportTest, ReimportReplacesWeakContentAndLogsTheTry) {
  const Article weak = store("https://blog.example/post", "短");
  fetcher->pages["https://blog.example/post"] = kLongPage;
  const SingleImportResult result = reimportArticleResult(graph, weak.id);
  EXPECT_FALSE(result.deduplicated);
  EXPECT_FALSE(result.retainedOriginal);
  EXPECT_EQ(result.article.id, weak.id);
  EXPECT_EQ(result.article.title, "重新导入的标题");
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].entryPoint, ImportEntryPoint::articleLink);
  EXPECT_EQ(attempts[0].capturePath, CapturePath::fallbackUrlFetch);
}

TEST_F(ArticleReimportTest, ARefusedUpgradeKeepsTheStoredArticle) {
  const std::string body(600, 'a');
  const Article good = store("https://blog.example/good", "完整的正文 " + body);
  fetcher->pages["https://blog.example/good"] = "<p>短</p>";
  const SingleImportResult result = reimportArticleResult(graph, good.id);
  EXPECT_TRUE(result.retainedOriginal);
  EXPECT_FALSE(result.deduplicated);
  EXPECT_EQ(result.article.content, good.content);
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, ImportAttemptResult::systemDiagnostic);  // a failure is stored as a diagnostic
  EXPECT_FALSE(attempts[0].failureReason.empty());
}

TEST_F(ArticleReimportTest, MissingArticlesSourcesAndPagesAreErrors) {
  EXPECT_THROW(reimportArticleResult(graph, 999), RadovIruzi);
  const Article noSource = store("");
  EXPECT_THROW(reimportArticleResult(graph, noSource.id), RadovIruzi);
  EXPECT_TRUE(graph.importAttempts->all().empty());  // refused before anything is fetched or logged

  const Article gone = store("https://blog.example/gone");
  EXPECT_ANY_THROW(reimportArticleResult(graph, gone.id));
  const auto attempts = graph.importAttempts->all();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(attempts[0].result, ImportAttemptResult::systemDiagnostic);  // a failure is stored as a diagnostic
  EXPECT_EQ(attempts[0].capturePath, CapturePath::unknown);
  EXPECT_NE(attempts[0].failureReason.find("404"), std::string::npos);
}

}  // namespace
}  // namespace ls
