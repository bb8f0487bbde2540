/*
 * Records each claim in the streak and codex, saves both, and builds cards from them. recordClaim
 * changes the shared state, describes the result in a ceremony and then persists it; the card
 * methods only read that state. The rules themselves come from FocusSanctuaryMotivation, and this
 * class supplies the stored values and the calendar.
 */
#include "core/sanctuary/focus_sanctuary_motivation_store.h"

#include <algorithm>

#include "core/json/json.h"
#include "core/log/log.h"
#include "core/sanctuary/saturating.h"

namespace ls {

FocusSanctuaryMotivationStore::FocusSanctuaryMotivationStore(FocusSanctuaryMotivationSnapshot snapshot,
                                                             std::optional<std::filesystem::path> persistenceURL,
                                                             AppLocalDataWriteBarrier& writeBarrier,
                                                             std::shared_ptr<const Clock> clock,
                                                             FocusSanctuaryCalendar calendar)
    : clock_(clock ? std::move(clock) : SystemClock::shared()),
      calendar_(std::move(calendar)),
      file_(std::move(persistenceURL), writeBarrier),
      state_(std::move(snapshot)) {
  // Runs after state_ holds the given snapshot, so loaded data replaces it. The JSON is decoded
  // completely before the assignment, so a decoding error cannot leave a half-filled state.
  file_.load([&](const Json& json) { state_ = json.get<FocusSanctuaryMotivationSnapshot>(); });
}

FocusClaimCeremony FocusSanctuaryMotivationStore::recordClaim(const FocusZooAdoption& adoption,
                                                              const FocusReadingOriginContext& origin) {
  namespace motivation = FocusSanctuaryMotivation;
  // Comes first because the rarity, the message and the ceremony's streak below all read the
  // updated value. Streaks go by the adoption's day, so a claim with an earlier date restarts the
  // count.
  state_.streak = motivation::advanceStreak(state_.streak, motivation::dayKey(adoption.adoptedAt, calendar_));

  // A creature the catalogue does not know is shown as its first creature, under its own id.
  const FocusCreatureCatalogEntry* entry = motivation::catalogEntry(adoption.creature.id);
  // Only the displayed catalogue data falls back. The codex entry keeps the creature's own id, and
  // codexCards later leaves it out because codexCard looks that id up again.
  if (!entry) entry = &motivation::catalog().front();
  const FocusHabitat& habitat = motivation::habitat(entry->habitatId);
  std::string readingOrigin = motivation::readingOrigin(adoption.creature.name, origin);

  bool isNewDiscovery = false;
  if (auto known = state_.codex.find(adoption.creature.id); known != state_.codex.end()) {
    // A repeat adoption changes only the count; the first time, habitat and reading origin stay as
    // first recorded. Each call adds one, so call this once per new adoption.
    known->second.adoptionCount = sanctuary_math::add(known->second.adoptionCount, 1);
  } else {
    isNewDiscovery = true;
    state_.codex.emplace(adoption.creature.id, FocusCodexEntry(adoption.creature.id, adoption.adoptedAt, 1,
                                                               entry->habitatId, readingOrigin));
  }

  FocusClaimCeremony ceremony;
  ceremony.adoption = adoption;
  ceremony.rarity = motivation::effectiveRarity(entry->rarity, state_.streak);
  ceremony.rarityLabel = codexBadge(ceremony.rarity);
  ceremony.biography = entry->biography;
  ceremony.habitat = habitat;
  ceremony.readingOrigin = std::move(readingOrigin);
  ceremony.streak = state_.streak;
  ceremony.streakMessage = motivation::streakMessage(state_.streak);
  ceremony.isNewDiscovery = isNewDiscovery;
  // Must follow the codex insertion so that a new discovery is included: the sixth creature reads
  // 6, not 5.
  ceremony.codexProgress =
      motivation::codexProgress(state_.discoveredCount(), FocusSanctuaryMotivationSnapshot::totalCatalogCount());
  persist();
  return ceremony;
}

FocusAdoptionCard FocusSanctuaryMotivationStore::adoptionCard(const FocusClaimCeremony& ceremony) const {
  auto entry = state_.codex.find(ceremony.adoption.creature.id);
  return FocusSanctuaryMotivation::adoptionCard(ceremony, entry == state_.codex.end() ? 1 : entry->second.adoptionCount);
}

std::vector<FocusCodexEntry> FocusSanctuaryMotivationStore::codexEntriesSorted() const {
  std::vector<FocusCodexEntry> entries;
  entries.reserve(state_.codex.size());
  for (const auto& [id, entry] : state_.codex) entries.push_back(entry);
  // The map is ordered by creature id, so a stable sort orders equal times by id.
  std::stable_sort(entries.begin(), entries.end(), [](const FocusCodexEntry& a, const FocusCodexEntry& b) {
    return a.firstAdoptedAt > b.firstAdoptedAt;
  });
  return entries;
}

std::vector<FocusCreatureCodexCard> FocusSanctuaryMotivationStore::codexCards(
    const CreatureLookup& creatureLookup) const {
  std::vector<FocusCreatureCodexCard> cards;
  for (const auto& entry : codexEntriesSorted()) {
    // An empty lookup function would throw if called, so it is treated as knowing no creature and
    // the result is an empty list.
    std::optional<FocusCreature> creature = creatureLookup ? creatureLookup(entry.creatureId) : std::nullopt;
    if (!creature) continue;
    if (auto card = FocusSanctuaryMotivation::codexCard(*creature, entry, state_.streak)) cards.push_back(*card);
  }
  return cards;
}

void FocusSanctuaryMotivationStore::persist() {
  try {
    // The conversion to JSON is inside the try as well, so a failure there is also logged and the
    // claim still returns its ceremony.
    file_.persist(Json(state_));
  } catch (const std::exception& e) {
    logger("focus-sanctuary").error(std::string("motivation state not saved: ") + e.what());
  }
}

}  // namespace ls
