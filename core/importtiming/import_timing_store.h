#pragma once

// The one owner of the tables import_timing_items and import_timing_runs: it records the timing
// of import items and runs, builds the timing profiles the progress estimator starts from, prunes
// old samples and gives the calibration report.
//
// Holds only the database's writer (DezavIdazirod::dbWriter()); no state of its own, usable from
// any thread. Every operation is one transaction and throws the database's errors unchanged.

#include <chrono>
#include <concepts>
#include <cstdint>
#include <memory>
#include <span>

#include "core/importtiming/import_timing_calibration_report.h"
#include "core/importtiming/import_timing_hierarchy.h"
#include "core/importtiming/import_timing_item_sample.h"
#include "core/importtiming/import_timing_run_sample.h"
#include "core/importtiming/import_work_item.h"
#include "core/time/timestamp.h"

namespace ls {

class DatabaseWriter;

class ImportTimingStore {
 public:
  // Samples older than this are pruned.
  static constexpr std::chrono::hours retention{24 * 90};
  // Item samples kept per domain by pruning.
  static constexpr std::int64_t maximumItemSamplesPerDomain = 100;
  // Item samples one source contributes to its profile, newest first.
  static constexpr std::int64_t maximumItemSamplesPerSource = 500;
  // Runs whose phases make the run profile, newest first.
  static constexpr std::int64_t maximumProfileRuns = 30;

  explicit ImportTimingStore(std::shared_ptr<DatabaseWriter> dbWriter);
  template <class Database>
    requires requires(const Database& database) {
      { database.dbWriter() } -> std::convertible_to<std::shared_ptr<DatabaseWriter>>;
    }
  explicit ImportTimingStore(const Database& database) : ImportTimingStore(database.dbWriter()) {}

  // Profiles for the sources and domains of the items, from samples of runs recorded under the
  // model version (an item whose run was never recorded, such as one of a run that failed, does not
  // count). Runs of the version give the run profile.
  ImportTimingHierarchy profiles(std::span<const ImportWorkItem> items, std::int64_t modelVersion) const;
  // Appends the sample and returns it with its new row id; the id it carries is ignored.
  ImportTimingItemSample record(const ImportTimingItemSample& item) const;
  // Inserts the run, replacing a stored run of the same identifier.
  void record(const ImportTimingRunSample& run) const;
  // Deletes samples that occurred more than 90 days before `now`, then all but the newest 100
  // item samples of each domain.
  void prune(Timestamp now) const;
  // The newest `limit` runs of the model version (occurrence time, then row order, descending;
  // none for a limit below 1) and the count of stored runs of other versions.
  ImportTimingCalibrationReport calibrationReport(std::int64_t modelVersion, std::int64_t limit) const;

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
};

}  // namespace ls
