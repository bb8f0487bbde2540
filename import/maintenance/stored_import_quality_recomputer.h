#pragma once

// The start-up recomputation of stored import quality (core/storage/
// stored_import_quality_recomputation.h) as a job the application schedules and forgets.

#include <future>
#include <memory>
#include <optional>
#include <string>

#include "core/storage/dezav_idazirod.h"
#include "core/storage/stored_import_quality_recomputation.h"

namespace ls {

class Logger;

class StoredImportQualityRecomputing {
 public:
  virtual ~StoredImportQualityRecomputing() = default;
  // Starts the recomputation if needed in the background and returns at once; the future gives
  // its report (nothing when the stored version was current), or rethrows its error.
  virtual std::shared_future<std::optional<StoredImportQualityRecomputationReport>> scheduleRecomputeIfNeeded(
      std::string reason) = 0;
};

class DefaultStoredImportQualityRecomputer final : public StoredImportQualityRecomputing {
 public:
  // Subsystem "com.quarnel.larkspan", category "stored-import-quality-recomputation".
  static const Logger& logger();

  explicit DefaultStoredImportQualityRecomputer(const DezavIdazirod& database);

  // Runs on a detached thread, which keeps the database open until it ends, and logs
  // "startup recompute ok reason=… processed=… changed=… failures=…" or
  // "startup recompute failed reason=… error=…".
  std::shared_future<std::optional<StoredImportQualityRecomputationReport>> scheduleRecomputeIfNeeded(
      std::string reason) override;

  // The same, synchronously, with the same log lines; rethrows the job's error.
  std::optional<StoredImportQualityRecomputationReport> recomputeIfNeeded(const std::string& reason) const;

 private:
  DezavIdazirod database_;
};

}  // namespace ls
