/*
 * Works out growth rules from plain numbers and keeps no state between calls. The thresholds in
 * tier() are the single source for levels: energyRange() finds its bounds by searching that
 * function, and continuousProgress() places an energy inside such a range. Harvest weighting is a
 * separate path, from a round's reading time and interruptions to a multiplier and then to whole
 * points, rounded down.
 */
#include "core/sanctuary/focus_sanctuary_evolution.h"

#include <algorithm>
#include <cmath>


namespace ls::FocusSanctuaryEvolution {
namespace {

// Has to stay above the highest threshold in tier(), now 640, because the search falls back to
// this value when it finds no match.
constexpr std::int64_t kSearchCeiling = 1'000'000;

// The smallest energy in [from, ceiling] whose tier is at least `tier`; the ceiling when none is.
std::int64_t firstEnergyReaching(FocusEvolutionTier target, std::int64_t from) {
  std::int64_t lo = from;
  std::int64_t hi = kSearchCeiling;
  // Bisection holds only while tier() never falls as energy rises and raw values follow tier
  // order. For hatchling from 0 it closes in on 64, since 63 is still egg.
  while (lo < hi) {
    std::int64_t mid = lo + (hi - lo) / 2;
    if (rawValue(tier(mid)) >= rawValue(target)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

}  // namespace

FocusEvolutionTier tier(std::int64_t growthEnergy) {
  if (growthEnergy < 64) return FocusEvolutionTier::egg;
  if (growthEnergy < 160) return FocusEvolutionTier::hatchling;
  if (growthEnergy < 320) return FocusEvolutionTier::growing;
  if (growthEnergy < 640) return FocusEvolutionTier::advanced;
  return FocusEvolutionTier::rare;
}

// Derived from the tier table by search, so that the two can never disagree.
EnergyRange energyRange(FocusEvolutionTier t) {
  std::int64_t lower = t == FocusEvolutionTier::egg ? 0 : firstEnergyReaching(t, 0);
  auto following = next(t);
  std::int64_t upper = following ? firstEnergyReaching(*following, lower) : unboundedEnergy;
  return {lower, upper};
}

double continuousProgress(std::int64_t energy, EnergyRange range) {
  // An empty range has to leave here, or the division below would be by zero. Energy 112 in the
  // range 64 to 160 goes on to give 48 / 96 = 0.5.
  if (range.upper == unboundedEnergy || energy >= range.upper || range.lower >= range.upper) return 1.0;
  double span = static_cast<double>(range.upper) - static_cast<double>(range.lower);
  double done = static_cast<double>(std::max(energy, range.lower)) - static_cast<double>(range.lower);
  return std::clamp(done / span, 0.0, 1.0);
}

std::int64_t completionEnergy(std::int64_t completedRounds) {
  return completedRounds < earlyCompletionCount ? earlyCompletionEnergy : steadyCompletionEnergy;
}

double clampPurity(double purity) {
  // NaN (only from a hand-edited file) sinks to the floor rather than spreading.
  if (std::isnan(purity)) return 0.2;
  return std::clamp(purity, 0.2, 1.0);
}

std::string feedbackForCompletion(std::int64_t delta, FocusEvolutionTier t) {
  if (delta < 1) return "今日成长能量已收好，明天继续会更稳定。";
  return "这一轮转成 " + std::to_string(delta) + " 点成长能量，" + std::string(label(t)) + "的轮廓更清晰了。";
}

std::string feedbackForSetback(std::int64_t delta) {
  if (delta < 1) return "这次先留作观察，下一轮仍可继续合成。";
  return "这次先留下 " + std::to_string(delta) + " 点缘分，纯度略有波动，下一轮仍可继续合成。";
}

double perArticleHarvestMultiplier(std::int64_t activeSeconds, std::int64_t distractionCount) {
  if (activeSeconds < perArticleMinimumActiveSeconds) return 0.0;
  double minutes = static_cast<double>(activeSeconds) / 60.0;
  // Reading 465 s is 7.75 minutes, so the time weight is 7.25 / 14.5 = 0.5. Two distractions make
  // the focus factor 0.7 and the product 0.35, which turns a base of 64 into floor(22.4) = 22
  // points.
  double duration = std::clamp((minutes - 0.5) / (perArticleFullWeightMinutes - 0.5), 0.0, 1.0);
  double distractions = static_cast<double>(std::max<std::int64_t>(distractionCount, 0));
  // From the fifth distraction on, the factor stays at its floor of 0.25.
  double focus = std::max(1.0 - perArticleDistractionPenalty * distractions, perArticleDistractionFactorFloor);
  return duration * focus;
}

std::int64_t perArticleWeightedEnergy(std::int64_t baseEnergy, std::int64_t activeSeconds,
                                      std::int64_t distractionCount) {
  double weighted = std::floor(static_cast<double>(baseEnergy) *
                               perArticleHarvestMultiplier(activeSeconds, distractionCount));
  // A base near the ends of the range cannot be turned back into an integer exactly.
  if (weighted >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (weighted <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(weighted);
}

}  // namespace ls::FocusSanctuaryEvolution
