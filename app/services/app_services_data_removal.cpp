#include "app/services/app_services.h"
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
  // The automatic imports stop between passes; waiting for them blocks, so it happens elsewhere.
  auto stopping = runOnPool([this] { stopImportLoops(); });
  co_await std::move(stopping);

  if (!completeDataRemovalDatabaseClosed && graph_->database) {
    auto closing = runOnPool([database = graph_->database] { database->dbWriter()->close(); });
    co_await std::move(closing);
    completeDataRemovalDatabaseClosed = true;
  }
}

}  // namespace ls
