/*
 * Has the AI score articles for relevance, for one article, for the stored ones without an AI
 * score, or as a background job for a new one. All three ways meet in scoreAndStore, which waits
 * for the pacer, makes the call under a time limit, tells the pacer how it went and stores the
 * score. The pacer is the state they share: refusals seen by one worker hold back the others and
 * can end the library run.
 */
#include "app/services/ai_rescoring.h"

#include <atomic>
#include <memory>
#include <vector>

#include "app/services/ai_settings.h"
#include "app/services/background_jobs.h"
#include "app/services/maintenance_jobs.h"
#include "app/services/service_graph.h"
#include "core/ai/ai_proxy_error.h"
#include "core/ai/ai_request_pacer.h"
#include "core/ai/claude_client.h"
#include "core/log/log.h"
#include "core/net/http_client.h"
#include "core/storage/article_store.h"
#include "core/text/text.h"

namespace ls {

namespace {

// A secondary provider alone is enough.
bool hasProvider(const ClaudeConfig& config) { return config.isConfigured() || config.hasSecondary(); }

// A refusal is the provider's (overloaded, rate-limited, key refused, unreachable, no answer in
// time) and pauses every later request; a request it found malformed or an answer that does not
// read is this article's alone.
AiRequestPacer::Outcome outcomeOf(const std::exception_ptr& error) {
  // Rethrown to sort the error by its type. A status of 429 or 503 is a refusal, one of 400 is a
  // failure of this request.
  try {
    std::rethrow_exception(error);
  } catch (const ClaudeError& claude) {
    const int status = claude.status();
    const bool refused =
        status == 0 || status == 401 || status == 403 || status == 408 || status == 429 || status >= 500;
    return refused ? AiRequestPacer::Outcome::refused : AiRequestPacer::Outcome::failed;
  } catch (const HttpError& http) {
    // A cancelled request says nothing about the provider, so it must not count as a refusal.
    return http.kind() == HttpErrorKind::Cancelled ? AiRequestPacer::Outcome::failed : AiRequestPacer::Outcome::refused;
  } catch (const ExportAssistantTimeout&) {
    return AiRequestPacer::Outcome::refused;
  } catch (...) {
    return AiRequestPacer::Outcome::failed;
  }
}

// `untilGivenUp`: a run over the library sends nothing more once the provider keeps refusing.
bool scoreAndStore(const ArticleStore& articles, std::int64_t id, const std::string& title, const std::string& content,
                   const std::string& sourceUrl, const ClaudeClient& client, AiRequestPacer& pacer,
                   bool untilGivenUp, double limitSeconds, std::stop_token stop) {
  const std::string excerpt = scoringBodyExcerpt(content);
  const std::string domain = scoringSourceDomain(sourceUrl);
  // The give-up state is asked after the wait, because other workers may have recorded refusals
  // meanwhile. A new article's job passes false and is still tried.
  if (!pacer.awaitTurn(stop) || (untilGivenUp && pacer.gaveUp())) return false;
  InvestmentRelevanceScore score;
  try {
    score = relevanceWithTimeout<InvestmentRelevanceScore>(
        limitSeconds, [&](std::stop_token call) { return client.scoreRelevance(title, excerpt, domain, call); }, stop);
  } catch (const CancellationError&) {
    // Our own stop is no outcome of the provider, so the pacer is not told.
    return false;
  } catch (const std::exception&) {
    pacer.record(outcomeOf(std::current_exception()));
    return false;
  }
  // Recorded before the write, so that a storage error does not count against the provider.
  pacer.record(AiRequestPacer::Outcome::answered);
  try {
    articles.updateRelevance(id, score.score, score.reason);
  } catch (const std::exception&) {
  }
  return true;
}

}  // namespace

// Accepts the full-width and the ASCII colon. Any other reason, an empty one included, leaves the
// article a candidate for the library run.
bool hasAiRelevanceReason(std::string_view reason) {
  return text::startsWith(reason, "AI：") || text::startsWith(reason, "AI:");
}

int rescoreOneArticleWithAI(const ArticleStore& articles, const Article& article, const ClaudeClient& client,
                            AiRequestPacer& pacer, double limitSeconds, std::stop_token stop) {
  return scoreAndStore(articles, article.id, article.title, article.content, article.sourceUrl, client, pacer, true,
                       limitSeconds, stop)
             ? 1
             : 0;
}

// Collects the ids first, then lets a few threads work through them and waits for all of them. A
// list that cannot be read ends the run with 0.
int rescoreAllArticlesWithAIIfNeeded(const ServiceGraph& graph, std::stop_token stop, double limitSeconds) {
  const ClaudeConfig config = loadClaudeConfig(graph);
  if (!hasProvider(config)) return 0;
  // The summaries tell which articles to score; each is read whole only when its turn comes.
  std::vector<std::int64_t> candidates;
  try {
    for (const Article& article : graph.articles->listSummaries())
      if (!hasAiRelevanceReason(article.relevanceReason)) candidates.push_back(article.id);
  } catch (const std::exception&) {
    return 0;
  }
  if (candidates.empty()) return 0;
  const ClaudeClient client(config, graph.claudeSession);
  AiRequestPacer& pacer = *graph.aiRequestPacer;
  std::atomic<std::size_t> next{0};
  std::atomic<int> scored{0};
  // Each worker takes the next candidate in list order as soon as its call ends and the pace
  // allows another.
  auto work = [&] {
    for (;;) {
      if (stop.stop_requested() || pacer.gaveUp()) return;
      // The atomic step gives each index to one worker. Workers overshoot the end by one each,
      // which the check below turns into their exit.
      const std::size_t index = next.fetch_add(1);
      if (index >= candidates.size()) return;
      std::optional<Article> article;
      try {
        article = graph.articles->get(candidates[index]);
      } catch (const std::exception&) {
      }
      // An article deleted since the listing, or one that cannot be read, is skipped and not
      // counted.
      if (article) scored += rescoreOneArticleWithAI(*graph.articles, *article, client, pacer, limitSeconds, stop);
    }
  };
  // No more threads than articles: 2 candidates get 2 workers, 100 get 4.
  const std::size_t workers = std::min<std::size_t>(kAiRescoringConcurrency, candidates.size());
  std::vector<std::jthread> pool;
  for (std::size_t i = 0; i < workers; ++i) pool.emplace_back(work);
  // Destroying the jthreads joins them, which must happen before the locals that `work` refers to
  // go away and before the count is final. The stop this requests goes unseen, since `work` takes
  // no token; workers end through the caller's `stop`, the pacer or the end of the list.
  pool.clear();
  if (pacer.gaveUp()) {
    logger("ai-rescoring")
        .notice("the provider kept refusing: AI scoring stops for this run after " + std::to_string(scored.load()) +
                " of " + std::to_string(candidates.size()) + " articles");
  }
  return scored;
}

void scheduleAIRelevanceRescore(const ServiceGraph& graph, std::int64_t articleId, const std::string& title,
                                const std::string& content, const std::string& sourceUrl) {
  const ClaudeConfig config = loadClaudeConfig(graph);
  if (!hasProvider(config)) return;
  // Shared because the job goes on after this function has returned; for the same reason the
  // lambda copies the strings and does not capture the graph.
  auto client = std::make_shared<const ClaudeClient>(config, graph.claudeSession);
  graph.backgroundJobs->start([articles = graph.articles, pacer = graph.aiRequestPacer, client, articleId, title,
                               content, sourceUrl](std::stop_token stop) {
    scoreAndStore(*articles, articleId, title, content, sourceUrl, *client, *pacer, false,
                  kAiRelevanceTimeLimitSeconds, stop);
  });
}

}  // namespace ls
