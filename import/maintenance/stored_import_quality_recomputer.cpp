/*
 * Runs the stored-quality recomputation on the database's writer and logs how it ended. A finished
 * run is logged with its counts and its report handed back; an error is logged and passed on to
 * the caller.
 */
#include "import/maintenance/stored_import_quality_recomputer.h"

#include <exception>
#include <utility>

#include "core/log/log.h"

namespace ls {

const Logger& DefaultStoredImportQualityRecomputer::logger() {
  static const Logger instance("com.quarnel.larkspan", "stored-import-quality-recomputation");
  return instance;
}

DefaultStoredImportQualityRecomputer::DefaultStoredImportQualityRecomputer(const DezavIdazirod& database)
    : database_(database) {}

std::optional<StoredImportQualityRecomputationReport> DefaultStoredImportQualityRecomputer::recomputeIfNeeded(
    const std::string& reason, std::stop_token stop) {
  try {
    auto report = recomputeStoredImportQualityIfNeeded(*database_.dbWriter(),
                                                       database_.services().assessImportQuality, reason,
                                                       std::move(stop));
    // No report means there was nothing to recompute, so that outcome returns without a log line.
    if (report) {
      logger().notice("startup recompute ok reason=" + reason + " processed=" +
                      std::to_string(report->processedArticles) + " changed=" +
                      std::to_string(report->changedArticleIds.size()) + " failures=" +
                      std::to_string(report->failures.size()));
    }
    return report;
  } catch (const std::exception& error) {
    logger().error("startup recompute failed reason=" + reason + " error=" + error.what());
    // A bare throw keeps the error's original type, so the caller can still tell errors apart
    // after the logging.
    throw;
  }
}

}  // namespace ls
