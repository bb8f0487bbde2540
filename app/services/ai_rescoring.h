#pragma once

// AI relevance scores: every call raced against a time limit, the start-up job over stored
// articles not yet scored by the AI (at most four calls at a time), and the job for a new
// article. A score from the AI is marked by its reason, which begins with "AI：" or "AI:".
// Failures and time-outs leave the keyword score and are not reported.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/knowledge/export_assistant.h"

namespace ls {

class ArticleStore;
class ClaudeClient;
struct Article;
struct ServiceGraph;

inline constexpr double kAiRelevanceTimeLimitSeconds = 10;
inline constexpr int kAiRescoringConcurrency = 4;

// The operation's value, or ExportAssistantTimeout once the limit passes; the operation is then
// asked to stop and waited for, so nothing it holds outlives the call.
template <class T>
T relevanceWithTimeout(double seconds, std::function<T(std::stop_token)> operation) {
  std::stop_source stop;
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  std::thread worker([&operation, token = stop.get_token(), promise = std::move(promise)]() mutable {
    try {
      promise.set_value(operation(token));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  });
  const auto limit = std::chrono::duration<double>(seconds > 0 ? seconds : 0);
  const bool finished = result.wait_for(limit) == std::future_status::ready;
  if (!finished) stop.request_stop();
  worker.join();
  if (!finished) throw ExportAssistantTimeout(seconds);
  return result.get();
}

bool hasAiRelevanceReason(std::string_view reason);

// 1 when the AI scored the article (the write may still have failed), else 0.
int rescoreOneArticleWithAI(const ArticleStore& articles, const Article& article, const ClaudeClient& client,
                            double limitSeconds = kAiRelevanceTimeLimitSeconds);
// Blocking; the number of articles the AI scored. Nothing is sent without a configured provider.
int rescoreAllArticlesWithAIIfNeeded(const ServiceGraph& graph, std::stop_token stop = {},
                                     double limitSeconds = kAiRelevanceTimeLimitSeconds);
// Starts a detached background call for a new article when a provider is configured.
void scheduleAIRelevanceRescore(const ServiceGraph& graph, std::int64_t articleId, const std::string& title,
                                const std::string& content, const std::string& sourceUrl);

}  // namespace ls
