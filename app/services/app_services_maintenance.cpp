#include <chrono>
#include <exception>
#include <memory>

#include "app/services/ai_rescoring.h"
#include "app/services/app_services.h"
#include "app/services/background_jobs.h"
#include "app/services/maintenance_jobs.h"
#include "app/services/network_pool.h"
#include "core/knowledge/obsidian_vault.h"
#include "core/knowledge/vault_topic_catalog.h"
#include "core/storage/article_store.h"
#include "import/runs/auto_import_loop.h"
#include "import/watchdog/worker_threads.h"
#include "import/wechat/wechat_decrypted_db_refresh.h"

namespace ls {

std::set<std::string> AppServices::scoringVaultTopics() {
  if (!scoringVaultCatalogStorage_) {
    const ServiceGraph* graph = graph_.get();
    // The export root is read from the settings at each look at the vault.
    scoringVaultCatalogStorage_ =
        std::make_shared<VaultTopicCatalog>([settings = graph->settings, locations = graph->vaultLocations] {
          return ObsidianVault::resolveExportRoot(settings.get(), locations);
        },
                                            graph->clock);
  }
  return scoringVaultCatalogStorage_->allowedTopics();
}

void AppServices::scheduleMaintenanceJobs() {
  const std::shared_ptr<ArticleStore> articles = graph_->articles;
  // The catalogue is filled here on the interface thread; the scoring runs on the jobs' threads.
  const std::set<std::string> topics = scoringVaultTopics();
  // One job after another: started together, each took its turn at the write lock before an
  // interface write could, which then waited a few hundred ms.
  graph_->backgroundJobs->start([articles, topics](std::stop_token stop) {
    const auto run = [&stop](auto job) {
      if (stop.stop_requested()) return;
      try {
        job();
      } catch (const std::exception&) {
        // One job's failure leaves the others to run.
      }
    };
    run([&] { rescoreAllArticlesRelevance(*articles, false, 50, stop); });
    run([&] { backfillPageCountInBatches(*articles, 50, stop); });
    run([&] { backfillSourceUrlDedup(*articles, 50, stop); });
    run([&] { backfillScoreComponents(*articles, topics, false, 50, stop); });
  });
  // Mostly waiting for the provider, with a write now and then. The graph outlives its jobs.
  graph_->backgroundJobs->start(
      [graph = graph_.get()](std::stop_token stop) { rescoreAllArticlesWithAIIfNeeded(*graph, stop); });
}

void AppServices::stopAutomaticWork() {
  // Before anything waits: a worker may be waiting for this thread, which serves no more.
  graph_->quitting.request_stop();
  // A browser batch stops at its next check; its workers, a loop's pass and a refresh of the
  // WeChat databases stop at theirs, and none of them runs on while the program tears down what
  // they use.
  if (chromeBatchCurrent_) chromeBatchCurrent_->store(false);
  chromeBatchStop_.request_stop();
  for (const auto* loop : {&autoImportTask_, &rssImportTask_})
    if (*loop) (*loop)->stop();
  graph_->importThreads->requestStop();
  if (graph_->weChatDecryptedDbRefreshCoordinator) graph_->weChatDecryptedDbRefreshCoordinator->stop();
  graph_->importThreads->stop();
  for (const auto* loop : {&autoImportTask_, &rssImportTask_})
    if (*loop) (*loop)->stopAndJoin();
  // The downloads for the window (pictures, icons, imports, suggestions).
  NetworkPool::shared().stop();
  graph_->backgroundJobs->stop();
}

}  // namespace ls
