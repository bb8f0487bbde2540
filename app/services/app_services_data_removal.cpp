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
  prepareCompleteDataRemoval();
  // The loops and the background jobs notice the stop at their next check. A pass may wait for
  // this thread, so their ends are waited for elsewhere, before the database closes.
  graph_->backgroundJobs->requestStop();
  auto stopping = runOnPool([ends = stopImportLoops(), jobs = graph_->backgroundJobs] {
    for (const auto& end : ends) end.wait();
    jobs->stop();
  });
  co_await std::move(stopping);

  if (!completeDataRemovalDatabaseClosed && graph_->database) {
    auto closing = runOnPool([database = graph_->database] { database->dbWriter()->close(); });
    co_await std::move(closing);
    completeDataRemovalDatabaseClosed = true;
  }
}

}  // namespace ls
