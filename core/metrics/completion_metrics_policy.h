#pragma once

// Guards the two numbers a finished focus session hands to the sanctuary's rewards: active
// seconds are kept within 0 to four hours and distractions at 0 or more, each clamp reported as a
// diagnostic (the latest 32 kept process-wide); and how much a session of a given length and
// distraction count is worth (the harvest multiplier) with its explanatory line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/time/clock.h"

namespace ls {

struct CompletionMetricsPolicy {
  static constexpr std::int64_t maximumActiveSecondsPerCompletion = 14400;
  static constexpr std::int64_t minimumActiveSecondsPerCompletion = 0;
  static constexpr std::int64_t minimumHarvestActiveSeconds = 60;
  static constexpr double fullWeightMinutes = 15.0;
  static constexpr double distractionPenaltyPerCount = 0.15;
  static constexpr double distractionFactorFloor = 0.25;

  enum class DiagnosticCode { activeSecondsNegative, activeSecondsExceedsMaximum, distractionCountNegative };

  struct Diagnostic {
    DiagnosticCode code = DiagnosticCode::activeSecondsNegative;
    std::string message;
    std::int64_t rawActiveSeconds = 0;
    std::int64_t rawDistractionCount = 0;
    Timestamp recordedAt{};
    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
  };

  struct SanitizedInputs {
    std::int64_t activeSeconds = 0;
    std::int64_t distractionCount = 0;
    std::vector<Diagnostic> diagnostics;  // in the order produced
    friend bool operator==(const SanitizedInputs&, const SanitizedInputs&) = default;
  };

  struct HarvestBoundarySample {
    std::int64_t effectiveMinutes = 0;
    std::int64_t distractionCount = 0;
    std::int64_t durationFactorPercent = 0;
    std::int64_t distractionFactorPercent = 0;
    double combinedMultiplier = 0;
    friend bool operator==(const HarvestBoundarySample&, const HarvestBoundarySample&) = default;
  };

  static constexpr std::size_t recentDiagnosticsLimit = 32;

  // With recordDiagnostic set, the diagnostics are also appended to the process-wide buffer.
  static SanitizedInputs sanitize(std::int64_t activeSeconds, std::int64_t distractionCount, bool recordDiagnostic,
                                  const Clock& clock = *SystemClock::shared());
  // Oldest first.
  static std::vector<Diagnostic> recentSanityDiagnostics();
  static void clearDiagnosticsForTesting();

  static double durationFactor(std::int64_t activeSeconds);
  static double distractionFactor(std::int64_t distractionCount);
  static double harvestMultiplier(std::int64_t activeSeconds, std::int64_t distractionCount);
  // Nothing below a minute or when neither factor takes anything away.
  static std::optional<std::string> harvestCompositionLine(std::int64_t activeSeconds, std::int64_t distractionCount);
  static const std::vector<HarvestBoundarySample>& harvestBoundaryTable();
};

std::string_view toRaw(CompletionMetricsPolicy::DiagnosticCode code);

}  // namespace ls
