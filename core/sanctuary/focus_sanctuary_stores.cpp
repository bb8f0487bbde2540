/*
 * Opens the four sanctuary stores over one data directory and links them when a reward is claimed.
 * A claim takes its tier from the evolution store, makes the adoption in the session store, and
 * passes a new adoption on to the motivation store.
 */
#include "core/sanctuary/focus_sanctuary_stores.h"

#include <string>

#include "core/sanctuary/focus_sanctuary_files.h"

namespace ls {

FocusSanctuaryStores FocusSanctuaryStores::open(const std::optional<std::filesystem::path>& dataDirectory,
                                                AppLocalDataWriteBarrier& writeBarrier,
                                                FocusSanctuaryCalendar calendar, std::shared_ptr<const Clock> clock,
                                                FocusCompletionInputSanitizer sanitizer) {
  auto file = [&](std::string_view name) -> std::optional<std::filesystem::path> {
    // Without a directory, every store receives no path.
    if (!dataDirectory) return std::nullopt;
    return *dataDirectory / std::string(name);
  };
  FocusSanctuaryStores stores;
  stores.sessions = std::make_unique<FocusSanctuaryStore>(FocusSanctuarySnapshot{}, file(FocusSanctuaryFiles::sessions),
                                                          writeBarrier, clock);
  stores.evolution = std::make_unique<FocusSanctuaryEvolutionStore>(
      FocusSanctuaryEvolutionSnapshot{}, file(FocusSanctuaryFiles::evolution), writeBarrier, calendar,
      FocusSanctuaryFeatureFlags::default_, nullptr, std::move(sanitizer));
  stores.companion = std::make_unique<FocusSanctuaryCompanionStore>(FocusSanctuaryCompanionSnapshot{},
                                                                    file(FocusSanctuaryFiles::companion), writeBarrier);
  // Shares the clock with the session store and the calendar with the evolution store.
  stores.motivation = std::make_unique<FocusSanctuaryMotivationStore>(
      FocusSanctuaryMotivationSnapshot{}, file(FocusSanctuaryFiles::motivation), writeBarrier, clock, calendar);
  return stores;
}

FocusSanctuaryStores::Claim FocusSanctuaryStores::claim(const FocusUuid& sessionId,
                                                        const FocusReadingOriginContext& origin,
                                                        std::optional<Timestamp> at) {
  // Taken as a number before the claim, because snapshot() refers to the live state and would
  // already show the new size afterwards.
  std::size_t adoptedBefore = sessions->snapshot().zoo.size();
  Claim result{sessions->claimReward(sessionId, evolution->evolutionTier(), at), std::nullopt};
  // claimReward returns an old adoption for a repeated claim, and only the zoo's growth tells the
  // cases apart. Going from 3 to 4 records a ceremony; staying at 4 leaves it absent, so the
  // streak and codex are not counted twice.
  if (sessions->snapshot().zoo.size() > adoptedBefore) result.ceremony = motivation->recordClaim(result.adoption, origin);
  return result;
}

}  // namespace ls
