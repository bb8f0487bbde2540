/*
 * Turns the list of adoptions into what the collection shows, keeping no state of its own. zooPage
 * picks the page, cards reduces the adoptions to one card per species for the grid, and
 * selectedAdoption finds the one adoption that the companion page's content is written from.
 * Habitat and rarity are looked up by creature id when the text is made, so they follow the
 * catalog and not the stored adoption.
 */
#include "app/sanctuary/sanctuary_collection_presentation.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "app/sanctuary/sanctuary_presentation.h"
#include "core/sanctuary/focus_sanctuary_evolution.h"
#include "core/time/calendar.h"

namespace ls {

namespace {
// For a creature the catalog does not list, the choice of habitat is left to habitat(), which
// returns a reference, so callers have no null to check.
const FocusHabitat& habitatOf(const FocusCreature& creature) {
  const auto* entry = FocusSanctuaryMotivation::catalogEntry(creature.id);
  return FocusSanctuaryMotivation::habitat(entry ? std::string_view(entry->habitatId) : "");
}
// A creature missing from the catalog counts as common.
FocusCreatureRarity rarityOf(const FocusCreature& creature) {
  const auto* entry = FocusSanctuaryMotivation::catalogEntry(creature.id);
  return entry ? entry->rarity : FocusCreatureRarity::common;
}
}  // namespace

namespace SanctuaryCompanionPresentation {
SanctuaryCompanionContent content(const FocusZooAdoption& adoption) {
  const auto& creature = adoption.creature;
  SanctuaryCompanionContent c;
  c.name = creature.name;
  c.species = creature.species;
  c.tagline = FocusSanctuarySpeciesAssets::tagline(creature.species);
  c.habitatName = habitatOf(creature).name;
  // The companion page takes the rarity's label(), whereas the cards use rarityLabel() below, so a
  // change of wording has to be made in both places.
  c.rarityLabel = std::string(label(rarityOf(creature)));
  c.adoptionLine = calendar::dayKey(adoption.adoptedAt) + " 住进图鉴";
  return c;
}

std::string statusText(bool isSelected) {
  return isSelected ? "它把位置挪到你的阅读灯旁，正陪你读。" : "它在自己的书页里休息，随时等你来叫。";
}
}  // namespace SanctuaryCompanionPresentation

namespace FocusSanctuaryZooGridPresentation {
std::string rarityLabel(FocusCreatureRarity rarity) {
  switch (rarity) {
    case FocusCreatureRarity::common: return "常见";
    case FocusCreatureRarity::uncommon: return "少见·灯下偶遇";
    case FocusCreatureRarity::rare: return "稀有·夜读奇缘";
    case FocusCreatureRarity::legendary: return "传说·孤本珍兽";
  }
  // Reached only by a value outside the enum; leaving out a default case lets the compiler warn
  // when a rarity is added.
  return "常见";
}

// With a hare adopted at 10, an owl at 20 and another hare at 15, kept grows to [0, 1], then
// becomes [2, 1]; sorting by time gives the owl Nº 01 and the later hare Nº 02.
std::vector<FocusSanctuaryZooCardContent> cards(const std::vector<FocusZooAdoption>& adoptions) {
  // The latest adoption of each species; a later one with the same time does not replace it.
  std::map<std::string, std::size_t> keptBySpecies;
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < adoptions.size(); ++i) {
    // The map stores a position in kept, not in adoptions, so a later adoption can replace its
    // species' entry in place. kept.size() is the slot that the push_back below fills.
    auto [it, inserted] = keptBySpecies.try_emplace(adoptions[i].creature.species, kept.size());
    if (inserted) {
      kept.push_back(i);
    } else if (adoptions[i].adoptedAt > adoptions[kept[it->second]].adoptedAt) {
      kept[it->second] = i;
    }
  }
  // Being stable, the sort leaves species with equal times in the order they first appear in
  // adoptions.
  std::stable_sort(kept.begin(), kept.end(),
                   [&](std::size_t a, std::size_t b) { return adoptions[a].adoptedAt > adoptions[b].adoptedAt; });

  std::vector<FocusSanctuaryZooCardContent> result;
  result.reserve(kept.size());
  for (std::size_t position = 0; position < kept.size(); ++position) {
    const auto& adoption = adoptions[kept[position]];
    const auto& creature = adoption.creature;
    FocusSanctuaryZooCardContent c;
    c.id = creature.id;
    c.name = creature.name;
    c.species = creature.species;
    c.rarity = rarityOf(creature);
    c.rarityLabel = rarityLabel(c.rarity);
    c.habitatName = habitatOf(creature).name;
    c.emoji = FocusSanctuarySpeciesAssets::emoji(creature.species);
    c.blurb = FocusSanctuarySpeciesAssets::tagline(creature.species);
    c.acquiredDateLabel = calendar::dayKey(adoption.adoptedAt);
    c.tierLabel = adoption.tierAtAdoption ? std::string(label(*adoption.tierAtAdoption)) : std::string();
    char plate[32];
    // Numbers follow the display order, so a plate is not a lasting id: a newer species pushes the
    // others back. Position 7 gives "Nº 07" and 100 gives "Nº 100".
    std::snprintf(plate, sizeof plate, "Nº %02zu", position + 1);
    c.plateIndex = plate;
    result.push_back(std::move(c));
  }
  return result;
}

std::set<std::string> ownedCreatureIds(const std::vector<FocusZooAdoption>& adoptions) {
  std::set<std::string> ids;
  for (const auto& adoption : adoptions) ids.insert(adoption.creature.id);
  return ids;
}

// Matches by creature id, where cards groups by species. The result is a copy, so it does not
// depend on the list staying alive.
std::optional<FocusZooAdoption> selectedAdoption(const std::vector<FocusZooAdoption>& adoptions,
                                                 const std::optional<std::string>& creatureId) {
  if (!creatureId) return std::nullopt;
  const FocusZooAdoption* best = nullptr;
  for (const auto& adoption : adoptions) {
    if (adoption.creature.id != *creatureId) continue;
    if (!best || adoption.adoptedAt > best->adoptedAt) best = &adoption;
  }
  if (!best) return std::nullopt;
  return *best;
}
}  // namespace FocusSanctuaryZooGridPresentation

// The chief's id is tested before the adoptions, so its page opens even with an empty collection.
// An id without an adoption falls through to the empty page or the grid.
FocusSanctuaryZooPage zooPage(const std::vector<FocusZooAdoption>& adoptions,
                              const std::optional<std::string>& selectedCreatureId) {
  if (selectedCreatureId && *selectedCreatureId == FocusSanctuaryExposurePresentation::chiefCreatureId) {
    return FocusSanctuaryZooPage::chief;
  }
  if (FocusSanctuaryZooGridPresentation::selectedAdoption(adoptions, selectedCreatureId)) {
    return FocusSanctuaryZooPage::companion;
  }
  return adoptions.empty() ? FocusSanctuaryZooPage::empty : FocusSanctuaryZooPage::grid;
}

namespace ChiefTindrelPresentation {
std::string relationshipName(FocusEvolutionTier tier) { return std::string(label(tier)); }

// Depends on the tier alone; movement within a tier shows in growthProgress.
double litFraction(FocusEvolutionTier tier) {
  switch (tier) {
    case FocusEvolutionTier::egg: return 0.12;
    case FocusEvolutionTier::hatchling: return 0.35;
    case FocusEvolutionTier::growing: return 0.55;
    case FocusEvolutionTier::advanced: return 0.78;
    case FocusEvolutionTier::rare: return 1.0;
  }
  return 0.12;
}

double growthProgress(FocusEvolutionTier tier, std::int64_t growthEnergy) {
  return FocusSanctuaryEvolution::continuousProgress(growthEnergy, FocusSanctuaryEvolution::energyRange(tier));
}

std::string growthAccessibilityLabel(FocusEvolutionTier tier) {
  return "成长阶段：" + relationshipName(tier) + "，月相进度";
}
}  // namespace ChiefTindrelPresentation

}  // namespace ls
