/*
 * Turns a finished round and its growth result into the words and numbers of the harvest card,
 * keeping no state. content fills the whole card value, drawing on the stats and composition lines
 * above it, and energyCountUp then works from the energy that content has limited to 0 or more.
 */
#include "app/sanctuary/sanctuary_harvest_presentation.h"

#include <algorithm>

#include "app/sanctuary/sanctuary_presentation.h"
#include "core/metrics/completion_metrics_policy.h"
#include "core/sanctuary/focus_sanctuary_copy.h"

namespace ls {

namespace {
std::string joined(const std::vector<std::string>& parts) {
  std::string line;
  for (const auto& part : parts) {
    if (!line.empty()) line += " · ";
    line += part;
  }
  return line;
}
}  // namespace

namespace SanctuaryHarvestPresentation {
std::optional<std::string> statsLine(const FocusSession& outcome, std::int64_t activeSeconds,
                                     std::int64_t highlightCount) {
  if (outcome.status != FocusSessionStatus::completed) return std::nullopt;
  // Whole minutes, rounded down with 1 as the least: 59 seconds give 1, 119 give 1 and 150 give 2.
  const std::int64_t minutes = activeSeconds < 60 ? 1 : activeSeconds / 60;
  std::vector<std::string> parts{"专注 " + std::to_string(minutes) + " 分钟"};
  if (highlightCount > 0) parts.push_back("摘抄 " + std::to_string(highlightCount) + " 条");
  return joined(parts);
}

std::optional<std::string> compositionLine(const FocusSession& outcome, std::int64_t activeSeconds,
                                           std::int64_t interruptionCount) {
  if (outcome.status != FocusSessionStatus::completed) return std::nullopt;
  return CompletionMetricsPolicy::harvestCompositionLine(activeSeconds, interruptionCount);
}
}  // namespace SanctuaryHarvestPresentation

namespace SanctuaryHarvestCardPresentation {
SanctuaryHarvestCardContent content(const SanctuaryHarvestCardInputs& in) {
  const auto shown = FocusSanctuaryExposurePresentation::identity(in.outcome.creature, in.collectionVisible);
  const auto reward =
      FocusSanctuaryRewardPresentation::content(in.outcome, in.zooCount, in.alreadyCollected, in.collectionVisible);
  // The seed is taken from the round's own creature, so it stays the same whether or not the
  // collection is visible, while the closing line is given the shown identity.
  const FocusCopyContext own{in.outcome.creature.id, in.outcome.creature.name, in.outcome.creature.species,
                             std::nullopt};
  const auto seed = FocusSanctuaryCopy::stableSeed(own, 0);

  SanctuaryHarvestCardContent c;
  c.emoji = shown.emoji;
  c.species = shown.creature.species;
  c.habitatName = shown.habitatName;
  c.title = reward.title;
  c.detail = reward.detail;
  c.claimLabel = reward.claimLabel;
  c.zooAccessibilityLabel = reward.zooAccessibilityLabel;
  c.closingLine = FocusSanctuaryCopy::completion(
      FocusCopyContext{shown.creature.id, shown.creature.name, shown.creature.species, std::nullopt}, seed);
  c.statsLine = SanctuaryHarvestPresentation::statsLine(in.outcome, in.activeSeconds, in.highlightCount);
  c.compositionLine = SanctuaryHarvestPresentation::compositionLine(in.outcome, in.activeSeconds, in.interruptionCount);
  // Without a harvest the delta is 0, which also rules out the celebration below.
  const std::int64_t delta = in.harvest ? in.harvest->growthEnergyDelta : 0;
  c.energyDelta = std::max<std::int64_t>(delta, 0);
  if (in.harvest) {
    c.tierBefore = in.harvest->tierBefore;
    c.tierAfter = in.harvest->tierAfter;
    // Relies on the raw values rising with the tiers; an equal or lower tier shows no advance.
    c.didAdvanceTier = rawValue(in.harvest->tierBefore) < rawValue(in.harvest->tierAfter);
  }
  c.showsCelebration = in.outcome.status == FocusSessionStatus::completed && delta > 0;
  return c;
}

std::vector<std::int64_t> energyCountUp(std::int64_t target) {
  std::vector<std::int64_t> shown;
  // Also keeps a target of 0 from becoming the divisor below.
  if (target < 1) return shown;
  // Target 10 steps by 1. Target 53 steps by 53 / 24 = 2, giving 2, 4 and so on to 52, then 54 cut
  // to 53. The division rounds down, so the list can exceed 24 entries: 47 still steps by 1 and
  // has 47.
  const std::int64_t step = std::max<std::int64_t>(target / std::min<std::int64_t>(target, 24), 1);
  std::int64_t current = step;
  shown.push_back(std::min(current, target));
  while (current < target) {
    current += step;
    shown.push_back(std::min(current, target));
  }
  if (shown.back() != target) shown.push_back(target);
  return shown;
}

std::string tierBadgeAccessibilityLabel(FocusEvolutionTier before, FocusEvolutionTier after) {
  return "阶层跃迁：" + std::string(label(before)) + " 到 " + std::string(label(after));
}
}  // namespace SanctuaryHarvestCardPresentation

}  // namespace ls
