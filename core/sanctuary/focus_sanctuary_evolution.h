#pragma once

// The stateless rules of the companion's growth: the tier table, energy ranges and progress,
// per-article harvest weighting and the sentences shown after a round.

#include <cstdint>
#include <limits>
#include <string>

#include "core/sanctuary/focus_evolution_tier.h"

namespace ls::FocusSanctuaryEvolution {

inline constexpr std::int64_t earlyCompletionEnergy = 64;
inline constexpr std::int64_t steadyCompletionEnergy = 32;
inline constexpr std::int64_t earlyCompletionCount = 5;
inline constexpr std::int64_t gentleSetbackEnergy = 8;
inline constexpr std::int64_t dailyGrowthEnergyLimit = 96;
inline constexpr std::int64_t perArticleMinimumActiveSeconds = 60;
inline constexpr double perArticleFullWeightMinutes = 15.0;
inline constexpr double perArticleDistractionPenalty = 0.15;
inline constexpr double perArticleDistractionFactorFloor = 0.25;

// The upper bound of the top tier's range.
inline constexpr std::int64_t unboundedEnergy = std::numeric_limits<std::int64_t>::max();

struct EnergyRange {
  std::int64_t lower = 0;
  std::int64_t upper = 0;  // exclusive
  friend bool operator==(const EnergyRange&, const EnergyRange&) = default;
};

FocusEvolutionTier tier(std::int64_t growthEnergy);
EnergyRange energyRange(FocusEvolutionTier tier);
// Where the energy stands within the range, 0...1; the top tier is always full.
double continuousProgress(std::int64_t energy, EnergyRange range);
std::int64_t completionEnergy(std::int64_t completedRounds);
double clampPurity(double purity);
std::string feedbackForCompletion(std::int64_t delta, FocusEvolutionTier tier);
std::string feedbackForSetback(std::int64_t delta);
double perArticleHarvestMultiplier(std::int64_t activeSeconds, std::int64_t distractionCount);
std::int64_t perArticleWeightedEnergy(std::int64_t baseEnergy, std::int64_t activeSeconds,
                                      std::int64_t distractionCount);

}  // namespace ls::FocusSanctuaryEvolution
