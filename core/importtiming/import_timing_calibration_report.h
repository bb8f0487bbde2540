#pragma once

// The redacted timing report the user may copy from the import diagnostics panel: per recorded
// run, only the kind of source, a bucket of the candidate count, phase durations, the total, the
// predicted range and the outcome. No domains, titles, URLs or article text.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/importtiming/import_progress_phase.h"
#include "core/importtiming/import_timing_outcome.h"
#include "core/importtiming/import_timing_run_sample.h"

namespace ls {

// "0", "1", "2-5", "6-10", "11-20", "21-50", "51-100" or "101+"; a negative count is "0".
std::string_view importTimingCandidateCountBucket(std::int64_t candidateCount);

struct ImportTimingCalibrationReport {
  struct Row {
    // "chrome_extension", "wechat", "mixed", or "other" for any other stored text, which could
    // carry anything.
    std::string sourceKey;
    std::string candidateCountBucket;
    // The five timed phases, in milliseconds.
    std::map<ImportProgressPhase, double> phaseMilliseconds;
    double totalMilliseconds = 0;
    double predictedLowerMilliseconds = 0;
    double predictedUpperMilliseconds = 0;
    ImportTimingOutcome outcome = ImportTimingOutcome::succeeded;

    static Row from(const ImportTimingRunSample& run);
    // "source=… candidates=… scanning_ms=… filtering_ms=… capturing_ms=… organizing_ms=…
    // finalizing_ms=… total_ms=… predicted_ms=lower-upper outcome=…", milliseconds rounded to
    // whole numbers.
    std::string line() const;

    bool operator==(const Row&) const = default;
  };

  std::int64_t modelVersion = 0;
  std::vector<Row> rows;
  // Stored runs of other model versions, left out.
  std::int64_t excludedStaleRunCount = 0;

  // "larkspan_import_timing_calibration", "model_version: …", "run_count: …",
  // "stale_run_count: …", then one line per row; lines joined by line feeds.
  std::string text() const;

  bool operator==(const ImportTimingCalibrationReport&) const = default;
};

}  // namespace ls
