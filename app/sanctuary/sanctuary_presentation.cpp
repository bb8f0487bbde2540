/*
 * Turns plain values about a round, a creature or the collection into what the views show, and
 * holds the one rule that decides whether an interruption fails a round. The functions keep no
 * state and build each result afresh, so they can be called in any order. The ambient line and the
 * reward card both take their collection label from the zoo entry's content(), which keeps that
 * wording in one place. Reward titles and encounter lines go through identity(), so a hidden
 * collection changes the name shown there too.
 */
#include "app/sanctuary/sanctuary_presentation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/sanctuary/focus_sanctuary_catalog.h"
#include "core/sanctuary/focus_sanctuary_copy.h"

namespace ls {

namespace FocusSanctuaryInterruptionPolicy {
// An empty result means the round goes on. The surface excuses just the first two kinds: hiding
// the app or closing the reader window counts whatever surface is set.
std::optional<FocusSessionViolationKind> violation(const FocusSanctuaryInterruption& interruption) {
  using Kind = FocusSanctuaryInterruption::Kind;
  switch (interruption.kind) {
    // The limit is inclusive: 1.2 s away with no surface counts, 1.19 s does not.
    case Kind::appInactive:
      // NaN fails the comparison and so never counts.
      if (interruption.seconds >= 1.2 && !interruption.surface) return FocusSessionViolationKind::appLostFocus;
      return std::nullopt;
    case Kind::fullscreenExited:
      if (!interruption.surface) return FocusSessionViolationKind::windowLeftFullscreen;
      return std::nullopt;
    case Kind::appHidden:
      return FocusSessionViolationKind::appHidden;
    case Kind::readerWindowClosed:
      return FocusSessionViolationKind::windowClosed;
    case Kind::otherWindowClosed:
    case Kind::otherWindowLeftFullscreen:
      return std::nullopt;
  }
  return std::nullopt;
}
}  // namespace FocusSanctuaryInterruptionPolicy

namespace FocusSanctuaryZooEntryPresentation {
FocusSanctuaryZooEntryContent content(std::int64_t count, bool hasUnseen) {
  FocusSanctuaryZooEntryContent result;
  // Zero and negative counts both read as nothing collected, so a number appears from 1 up.
  result.accessibilityLabel = count < 1 ? "图鉴，尚未收集" : "图鉴，已收集 " + std::to_string(count) + " 只";
  if (hasUnseen) result.accessibilityLabel += "，有新栖铃未查看";
  result.help = hasUnseen ? "图鉴：有新栖铃" : "图鉴";
  result.menuLabel = hasUnseen ? "图鉴 ●" : "图鉴";
  result.hasUnseenBadge = hasUnseen;
  return result;
}
}  // namespace FocusSanctuaryZooEntryPresentation

namespace FocusSanctuaryAmbientPresentation {
FocusSanctuaryAmbientContent content(std::int64_t remainingSeconds, std::int64_t durationSeconds, std::int64_t zooCount) {
  // A duration of zero or less becomes 1, which keeps the division below defined and the clamp's
  // upper bound above its lower one. With 0 left of 0 the fraction is 1/1, a full line.
  const std::int64_t total = durationSeconds > 0 ? durationSeconds : 1;
  const std::int64_t clamped = std::clamp<std::int64_t>(remainingSeconds, 0, total);
  FocusSanctuaryAmbientContent result;
  char label[48];
  // Two digits are a minimum width and minutes are not folded into hours: 90 s gives 01:30, 6000 s
  // gives 100:00.
  std::snprintf(label, sizeof label, "%02lld:%02lld", static_cast<long long>(clamped / 60),
                static_cast<long long>(clamped % 60));
  result.timeLabel = label;
  result.caption = "专注进行中";
  result.systemImage = "hourglass";
  // The share already elapsed, from 0 to 1: 90 s left of 1500 gives 1410/1500 = 0.94.
  result.progressFraction = static_cast<double>(total - clamped) / static_cast<double>(total);
  result.zooAccessibilityLabel = FocusSanctuaryZooEntryPresentation::content(zooCount, false).accessibilityLabel;
  return result;
}
}  // namespace FocusSanctuaryAmbientPresentation

namespace FocusSanctuaryGrowthPointPresentation {
FocusSanctuaryGrowthPointContent content(bool hasPendingHarvest, std::optional<std::int64_t> pomodoroMinutes) {
  FocusSanctuaryGrowthPointContent result;
  result.hasPendingHarvest = hasPendingHarvest;
  // A pending harvest outranks the timer, so the minutes are ignored while one waits.
  if (hasPendingHarvest) {
    result.helpText = "有未揭晓的相遇，点击看看";
  } else if (!pomodoroMinutes) {
    result.helpText = "翻到末页，看看谁会来";
  } else {
    result.helpText = "静心读 " + std::to_string(*pomodoroMinutes) + " 分钟，看看谁会来";
  }
  return result;
}
}  // namespace FocusSanctuaryGrowthPointPresentation

namespace FocusSanctuaryExposurePresentation {
FocusSanctuaryVisibleIdentity chiefIdentity() {
  return {FocusCreature{chiefCreatureId, chiefName, chiefSpecies, ""}, chiefEmoji, chiefHabitatName};
}

FocusSanctuaryVisibleIdentity identity(const FocusCreature& creature, bool collectionVisible) {
  if (!collectionVisible) return chiefIdentity();
  FocusSanctuaryVisibleIdentity result;
  result.creature = creature;
  const auto* asset = FocusSanctuarySpeciesAssets::asset(creature.species);
  result.emoji = asset ? asset->emoji : std::string(FocusSanctuarySpeciesAssets::fallbackEmoji);
  const auto* entry = FocusSanctuaryMotivation::catalogEntry(creature.id);
  result.habitatName = FocusSanctuaryMotivation::habitat(entry ? std::string_view(entry->habitatId) : "").name;
  return result;
}

std::string encounterCopy(const FocusSession& session, bool collectionVisible) {
  const auto shown = identity(session.creature, collectionVisible);
  const FocusCopyContext own{session.creature.id, session.creature.name, session.creature.species, std::nullopt};
  // Taken from the real creature before the visible one is put into the copy, because seeding from
  // the chief would tie the choice of line to the chief's identity instead.
  const auto seed = FocusSanctuaryCopy::stableSeed(own, 0);
  const FocusCopyContext visible{shown.creature.id, shown.creature.name, shown.creature.species, std::nullopt};
  return FocusSanctuaryCopy::encounter(visible, seed);
}
}  // namespace FocusSanctuaryExposurePresentation

namespace FocusSanctuaryRewardPresentation {
FocusSanctuaryRewardContent content(const FocusSession& outcome, std::int64_t zooCount, bool alreadyCollected,
                                    bool collectionVisible) {
  const auto shown = FocusSanctuaryExposurePresentation::identity(outcome.creature, collectionVisible);
  FocusSanctuaryRewardContent result;
  // Every status other than completed gets the gentle ending and leaves claimLabel empty.
  if (outcome.status == FocusSessionStatus::completed) {
    result.title = shown.creature.name + (alreadyCollected ? "又来了" : "来了");
    result.detail = alreadyCollected ? "又一次被这段阅读吸引而来。" : "一段安静的时间，把它引到了你身边。";
    result.systemImage = "pawprint.fill";
    // Visibility changes the label for a first meeting only; a repeat reads the same either way.
    result.claimLabel = alreadyCollected ? "嗯" : (collectionVisible ? "收进图鉴" : "收下相遇");
  } else {
    result.title = "这轮先到这里";
    result.detail = "没关系，回到阅读就好。它先回去，改日再来。";
    result.systemImage = "leaf";
  }
  result.zooAccessibilityLabel = FocusSanctuaryZooEntryPresentation::content(zooCount, false).accessibilityLabel;
  return result;
}
}  // namespace FocusSanctuaryRewardPresentation

}  // namespace ls
