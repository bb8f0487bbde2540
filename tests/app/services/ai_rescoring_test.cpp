#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/services/ai_rescoring.h"
#include "app/services/ai_settings.h"
#include "app/services/hermetic_http_client.h"
#include "app/services/service_graph_builder.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;

TEST(RelevanceWithTimeoutTest, ValueErrorTimeOutOrCancellationAfterTheOperationStopped) {
  EXPECT_EQ(relevanceWithTimeout<int>(10, [](std::stop_token) { return 7; }), 7);
  EXPECT_THROW(relevanceWithTimeout<int>(10, [](std::stop_token) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  std::atomic<bool> stopped{false};
  EXPECT_THROW(relevanceWithTimeout<int>(0.01,
                                         [&](std::stop_token stop) {
                                           while (!stop.stop_requested()) std::this_thread::yield();
                                           stopped = true;
                                           return 1;
                                         }),
               ExportAssistantTimeout);
  EXPECT_TRUE(stopped);

  // The caller's stop ends the race at once, long before the limit, with the operation stopped.
  std::stop_source caller;
  stopped = false;
  EXPECT_THROW(relevanceWithTimeout<int>(
                   3600,
                   [&](std::stop_token stop) {
                     caller.request_stop();
                     while (!stop.stop_requested()) std::this_thread::yield();
                     stopped = true;
                     return 1;
                   },
                   caller.get_token()),
               CancellationError);
  EXPECT_TRUE(stopped);
}

TEST(AiRescoringTest, OnlyArticlesWithoutAnAiReasonAreSentAndNothingWithoutAProvider) {
  EXPECT_TRUE(hasAiRelevanceReason("AI：有用"));
  EXPECT_TRUE(hasAiRelevanceReason("AI: useful"));
  EXPECT_FALSE(hasAiRelevanceReason("ai: useful"));

  TempDir folder;
  auto session = std::make_shared<HermeticHttpClient>();
  auto dependencies = test::hermeticDependencies(folder);
  dependencies.claudeSession = session;
  ServiceGraph graph = buildInjectedServiceGraph(std::move(dependencies));
  for (const char* reason : {"AI：done", "AI:done", "ai:again", "关键词", ""}) {
    ArticleStore::CreateInput input;
    input.title = reason;
    input.sourceUrl = "not a url";
    input.relevanceReason = reason;
    graph.articles->create(input);
  }
  EXPECT_EQ(rescoreAllArticlesWithAIIfNeeded(graph), 0);
  EXPECT_EQ(session->totalRequests(), 0);

  ClaudeConfig config;
  config.apiKey = "sk-test";
  saveClaudeConfig(graph, config);
  // Every call fails at the blocked network: nothing is stored, three articles were tried.
  EXPECT_EQ(rescoreAllArticlesWithAIIfNeeded(graph), 0);
  EXPECT_EQ(session->totalRequests(), 3);
  for (const Article& article : graph.articles->list()) EXPECT_EQ(article.relevanceReason, article.title);
}

}  // namespace
}  // namespace ls
