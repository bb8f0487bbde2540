#pragma once

// The start-up recomputation of stored import quality (core/storage/
// stored_import_quality_recomputation.h) as a job the application runs on its background jobs.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "core/storage/dezav_idazirod.h"
#include "core/storage/stored_import_quality_recomputation.h"

namespace ls {

class Logger;

class StoredImportQualityRecomputing {
 public:
  virtual ~StoredImportQualityRecomputing() = default;
  // The recomputation if needed, blocking: its report (nothing when the stored version was current),
  // or its error. Ends early, recording nothing, once `stop` is requested.
  virtual std::optional<StoredImportQualityRecomputationReport> recomputeIfNeeded(const std::string& reason,
                                                                                 std::stop_token stop) = 0;
};

class DefaultStoredImportQualityRecomputer final : public StoredImportQualityRecomputing {
 public:
  // Subsystem "com.quarnel.larkspan", category "stored-import-quality-recomputation".
  static const Logger& logger();

  explicit DefaultStoredImportQualityRecomputer(const DezavIdazirod& database);

  // Logs "startup recompute ok reason=… processed=… changed=… failures=…" or
  // "startup recompute failed reason=… error=…"; rethrows the job's error.
  std::optional<StoredImportQualityRecomputationReport> recomputeIfNeeded(const std::string& reason,
                                                                         std::stop_token stop) override;

 private:
  DezavIdazirod database_;
};

}  // namespace ls
