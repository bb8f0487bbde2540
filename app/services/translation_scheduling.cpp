/*
 * Filters a new article by detected language and provider settings, records an empty translation,
 * then leaves the AI call to a background job that overwrites it. Database and provider failures
 * are swallowed, so the caller is not told of them.
 */
#include "app/services/translation_scheduling.h"

#include <exception>
#include <memory>

#include "app/services/ai_rescoring.h"
#include "app/services/ai_settings.h"
#include "app/services/background_jobs.h"
#include "app/services/language_detection.h"
#include "app/services/service_graph.h"
#include "core/ai/claude_client.h"
#include "core/storage/article_store.h"

namespace ls {

void scheduleTranslationIfNeeded(const ServiceGraph& graph, std::int64_t articleId, const std::string& title,
                                 const std::string& content, double limitSeconds) {
  if (detectLanguage(content) != "en") return;
  const ClaudeConfig config = loadClaudeConfig(graph);
  if (!config.isConfigured() && !config.hasSecondary()) return;
  try {
    // Written before the job starts, so that this empty value cannot overwrite a finished
    // translation. If it fails, the translation is still tried.
    graph.articles->updateTranslation(articleId, "", "", "en");
  } catch (const std::exception&) {
  }
  auto client = std::make_shared<const ClaudeClient>(config, graph.claudeSession);
  // Title and content are captured by value, since the caller's strings may be gone when the job
  // runs.
  graph.backgroundJobs->start(
      [articles = graph.articles, client, articleId, title, content, limitSeconds](std::stop_token stop) {
        try {
          const TranslationResult result = relevanceWithTimeout<TranslationResult>(
              limitSeconds, [&](std::stop_token call) { return client->translate(title, content, call); }, stop);
          // Reached only with a result; an exception from the call leaves the empty translation in
          // place.
          articles->updateTranslation(articleId, result.translatedTitle, result.translatedContent, "en");
        } catch (const std::exception&) {
        }
      });
}

}  // namespace ls
