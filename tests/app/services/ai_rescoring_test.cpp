/*
 * Covers the scoring of stored articles by an AI provider, from the time limit around one
 * operation to a run over a whole library. The runs put a fake HTTP client behind the service
 * graph and replace its request pacer with one on a simulated clock. Request counts then show
 * which articles were sent and when the run stopped, while the simulated time shows how the
 * requests were spread. The pacer and the API key must be in place before a run that is meant to
 * send anything.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/services/ai_rescoring.h"
#include "app/services/ai_settings.h"
#include "app/services/hermetic_http_client.h"
#include "app/services/service_graph_builder.h"
#include "core/ai/ai_request_pacer.h"
#include "core/json/json.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"

namespace ls {
namespace {

using test::TempDir;
using RescoringTimePoint = AiRequestPacer::Clock::time_point;

// A pace on a clock that moves only when a turn is waited for, so the runs below take no time.
struct RescoringTestTime {
  // Guards now and longestWait, which both pacer callbacks touch and concurrent scoring may reach
  // from several threads.
  std::mutex mutex;
  RescoringTimePoint now{};
  std::chrono::milliseconds longestWait{0};

  // The callbacks work on this object itself, so the test can read the time and the longest wait
  // after a run.
  std::shared_ptr<AiRequestPacer> pacer() {
    return std::make_shared<AiRequestPacer>(
        AiRequestPacer::Policy{}, AiRequestPacer::Timing{[this] {
                                                           std::lock_guard lock(mutex);
                                                           return now;
                                                         },
                                                         [this](RescoringTimePoint until, std::stop_token) {
                                                           std::lock_guard lock(mutex);
                                                           // Time only moves forward. From 0, a wait until 300
                                                           // ms sets both now and longestWait to 300 ms; a
                                                           // later wait until 200 ms changes neither.
                                                           if (until > now) {
                                                             longestWait = std::max(
                                                                 longestWait,
                                                                 std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     until - now));
                                                             now = until;
                                                           }
                                                         }});
  }
};

// A messages API that answers every relevance question with one status.
class RescoringTestProvider final : public HttpClient {
 public:
  // The status is fixed for the life of the provider, so a refusing one never recovers during a
  // run.
  explicit RescoringTestProvider(int status) : status_(status) {}
  HttpResponse send(const HttpRequest& request, std::stop_token) override {
    ++requests;
    HttpResponse response;
    response.statusCode = status_;
    response.url = request.url;
    // The score is JSON carried as text inside the reply's content block, so it has to be parsed a
    // second time. Every status but 200 shares the rate limit body, leaving the status code as the
    // only difference between 429 and 503.
    response.body =
        status_ == 200
            ? dumpCompact(Json{{"content", Json::array({{{"type", "text"}, {"text", R"({"score": 70, "reason": "有用"})"}}})}})
            : R"({"type":"error","error":{"type":"rate_limit_error","message":"Number of requests has exceeded your rate limit"}})";
    return response;
  }
  // Scoring has to go through send; a streamed request would fail and not be counted.
  HttpResponse stream(const HttpRequest&, const HttpStreamHandler&, std::stop_token) override {
    throw HttpError(HttpErrorKind::Other, "no streams here");
  }
  std::atomic<int> requests{0};

 private:
  int status_;
};

TEST(RelevanceWithTimeoutTest, ValueErrorTimeOutOrCancellationAfterTheOperationStopped) {
  EXPECT_EQ(relevanceWithTimeout<int>(10, [](std::stop_token) { return 7; }), 7);
  // An error thrown by the operation reaches the caller with its own type, not turned into a
  // time-out.
  EXPECT_THROW(relevanceWithTimeout<int>(10, [](std::stop_token) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  std::atomic<bool> stopped{false};
  // The operation ends only once it is asked to stop, and it sets the flag just before returning.
  // Finding the flag set after the throw shows that the call waited for the operation to finish,
  // and its late value 1 gives way to the time-out.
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
  // The case above left the flag true, so it is cleared to make the next check mean something.
  stopped = false;
  EXPECT_THROW(relevanceWithTimeout<int>(
                   3600,
                   [&](std::stop_token stop) {
                     // The operation itself triggers the caller's stop, so the cancellation is
                     // certain to arrive while it is running, with no timing involved.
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
  // The full-width and the ASCII colon both mark an AI reason, but the letters must be upper case.
  EXPECT_TRUE(hasAiRelevanceReason("AI：有用"));
  EXPECT_TRUE(hasAiRelevanceReason("AI: useful"));
  EXPECT_FALSE(hasAiRelevanceReason("ai: useful"));

  TempDir folder;
  auto session = std::make_shared<HermeticHttpClient>();
  auto dependencies = test::hermeticDependencies(folder);
  dependencies.claudeSession = session;
  ServiceGraph graph = buildInjectedServiceGraph(std::move(dependencies));
  // The first two reasons carry the AI mark, which leaves "ai:again", the keyword and the empty
  // one to be scored. Title and reason are the same text, so a changed reason can be spotted later
  // without a separate table.
  for (const char* reason : {"AI：done", "AI:done", "ai:again", "关键词", ""}) {
    ArticleStore::CreateInput input;
    input.title = reason;
    input.sourceUrl = "not a url";
    input.relevanceReason = reason;
    graph.articles->create(input);
  }
  // No API key has been saved yet, so the run ends without a single request.
  EXPECT_EQ(rescoreAllArticlesWithAIIfNeeded(graph), 0);
  EXPECT_EQ(session->totalRequests(), 0);

  RescoringTestTime time;
  graph.aiRequestPacer = time.pacer();
  ClaudeConfig config;
  config.apiKey = "sk-test";
  saveClaudeConfig(graph, config);
  // Every call fails at the blocked network: nothing is stored, three articles were tried.
  EXPECT_EQ(rescoreAllArticlesWithAIIfNeeded(graph), 0);
  // One request for each of the three unmarked articles: the two marked ones are skipped and a
  // failed call is not repeated.
  EXPECT_EQ(session->totalRequests(), 3);
  for (const Article& article : graph.articles->list()) EXPECT_EQ(article.relevanceReason, article.title);
}

// A large library is scored a few articles a second, not at once; a provider that keeps
// answering 429 gets a handful of requests, with pauses between them, and then none.
TEST(AiRescoringTest, TheLibraryIsScoredAtAPaceAndNoLongerOnceTheProviderKeepsRefusing) {
  // 200 is the run that completes; 429 and 503 must both make the pacer give up.
  for (const int status : {200, 429, 503}) {
    SCOPED_TRACE(status);
    TempDir folder;
    auto provider = std::make_shared<RescoringTestProvider>(status);
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.claudeSession = provider;
    ServiceGraph graph = buildInjectedServiceGraph(std::move(dependencies));
    RescoringTestTime time;
    // Set before the run so that its waits advance the simulated clock instead of sleeping.
    graph.aiRequestPacer = time.pacer();
    constexpr int kArticles = 40;
    for (int i = 0; i < kArticles; ++i) {
      ArticleStore::CreateInput input;
      input.title = "文章 " + std::to_string(i);
      input.content = "正文";
      input.sourceUrl = "https://example.com/" + std::to_string(i);
      graph.articles->create(input);
    }
    ClaudeConfig config;
    config.apiKey = "sk-test";
    saveClaudeConfig(graph, config);

    const int scored = rescoreAllArticlesWithAIIfNeeded(graph);
    const AiRequestPacer::Policy policy;
    if (status == 200) {
      EXPECT_EQ(scored, kArticles);
      EXPECT_EQ(provider->requests, kArticles);
      // Forty requests have 39 gaps between them and the first needs no wait, so at least 39
      // intervals must have passed.
      EXPECT_GE(time.now - RescoringTimePoint{}, (kArticles - 1) * policy.interval);
      for (const Article& article : graph.articles->list()) EXPECT_EQ(article.relevanceReason, "AI：有用");
    } else {
      EXPECT_EQ(scored, 0);
      EXPECT_GE(provider->requests, policy.refusalsToGiveUp);
      // Requests already under way when the limit is reached may still arrive, at most one fewer
      // than the concurrency. With a limit of 5 and a concurrency of 3, for example, 5 to 7
      // requests would pass, far below the 40 articles.
      EXPECT_LT(provider->requests, policy.refusalsToGiveUp + kAiRescoringConcurrency);
      // At least one wait was as long as the first pause, so the refusals slowed the run before it
      // gave up.
      EXPECT_GE(time.longestWait, policy.firstPause);
      EXPECT_TRUE(graph.aiRequestPacer->gaveUp());
    }
  }
}

}  // namespace
}  // namespace ls
