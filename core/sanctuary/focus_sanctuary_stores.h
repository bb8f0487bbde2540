#pragma once

// The four sanctuary stores as the application keeps them: one of each for the whole run, their
// files side by side in the data folder, all behind the one write barrier. The motivation store
// (streak and codex) is owned here too and follows every new adoption.

#include <filesystem>
#include <memory>
#include <optional>

#include "core/sanctuary/focus_sanctuary_companion_store.h"
#include "core/sanctuary/focus_sanctuary_evolution_store.h"
#include "core/sanctuary/focus_sanctuary_motivation_store.h"
#include "core/sanctuary/focus_sanctuary_store.h"

namespace ls {

struct FocusSanctuaryStores {
  std::unique_ptr<FocusSanctuaryStore> sessions;
  std::unique_ptr<FocusSanctuaryEvolutionStore> evolution;
  std::unique_ptr<FocusSanctuaryCompanionStore> companion;
  std::unique_ptr<FocusSanctuaryMotivationStore> motivation;

  // Opens each store on its file in `dataDirectory` (none: every store in memory only), from the
  // initial states: no sessions, the initial evolution snapshot with the default feature flags,
  // no companion, no streak or codex. Nothing is written until something changes.
  static FocusSanctuaryStores open(const std::optional<std::filesystem::path>& dataDirectory,
                                   AppLocalDataWriteBarrier& writeBarrier, FocusSanctuaryCalendar calendar = {},
                                   std::shared_ptr<const Clock> clock = nullptr,
                                   FocusCompletionInputSanitizer sanitizer = nullptr);

  struct Claim {
    FocusZooAdoption adoption;
    // Present when this call adopted the creature; a session claimed before gives its earlier
    // adoption and no ceremony, so the codex counts each adoption once.
    std::optional<FocusClaimCeremony> ceremony;
  };
  // Claims a completed session's creature at the companion's current tier and records a new
  // adoption in the streak and codex. Throws what FocusSanctuaryStore::claimReward throws.
  Claim claim(const FocusUuid& sessionId, const FocusReadingOriginContext& origin = {},
              std::optional<Timestamp> at = std::nullopt);
};

}  // namespace ls
