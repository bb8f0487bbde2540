#pragma once

// AI relevance scores: every call raced against a time limit, the start-up job over stored
// articles not yet scored by the AI (at most four calls at a time), and the job for a new
// article. All of them take their turns from the graph's AiRequestPacer, so a large library is
// scored a few articles a second, pausing while the provider refuses; the start-up job ends once
// it keeps refusing. A score from the AI is marked by its reason, which begins with "AI：" or
// "AI:". Failures and time-outs leave the keyword score and are not reported.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "core/knowledge/export_assistant.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {

class AiRequestPacer;
class ArticleStore;
class ClaudeClient;
struct Article;
struct ServiceGraph;

inline constexpr double kAiRelevanceTimeLimitSeconds = 10;
inline constexpr int kAiRescoringConcurrency = 4;

// The operation's value; ExportAssistantTimeout once the limit passes, CancellationError once
// `stop` is requested. Either way the operation is asked to stop and waited for, so nothing it
// holds outlives the call.
template <class T>
T relevanceWithTimeout(double seconds, std::function<T(std::stop_token)> operation, std::stop_token stop = {}) {
  std::stop_source operationStop;
  const std::stop_callback forwardStop(stop, [&operationStop] { operationStop.request_stop(); });
  std::mutex mutex;
  std::condition_variable_any finishedChanged;
  bool finished = false;
  std::promise<T> promise;
  std::future<T> result = promise.get_future();
  std::jthread worker([&, token = operationStop.get_token()] {
    try {
      promise.set_value(operation(token));
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
    std::lock_guard lock(mutex);
    finished = true;
    finishedChanged.notify_all();
  });
  const auto limit = std::chrono::duration<double>(seconds > 0 ? seconds : 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
  bool done = false;
  {
    std::unique_lock lock(mutex);
    done = finishedChanged.wait_until(lock, operationStop.get_token(), deadline, [&] { return finished; });
  }
  if (!done) operationStop.request_stop();
  worker.join();
  // The caller's stop wins over a value that came at the same moment.
  if (stop.stop_requested()) throw CancellationError();
  if (done) return result.get();
  throw ExportAssistantTimeout(seconds);
}

bool hasAiRelevanceReason(std::string_view reason);

// 1 when the AI scored the article (the write may still have failed), else 0. Waits for its turn
// first; sends nothing once the pacer gave up. A stop request ends the call at once, as a failure.
int rescoreOneArticleWithAI(const ArticleStore& articles, const Article& article, const ClaudeClient& client,
                            AiRequestPacer& pacer, double limitSeconds = kAiRelevanceTimeLimitSeconds,
                            std::stop_token stop = {});
// Blocking; the number of articles the AI scored. Nothing is sent without a configured provider.
// A stop request ends the calls under way and starts no more.
int rescoreAllArticlesWithAIIfNeeded(const ServiceGraph& graph, std::stop_token stop = {},
                                     double limitSeconds = kAiRelevanceTimeLimitSeconds);
// Starts the call for a new article among the graph's background jobs when a provider is
// configured; nothing waits for it, and it ends when the jobs are stopped.
void scheduleAIRelevanceRescore(const ServiceGraph& graph, std::int64_t articleId, const std::string& title,
                                const std::string& content, const std::string& sourceUrl);

}  // namespace ls
