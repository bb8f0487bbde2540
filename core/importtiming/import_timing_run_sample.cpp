/*
 * Builds a run sample whose numbers are already clamped and looks up single phase durations in it.
 * The phases and the upper bound are set in the constructor body, because they need a loop and the
 * finished lower bound.
 */
#include "core/importtiming/import_timing_run_sample.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/importing/import_attempt.h"

namespace ls {

ImportTimingRunSample::ImportTimingRunSample(std::string runID, std::int64_t modelVersion, std::string sourceKey,
                                             std::int64_t scannedCount, std::int64_t candidateCount,
                                             std::map<ImportProgressPhase, double> phaseMilliseconds,
                                             double totalMilliseconds, double predictedLowerMilliseconds,
                                             double predictedUpperMilliseconds, ImportTimingOutcome outcome,
                                             Timestamp occurredAt)
    : runID(std::move(runID)),
      modelVersion(modelVersion),
      sourceKey(std::move(sourceKey)),
      scannedCount(std::max<std::int64_t>(scannedCount, 0)),
      candidateCount(std::max<std::int64_t>(candidateCount, 0)),
      totalMilliseconds(nonNegativeDuration(totalMilliseconds)),
      predictedLowerMilliseconds(nonNegativeDuration(predictedLowerMilliseconds)),
      outcome(outcome),
      occurredAt(occurredAt) {
  // The loop reads the parameter and writes the member of the same name, hence the explicit this.
  // With a lower bound of 500, an upper bound of 200 is raised to 500 below.
  for (const auto& [phase, milliseconds] : phaseMilliseconds) {
    if (phase != ImportProgressPhase::completed) this->phaseMilliseconds[phase] = nonNegativeDuration(milliseconds);
  }
  // A NaN upper bound says nothing; the lower bound stands in for it.
  this->predictedUpperMilliseconds = std::isnan(predictedUpperMilliseconds)
                                         ? this->predictedLowerMilliseconds
                                         : std::max(predictedUpperMilliseconds, this->predictedLowerMilliseconds);
}

// Looks up without inserting, so reading a missing phase leaves the map unchanged. This matters
// for equality, which tells a missing phase from one stored as 0.
double ImportTimingRunSample::milliseconds(ImportProgressPhase phase) const {
  const auto found = phaseMilliseconds.find(phase);
  return found == phaseMilliseconds.end() ? 0 : found->second;
}

}  // namespace ls
