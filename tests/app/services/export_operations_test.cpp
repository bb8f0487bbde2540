#include <gtest/gtest.h>

#include <filesystem>

#include "app/services/export_operations.h"
#include "app/services/service_graph_builder.h"
#include "core/knowledge/export_template_store.h"
#include "core/knowledge/knowledge_base_store.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;

// Topics and titles come from the AI or the page; neither may steer a file out of the vault.
TEST(ExportOperationsTest, SuggestedTopicAndTitleNeverLeaveTheVault) {
  TempDir folder;
  ServiceGraph graph = buildInjectedServiceGraph(test::hermeticDependencies(folder));
  ArticleStore::CreateInput input;
  input.title = "t";
  const Article article = graph.articles->create(input);
  const std::filesystem::path root = std::filesystem::weakly_canonical(graph.exportRoot());
  for (const auto& [topic, title] : std::vector<std::pair<std::string, std::string>>{
           {"../../escape", "../../../etc/x"}, {"/abs/topic", "a/b\\c:d"}, {"..", ".."}}) {
    ObsidianExportPackage package;
    package.packageId = "P-" + topic;
    package.articleId = article.id;
    package.title = title;
    package.topic = topic;
    package.createdAt = graph.clock->now();
    const std::filesystem::path written =
        std::filesystem::weakly_canonical(exportPackage(graph, package, graph.exportTemplates->defaultTemplate()));
    const auto relative = written.lexically_relative(root);
    EXPECT_FALSE(relative.empty()) << written;
    EXPECT_NE(*relative.begin(), "..") << written;
  }
}

// A note exported before a vault was chosen lies in the default folder: moved, it goes to the
// same topic folder and name in the vault, the knowledge base finds it there, and a note of that
// name already in the vault is never replaced.
TEST(ExportOperationsTest, ANoteExportedBeforeTheVaultWasChosenMovesIntoIt) {
  TempDir folder;
  ServiceGraph graph = buildInjectedServiceGraph(test::hermeticDependencies(folder));
  ArticleStore::CreateInput input;
  input.title = "潮汐";
  const Article article = graph.articles->create(input);
  ObsidianExportPackage package;
  package.packageId = "P-1";
  package.articleId = article.id;
  package.title = "潮汐的道理";
  package.topic = "AI";
  package.createdAt = graph.clock->now();
  const std::string before = exportPackage(graph, package, graph.exportTemplates->defaultTemplate());
  EXPECT_EQ(moveExportIntoVault(graph, article.id, before), before) << "already where exports go";

  const std::filesystem::path vault = folder / "vault";
  std::filesystem::create_directories(vault);
  setObsidianExportDir(graph, vault.string());
  const std::string moved = moveExportIntoVault(graph, article.id, before);
  EXPECT_EQ(moved, (vault / "AI" / "潮汐的道理.md").string());
  EXPECT_FALSE(std::filesystem::exists(before));
  EXPECT_TRUE(std::filesystem::exists(moved));
  EXPECT_EQ(graph.knowledgeBase->latestExportPath("P-1"), moved);
  EXPECT_EQ(graph.knowledgeBase->latestArticleExportPath(article.id), moved);

  // Exported again to the default folder meanwhile, with a note of that name now in the vault.
  setObsidianExportDir(graph, "");
  package.createdAt = graph.clock->now();  // a later export is a later package
  const std::string again = exportPackage(graph, package, graph.exportTemplates->defaultTemplate());
  setObsidianExportDir(graph, vault.string());
  EXPECT_THROW(moveExportIntoVault(graph, article.id, again), std::runtime_error);
  EXPECT_TRUE(std::filesystem::exists(again)) << "nothing lost";
  EXPECT_TRUE(std::filesystem::exists(moved));

  // All at once, as the settings offer it: a second article's note moves, the taken name stays.
  ArticleStore::CreateInput second;
  second.title = "渡口";
  const Article other = graph.articles->create(second);
  ObsidianExportPackage otherPackage = package;
  otherPackage.packageId = "P-2";
  otherPackage.articleId = other.id;
  otherPackage.title = "渡口的船";
  setObsidianExportDir(graph, "");
  const std::string otherBefore = exportPackage(graph, otherPackage, graph.exportTemplates->defaultTemplate());
  setObsidianExportDir(graph, vault.string());
  const auto outside = exportsOutsideVault(graph);
  ASSERT_EQ(outside.size(), 2u);
  const VaultMoveResult result = moveExportsIntoVault(graph);
  ASSERT_EQ(result.moved.size(), 1u);
  EXPECT_EQ(result.moved.front(), std::pair(other.id, (vault / "AI" / "渡口的船.md").string()));
  EXPECT_EQ(result.kept, 1);
  EXPECT_TRUE(std::filesystem::exists(vault / "AI" / "渡口的船.md"));
  EXPECT_FALSE(std::filesystem::exists(otherBefore));
  ASSERT_EQ(exportsOutsideVault(graph).size(), 1u);
  EXPECT_EQ(exportsOutsideVault(graph).front().second, again);
}

}  // namespace
}  // namespace ls
