#include <exception>
#include <memory>

#include <QThread>
#include <QThreadPool>

#include "app/services/ai_rescoring.h"
#include "app/services/app_services.h"
#include "app/services/maintenance_jobs.h"
#include "core/knowledge/obsidian_vault.h"
#include "core/knowledge/vault_topic_catalog.h"
#include "core/storage/article_store.h"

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
  QThreadPool* pool = QThreadPool::globalInstance();
  auto background = [pool](auto job) {
    // Fire and forget at low priority; the store is kept alive by the job.
    pool->start(std::move(job), QThread::LowPriority);
  };
  // The catalogue is filled here on the interface thread; the scoring runs on the pool.
  const std::set<std::string> topics = scoringVaultTopics();
  // One job after another: started together, each took its turn at the write lock before an
  // interface write could, which then waited a few hundred ms.
  background([articles, topics] {
    const auto run = [](auto job) {
      try {
        job();
      } catch (const std::exception&) {
        // One job's failure leaves the others to run.
      }
    };
    run([&] { rescoreAllArticlesRelevance(*articles, false); });
    run([&] { backfillPageCountInBatches(*articles); });
    run([&] { backfillSourceUrlDedup(*articles); });
    run([&] { backfillScoreComponents(*articles, topics, false); });
  });
  // Mostly waiting for the provider, with a write now and then.
  background([graph = graph_] { rescoreAllArticlesWithAIIfNeeded(*graph); });
}

}  // namespace ls
