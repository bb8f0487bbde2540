/*
 * Turns a finished session's raw seconds and distraction count into clamped inputs, a reward
 * multiplier and a line explaining it. sanitize clamps and reports but does not call the factor
 * functions, so callers chain the steps themselves. The multiplier is the product of two
 * independent factors, and the explanatory line and the boundary samples reuse those same factors.
 * The only mutable state is the recent diagnostics buffer, shared by the whole process behind one
 * mutex.
 */
#include "core/metrics/completion_metrics_policy.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ls {
namespace {

using Policy = CompletionMetricsPolicy;

std::mutex diagnosticLock;
std::vector<Policy::Diagnostic> recentDiagnostics;  // guarded by diagnosticLock

// Rounds to the nearest whole percent, so a factor of 0.995 or more already reads as 100.
std::int64_t percent(double factor) { return std::llround(factor * 100); }

// The percentages are rounded for display while the multiplier uses the unrounded factors: 5
// minutes without distractions gives 31%, 100% and about 0.3103.
Policy::HarvestBoundarySample boundarySample(std::int64_t minutes, std::int64_t distractions) {
  const double duration = Policy::durationFactor(minutes * 60);
  const double distraction = Policy::distractionFactor(distractions);
  return {minutes, distractions, percent(duration), percent(distraction), duration * distraction};
}

}  // namespace

std::string_view toRaw(CompletionMetricsPolicy::DiagnosticCode code) {
  switch (code) {
    case CompletionMetricsPolicy::DiagnosticCode::activeSecondsNegative:
      return "active_seconds_negative";
    case CompletionMetricsPolicy::DiagnosticCode::activeSecondsExceedsMaximum:
      return "active_seconds_exceeds_maximum";
    case CompletionMetricsPolicy::DiagnosticCode::distractionCountNegative:
      return "distraction_count_negative";
  }
  // Reached only by a value outside the enumerators; it yields an empty view.
  return {};
}

CompletionMetricsPolicy::SanitizedInputs CompletionMetricsPolicy::sanitize(std::int64_t activeSeconds,
                                                                           std::int64_t distractionCount,
                                                                           bool recordDiagnostic, const Clock& clock) {
  SanitizedInputs out{activeSeconds, distractionCount, {}};
  // Read once, so two diagnostics from one call carry the same time.
  const Timestamp now = clock.now();
  // Captures the parameters, not the clamped fields of out, so each diagnostic keeps both raw
  // numbers even when only one was out of range.
  const auto diagnose = [&](DiagnosticCode code, std::string message) {
    out.diagnostics.push_back({code, std::move(message), activeSeconds, distractionCount, now});
  };
  if (activeSeconds < minimumActiveSecondsPerCompletion) {
    out.activeSeconds = minimumActiveSecondsPerCompletion;
    diagnose(DiagnosticCode::activeSecondsNegative,
             "activeSeconds " + std::to_string(activeSeconds) + " < 0; clamped to 0");
  } else if (activeSeconds > maximumActiveSecondsPerCompletion) {
    out.activeSeconds = maximumActiveSecondsPerCompletion;
    diagnose(DiagnosticCode::activeSecondsExceedsMaximum,
             "activeSeconds " + std::to_string(activeSeconds) + " > " +
                 std::to_string(maximumActiveSecondsPerCompletion) + "; clamped to 4h cap");
  }
  if (distractionCount < 0) {
    out.distractionCount = 0;
    diagnose(DiagnosticCode::distractionCountNegative,
             "distractionCount " + std::to_string(distractionCount) + " < 0; clamped to 0");
  }
  // Appends under the lock, then drops from the front to keep the newest entries: 31 held plus 2
  // new makes 33, so the oldest one goes.
  if (recordDiagnostic && !out.diagnostics.empty()) {
    std::lock_guard lock(diagnosticLock);
    recentDiagnostics.insert(recentDiagnostics.end(), out.diagnostics.begin(), out.diagnostics.end());
    if (recentDiagnostics.size() > recentDiagnosticsLimit)
      recentDiagnostics.erase(recentDiagnostics.begin(),
                              recentDiagnostics.end() - static_cast<std::ptrdiff_t>(recentDiagnosticsLimit));
  }
  return out;
}

// Returns a copy made under the lock, so the caller can read it while other threads append.
std::vector<CompletionMetricsPolicy::Diagnostic> CompletionMetricsPolicy::recentSanityDiagnostics() {
  std::lock_guard lock(diagnosticLock);
  return recentDiagnostics;
}

void CompletionMetricsPolicy::clearDiagnosticsForTesting() {
  std::lock_guard lock(diagnosticLock);
  recentDiagnostics.clear();
}

double CompletionMetricsPolicy::durationFactor(std::int64_t activeSeconds) {
  // The step at one minute is deliberate in the formula below: 59 seconds earn 0, while 60 seconds
  // earn 0.5 / 14.5, about 0.034. From there the weight rises linearly, 7.75 minutes giving 0.5,
  // until 15 minutes give 1.
  if (activeSeconds < minimumHarvestActiveSeconds) return 0;
  const double minutes = static_cast<double>(activeSeconds) / 60.0;
  return std::clamp((minutes - 0.5) / (fullWeightMinutes - 0.5), 0.0, 1.0);
}

double CompletionMetricsPolicy::distractionFactor(std::int64_t distractionCount) {
  // Negative counts are treated as 0, so the factor cannot exceed 1. The floor is reached at 5
  // distractions (1 - 0.75 = 0.25), and further ones cost nothing more.
  const double count = static_cast<double>(std::max<std::int64_t>(0, distractionCount));
  return std::max(distractionFactorFloor, 1.0 - distractionPenaltyPerCount * count);
}

double CompletionMetricsPolicy::harvestMultiplier(std::int64_t activeSeconds, std::int64_t distractionCount) {
  return durationFactor(activeSeconds) * distractionFactor(distractionCount);
}

std::optional<std::string> CompletionMetricsPolicy::harvestCompositionLine(std::int64_t activeSeconds,
                                                                          std::int64_t distractionCount) {
  if (activeSeconds < minimumHarvestActiveSeconds) return std::nullopt;
  const std::int64_t durationPercent = percent(durationFactor(activeSeconds));
  const std::int64_t distractionPercent = percent(distractionFactor(distractionCount));
  // Compares rounded percentages, so a loss that would print as 100% is not mentioned: 896 seconds
  // without distractions is about 99.5% and yields no line.
  if (durationPercent >= 100 && distractionPercent >= 100) return std::nullopt;
  std::string line;
  if (durationPercent < 100) line = "时长加权 " + std::to_string(durationPercent) + "%";
  // Shows the share lost, not the share kept. 300 seconds with 2 distractions gives "时长加权 31% ·
  // 分心扣减 30%（2 次分心）"; the separator appears only when both parts do.
  if (distractionPercent < 100) {
    if (!line.empty()) line += " · ";
    line += "分心扣减 " + std::to_string(100 - distractionPercent) + "%";
    if (distractionCount >= 1) line += "（" + std::to_string(distractionCount) + " 次分心）";
  }
  return line;
}

const std::vector<CompletionMetricsPolicy::HarvestBoundarySample>& CompletionMetricsPolicy::harvestBoundaryTable() {
  // Built once, on the first call. The first three rows are computed from the factor functions,
  // the other six are literals, so a change to the policy's constants must be carried into those
  // by hand.
  static const std::vector<HarvestBoundarySample> table{
      boundarySample(0, 0),     boundarySample(1, 0),     boundarySample(5, 0),
      {15, 0, 100, 100, 1.0},   {40, 0, 100, 100, 1.0},   {15, 1, 100, 85, 0.85},
      {15, 3, 100, 55, 0.55},   {40, 3, 100, 55, 0.55},   {15, 10, 100, 25, 0.25},
  };
  return table;
}

}  // namespace ls
