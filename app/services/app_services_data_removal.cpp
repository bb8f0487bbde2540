#include <exception>
#include <utility>
#include <vector>

#include "app/services/ai_settings.h"
#include "app/services/app_services.h"
#include "app/services/background_jobs.h"
#include "app/services/pool_task.h"
#include "app/services/service_graph.h"
#include "core/db/database_writer.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {

QCoro::Task<void> AppServices::prepareForCompleteDataRemoval() {
  AppLocalDataWriteBarrier* barrier = graph_->localDataWriteBarrier ? graph_->localDataWriteBarrier
                                                                     : &AppLocalDataWriteBarrier::shared();
  // A running write may be waiting for the interface thread, so the wait happens elsewhere.
  auto sealing = runOnPool([barrier] { barrier->sealAndDrain(); });
  co_await std::move(sealing);

  completeDataRemovalPreparationActive = true;
  invalidateActiveChromeImportBatch();
  std::vector<QCoro::Task<void>> exports = prepareCompleteDataRemoval();
  // The loops and the background jobs notice the stop at their next check. A pass may wait for
  // this thread, so their ends are waited for elsewhere, before the database closes.
  graph_->backgroundJobs->requestStop();
  auto stopping = runOnPool([ends = stopImportLoops(), jobs = graph_->backgroundJobs] {
    for (const auto& end : ends) end.wait();
    jobs->stop();
  });
  co_await std::move(stopping);
  // The exports finish on the event loop; a stopped one still ends its file write first.
  for (QCoro::Task<void>& task : exports) {
    try {
      co_await task;
    } catch (const std::exception&) {
    }
  }

  // The app holds the keyring store: it removes its own keys, and the script then removes what
  // older builds filed.
  if (graph_->secrets) {
    auto removing = runOnPool([secrets = graph_->secrets] { return removeStoredAiSecrets(*secrets); });
    completeDataRemovalKeyringSecretsLeft = co_await std::move(removing);
  }

  if (!completeDataRemovalDatabaseClosed && graph_->database) {
    auto closing = runOnPool([database = graph_->database] { database->dbWriter()->close(); });
    co_await std::move(closing);
    completeDataRemovalDatabaseClosed = true;
  }
}

}  // namespace ls
