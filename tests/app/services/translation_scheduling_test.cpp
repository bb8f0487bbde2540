#include <gtest/gtest.h>

#include "app/services/ai_settings.h"
#include "app/services/hermetic_http_client.h"
#include "app/services/service_graph_builder.h"
#include "app/services/translation_scheduling.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::TempDir;

TEST(TranslationSchedulingTest, OnlyEnglishWithAProviderIsMarkedAndSent) {
  TempDir folder;
  auto session = std::make_shared<HermeticHttpClient>();
  auto dependencies = test::hermeticDependencies(folder);
  dependencies.claudeSession = session;
  ServiceGraph graph = buildInjectedServiceGraph(std::move(dependencies));
  auto add = [&](const std::string& content) {
    ArticleStore::CreateInput input;
    input.title = "t";
    input.content = content;
    return graph.articles->create(input);
  };
  const std::string english = "The central bank cut rates and the market is pricing in two more cuts.";
  const Article first = add(english);
  scheduleTranslationIfNeeded(graph, first.id, first.title, first.content);
  EXPECT_EQ(graph.articles->get(first.id)->sourceLanguage, "");
  EXPECT_EQ(session->totalRequests(), 0);

  ClaudeConfig config;
  config.apiKey = "sk-test";
  saveClaudeConfig(graph, config);
  const Article chinese = add("央行宣布降息，市场预计年内还会再降两次。");
  scheduleTranslationIfNeeded(graph, chinese.id, chinese.title, chinese.content);
  EXPECT_EQ(graph.articles->get(chinese.id)->sourceLanguage, "");

  const Article second = add(english);
  scheduleTranslationIfNeeded(graph, second.id, second.title, second.content);
  EXPECT_EQ(graph.articles->get(second.id)->sourceLanguage, "en");
  EXPECT_EQ(graph.articles->get(second.id)->translatedContent, "");
  // The blocked call fails at once; the pending mark stays.
  test::processEventsUntil([&] { return session->totalRequests() >= 1; });
  EXPECT_EQ(session->totalRequests(), 1);
  EXPECT_EQ(graph.articles->get(second.id)->sourceLanguage, "en");
}

}  // namespace
}  // namespace ls
