#pragma once

// The timing of one whole import run, as one row of the table import_timing_runs: how long each
// phase took, the total, and the range the estimator had predicted when filtering ended.

#include <cstdint>
#include <map>
#include <string>

#include "core/importtiming/import_progress_phase.h"
#include "core/importtiming/import_timing_outcome.h"
#include "core/time/timestamp.h"

namespace ls {

struct ImportTimingRunSample {
  std::string runID;
  // The estimator model the run was predicted with; calibration compares runs of one version.
  std::int64_t modelVersion = 0;
  // "chrome_extension", "wechat" or "mixed".
  std::string sourceKey;
  std::int64_t scannedCount = 0;
  std::int64_t candidateCount = 0;
  // Milliseconds per timed phase; stored in the five phase columns, a missing phase as 0.
  std::map<ImportProgressPhase, double> phaseMilliseconds;
  double totalMilliseconds = 0;
  double predictedLowerMilliseconds = 0;
  double predictedUpperMilliseconds = 0;
  ImportTimingOutcome outcome = ImportTimingOutcome::succeeded;
  Timestamp occurredAt{};

  ImportTimingRunSample() = default;
  // Counts, phase durations, the total and the lower bound are kept at 0 or above (NaN is 0); the
  // upper bound is at least the lower one. `completed` carries no duration and is dropped.
  ImportTimingRunSample(std::string runID, std::int64_t modelVersion, std::string sourceKey, std::int64_t scannedCount,
                        std::int64_t candidateCount, std::map<ImportProgressPhase, double> phaseMilliseconds,
                        double totalMilliseconds, double predictedLowerMilliseconds, double predictedUpperMilliseconds,
                        ImportTimingOutcome outcome, Timestamp occurredAt);

  // The duration of one phase, 0 when the map has none.
  double milliseconds(ImportProgressPhase phase) const;

  bool operator==(const ImportTimingRunSample&) const = default;
};

}  // namespace ls
