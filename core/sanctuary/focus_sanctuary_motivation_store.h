#pragma once

// Keeps the reading streak and the codex in memory and in one JSON file, rewritten whole after
// every claim under a permit of the write barrier. Not thread-safe: one thread at a time.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records/app_local_data_write_barrier.h"
#include "core/sanctuary/focus_sanctuary_motivation.h"
#include "core/sanctuary/sanctuary_state_file.h"
#include "core/time/clock.h"

namespace ls {

class FocusSanctuaryMotivationStore {
 public:
  using CreatureLookup = std::function<std::optional<FocusCreature>(std::string_view creatureId)>;

  // Loads the file when there is one (an unusable file leaves `snapshot`); without a location
  // the store lives in memory only. No operation reads the clock: a claim's time is its
  // adoption's.
  FocusSanctuaryMotivationStore(FocusSanctuaryMotivationSnapshot snapshot,
                                std::optional<std::filesystem::path> persistenceURL,
                                AppLocalDataWriteBarrier& writeBarrier, std::shared_ptr<const Clock> clock,
                                FocusSanctuaryCalendar calendar);
  FocusSanctuaryMotivationStore(const FocusSanctuaryMotivationStore&) = delete;
  FocusSanctuaryMotivationStore& operator=(const FocusSanctuaryMotivationStore&) = delete;

  const FocusSanctuaryMotivationSnapshot& snapshot() const { return state_; }
  const FocusReadingStreak& streak() const { return state_.streak; }
  const std::map<std::string, FocusCodexEntry>& codex() const { return state_.codex; }

  // Moves the streak to the adoption's day, counts the creature into the codex and writes the
  // file; a failed write is dropped (the state stays in memory). Never throws.
  FocusClaimCeremony recordClaim(const FocusZooAdoption& adoption, const FocusReadingOriginContext& origin);
  // The card with the codex's adoption count for the creature (1 when it has none).
  FocusAdoptionCard adoptionCard(const FocusClaimCeremony& ceremony) const;
  // Newest first adoption first; equal times by creature id.
  std::vector<FocusCodexEntry> codexEntriesSorted() const;
  // One card per codex entry whose creature the lookup and the catalogue know, in that order.
  std::vector<FocusCreatureCodexCard> codexCards(const CreatureLookup& creatureLookup) const;

 private:
  void persist();

  std::shared_ptr<const Clock> clock_;
  FocusSanctuaryCalendar calendar_;
  SanctuaryStateFile file_;
  FocusSanctuaryMotivationSnapshot state_;
};

}  // namespace ls
