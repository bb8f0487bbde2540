#include <gtest/gtest.h>

#include <filesystem>

#include "app/services/export_operations.h"
#include "app/services/service_graph_builder.h"
#include "core/knowledge/export_template_store.h"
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

}  // namespace
}  // namespace ls
