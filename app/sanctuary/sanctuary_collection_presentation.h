#pragma once

// The collection's texts: one animal card per species, the companion page of an adopted
// creature, which adoption a creature id opens, and the chief mascot's growth row. Pure; dates
// are written in the process's local time zone.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/sanctuary/focus_sanctuary_catalog.h"
#include "core/sanctuary/focus_session.h"

namespace ls {

struct SanctuaryCompanionContent {
  std::string name;
  std::string species;
  std::string tagline;
  std::string habitatName;
  std::string rarityLabel;
  std::string adoptionLine;
  friend bool operator==(const SanctuaryCompanionContent&, const SanctuaryCompanionContent&) = default;
};

namespace SanctuaryCompanionPresentation {
SanctuaryCompanionContent content(const FocusZooAdoption& adoption);
// The footer's status line: beside the reading lamp while chosen, resting otherwise.
std::string statusText(bool isSelected);
// Shown when the store refuses or fails to keep the choice.
inline constexpr const char* notAdoptedStatus = "它还没有住进你的图鉴。";
}  // namespace SanctuaryCompanionPresentation

struct FocusSanctuaryZooCardContent {
  std::string id;
  std::string emoji;
  std::string name;
  std::string species;
  std::string blurb;
  std::string acquiredDateLabel;
  std::string tierLabel;
  FocusCreatureRarity rarity = FocusCreatureRarity::common;
  std::string rarityLabel;
  std::string habitatName;
  std::string plateIndex;
  friend bool operator==(const FocusSanctuaryZooCardContent&, const FocusSanctuaryZooCardContent&) = default;
};

namespace FocusSanctuaryZooGridPresentation {
// One card per species, from its latest adoption (the first of equal times), newest first.
std::vector<FocusSanctuaryZooCardContent> cards(const std::vector<FocusZooAdoption>& adoptions);
// "常见", "少见·灯下偶遇", "稀有·夜读奇缘", "传说·孤本珍兽".
std::string rarityLabel(FocusCreatureRarity rarity);
std::set<std::string> ownedCreatureIds(const std::vector<FocusZooAdoption>& adoptions);
// The latest adoption of the creature (the first of equal times); none without an id or a match.
std::optional<FocusZooAdoption> selectedAdoption(const std::vector<FocusZooAdoption>& adoptions,
                                                 const std::optional<std::string>& creatureId);
}  // namespace FocusSanctuaryZooGridPresentation

// What the collection shows, decided from its inputs alone.
enum class FocusSanctuaryZooPage { chief, companion, empty, grid };
FocusSanctuaryZooPage zooPage(const std::vector<FocusZooAdoption>& adoptions,
                              const std::optional<std::string>& selectedCreatureId);

namespace ChiefTindrelPresentation {
// The relationship name of the tier (the tier's own name).
std::string relationshipName(FocusEvolutionTier tier);
// The lit share of the moon glyph: 0.12, 0.35, 0.55, 0.78, 1.
double litFraction(FocusEvolutionTier tier);
// Progress of the energy within the tier's range, 0...1 (1 in the last tier).
double growthProgress(FocusEvolutionTier tier, std::int64_t growthEnergy);
// "成长阶段：" + name + "，月相进度".
std::string growthAccessibilityLabel(FocusEvolutionTier tier);
}  // namespace ChiefTindrelPresentation

}  // namespace ls
