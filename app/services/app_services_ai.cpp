/*
 * Loads and saves the Claude settings and builds the AI proxy client as pool jobs, while the
 * calling coroutine awaits them. Each job holds its own shared copy of the graph, which therefore
 * lives until the job is done.
 */
#include "app/services/ai_settings.h"
#include "app/services/app_services.h"
#include "app/services/pool_task.h"
#include "core/ai/ai_proxy_client.h"

namespace ls {

QCoro::Task<ClaudeConfig> AppServices::claudeConfig() {
  auto pending = runOnPool([graph = graph_] { return loadClaudeConfig(*graph); });
  co_return co_await std::move(pending);
}

QCoro::Task<void> AppServices::saveClaudeConfig(ClaudeConfig config) {
  auto pending = runOnPool([graph = graph_, config = std::move(config)] { ls::saveClaudeConfig(*graph, config); });
  co_await std::move(pending);
}

QCoro::Task<std::shared_ptr<AiProxyClient>> AppServices::aiProxyClient() {
  auto pending = runOnPool(
      [graph = graph_] { return std::shared_ptr<AiProxyClient>(makeAiProxyClient(*graph)); });
  co_return co_await std::move(pending);
}

}  // namespace ls
