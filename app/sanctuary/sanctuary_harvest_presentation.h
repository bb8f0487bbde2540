#pragma once

// What the harvest card of a finished focus round says: the stats and composition lines, every
// text of the card in one value, and the numbers its growth energy counts up through. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/sanctuary/focus_evolution_fragment.h"
#include "core/sanctuary/focus_session.h"

namespace ls {

namespace SanctuaryHarvestPresentation {
// "专注 N 分钟" (at least 1), then "摘抄 N 条" when there are excerpts; completed rounds only.
std::optional<std::string> statsLine(const FocusSession& outcome, std::int64_t activeSeconds,
                                     std::int64_t highlightCount);
// How the harvest was weighted by length and reduced by distractions (the completion metrics'
// line); nothing for a full harvest or a round shorter than a minute, which harvests nothing.
std::optional<std::string> compositionLine(const FocusSession& outcome, std::int64_t activeSeconds,
                                           std::int64_t interruptionCount);
}  // namespace SanctuaryHarvestPresentation

struct SanctuaryHarvestCardContent {
  std::string emoji;
  std::string title;
  std::string species;
  std::string habitatName;
  std::string closingLine;
  std::string detail;
  std::optional<std::string> statsLine;
  std::optional<std::string> compositionLine;
  std::int64_t energyDelta = 0;
  std::optional<FocusEvolutionTier> tierBefore;
  std::optional<FocusEvolutionTier> tierAfter;
  bool didAdvanceTier = false;
  std::optional<std::string> claimLabel;
  bool showsCelebration = false;
  std::string zooAccessibilityLabel;
  friend bool operator==(const SanctuaryHarvestCardContent&, const SanctuaryHarvestCardContent&) = default;
};

// The card's inputs that decide its texts.
struct SanctuaryHarvestCardInputs {
  FocusSession outcome;
  std::optional<FocusEvolutionProgress> harvest;
  std::int64_t highlightCount = 0;
  std::int64_t zooCount = 0;
  bool alreadyCollected = false;
  std::int64_t activeSeconds = 0;
  std::int64_t interruptionCount = 0;
  bool collectionVisible = false;
};

namespace SanctuaryHarvestCardPresentation {
SanctuaryHarvestCardContent content(const SanctuaryHarvestCardInputs& inputs);
// The numbers the energy row shows one after another, 28 ms apart, ending on the target; empty
// for a target below 1. Steps of target / min(target, 24), at least 1.
std::vector<std::int64_t> energyCountUp(std::int64_t target);
// "阶层跃迁：" + before + " 到 " + after.
std::string tierBadgeAccessibilityLabel(FocusEvolutionTier before, FocusEvolutionTier after);
}  // namespace SanctuaryHarvestCardPresentation

}  // namespace ls
