#include "app/services/service_graph.h"

#include "app/services/background_jobs.h"
#include "app/services/deferred_knowledge_ingest.h"
#include "core/metrics/reading_stats_cleanup.h"
#include "core/records/app_local_data_write_barrier.h"
#include "import/images/article_image_cache.h"
#include "import/watchdog/worker_threads.h"

namespace ls {

ServiceGraph::ServiceGraph()
    : importThreads(std::make_shared<WorkerThreads>()), backgroundJobs(std::make_shared<BackgroundJobs>()) {}

ServiceGraph::~ServiceGraph() {
  // The workers use the graph's parts; they end before any part goes, and the ingests still
  // queued are done while the database is open.
  if (importThreads) importThreads->stop();
  if (backgroundJobs) backgroundJobs->stop();
  if (deferredIngest) deferredIngest->stop();
}

ServiceGraph::ServiceGraph(ServiceGraph&&) noexcept = default;
ServiceGraph& ServiceGraph::operator=(ServiceGraph&&) noexcept = default;

std::string ServiceGraph::exportRoot() const { return ObsidianVault::resolveExportRoot(settings.get(), vaultLocations); }

}  // namespace ls
