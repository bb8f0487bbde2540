/*
 * Reduces recorded runs to rows and prints them as plain text. Row::from does the redaction and
 * bucketing, Row::line formats one row, and text() puts the header counts ahead of the lines. The
 * source is checked only in Row::from, so a Row filled in another way prints its sourceKey as it
 * stands.
 */
#include "core/importtiming/import_timing_calibration_report.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ls {
namespace {

// What a run sample may call its source; the report passes nothing else through.
constexpr std::array<std::string_view, 3> kKnownSources = {"chrome_extension", "wechat", "mixed"};

std::string wholeMilliseconds(double value) {
  // Far beyond any run, and inside what the integer holds; a damaged value reads as 0.
  constexpr double kLongest = 1e15;
  // NaN is not below 0, so the finite check is what keeps it from reaching llround, which has no
  // defined result for it.
  if (!std::isfinite(value) || value < 0) return "0";
  return std::to_string(std::llround(std::min(value, kLongest)));
}

}  // namespace

// The tests run upward, so each limit is inclusive and the one before it sets the lower end: 5
// gives "2-5" and 6 gives "6-10".
std::string_view importTimingCandidateCountBucket(std::int64_t candidateCount) {
  if (candidateCount <= 0) return "0";
  if (candidateCount == 1) return "1";
  if (candidateCount <= 5) return "2-5";
  if (candidateCount <= 10) return "6-10";
  if (candidateCount <= 20) return "11-20";
  if (candidateCount <= 50) return "21-50";
  if (candidateCount <= 100) return "51-100";
  return "101+";
}

ImportTimingCalibrationReport::Row ImportTimingCalibrationReport::Row::from(const ImportTimingRunSample& run) {
  Row row;
  const bool known = std::find(kKnownSources.begin(), kKnownSources.end(), run.sourceKey) != kKnownSources.end();
  row.sourceKey = known ? run.sourceKey : "other";
  row.candidateCountBucket = importTimingCandidateCountBucket(run.candidateCount);
  for (ImportProgressPhase phase : importTimedPhases) row.phaseMilliseconds[phase] = run.milliseconds(phase);
  row.totalMilliseconds = run.totalMilliseconds;
  row.predictedLowerMilliseconds = run.predictedLowerMilliseconds;
  row.predictedUpperMilliseconds = run.predictedUpperMilliseconds;
  row.outcome = run.outcome;
  return row;
}

std::string ImportTimingCalibrationReport::Row::line() const {
  std::string line = "source=" + sourceKey + " candidates=" + candidateCountBucket;
  for (ImportProgressPhase phase : importTimedPhases) {
    const auto found = phaseMilliseconds.find(phase);
    // A phase without an entry prints as 0, so each line keeps the same fields in the same order.
    line += " " + std::string(toRaw(phase)) + "_ms=" + wholeMilliseconds(found == phaseMilliseconds.end() ? 0 : found->second);
  }
  line += " total_ms=" + wholeMilliseconds(totalMilliseconds);
  line += " predicted_ms=" + wholeMilliseconds(predictedLowerMilliseconds) + "-" + wholeMilliseconds(predictedUpperMilliseconds);
  line += " outcome=" + std::string(toRaw(outcome));
  return line;
}

std::string ImportTimingCalibrationReport::text() const {
  std::string text = "larkspan_import_timing_calibration";
  text += "\nmodel_version: " + std::to_string(modelVersion);
  // Counts only the rows held here; excluded runs appear in the next line and are not part of it.
  text += "\nrun_count: " + std::to_string(rows.size());
  text += "\nstale_run_count: " + std::to_string(excludedStaleRunCount);
  for (const Row& row : rows) text += "\n" + row.line();
  return text;
}

}  // namespace ls
