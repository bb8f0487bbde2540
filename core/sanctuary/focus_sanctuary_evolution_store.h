#pragma once

// The companion's growth: every focus round turns into energy (at most 96 a day), purity, the
// evolution tier, a reading streak and a fragment; two fragments of one tier and habitat merge
// into one of the next. Kept in memory and in "focus-sanctuary-evolution.json", rewritten whole
// after every round under a permit of the write barrier. Not thread-safe: one thread at a time.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/app_local_data_write_barrier.h"
#include "core/records/json_coding.h"
#include "core/sanctuary/focus_evolution_fragment.h"
#include "core/sanctuary/focus_sanctuary_feature_flags.h"
#include "core/sanctuary/focus_sanctuary_motivation.h"
#include "core/sanctuary/sanctuary_state_file.h"

namespace ls {

struct FocusSanctuaryEvolutionSnapshot {
  std::int64_t growthEnergy = 0;  // never decreases
  double purity = 0.76;
  FocusEvolutionTier tier = FocusEvolutionTier::egg;  // never decreases
  FocusReadingStreak streak;
  std::int64_t completedRounds = 0;
  std::int64_t gentleSetbackCount = 0;
  std::int64_t mergeCount = 0;
  std::vector<FocusEvolutionFragment> fragments;  // oldest first
  std::map<std::string, std::int64_t> dailyGrowthEnergy;         // by day key
  std::map<std::string, std::int64_t> dailyVariegatedFragments;  // by day key

  // The application's initial state: no energy, purity 0.76, egg, no streak, nothing else.
  FocusSanctuaryEvolutionSnapshot() = default;
  // Clamps energy, counters and day values to at least 0 and purity to 0.2...1.0; decoding keeps
  // stored values as they are.
  FocusSanctuaryEvolutionSnapshot(std::int64_t growthEnergy, double purity, FocusEvolutionTier tier,
                                  FocusReadingStreak streak, std::int64_t completedRounds,
                                  std::int64_t gentleSetbackCount, std::int64_t mergeCount,
                                  std::vector<FocusEvolutionFragment> fragments,
                                  std::map<std::string, std::int64_t> dailyGrowthEnergy,
                                  std::map<std::string, std::int64_t> dailyVariegatedFragments);

  friend bool operator==(const FocusSanctuaryEvolutionSnapshot&, const FocusSanctuaryEvolutionSnapshot&) = default;
};

// Keys are the field names, all required.
void to_json(Json& json, const FocusSanctuaryEvolutionSnapshot& value);
void from_json(const Json& json, FocusSanctuaryEvolutionSnapshot& value);

// A round's reading time and interruptions, repaired into range.
struct FocusCompletionInputs {
  std::int64_t activeSeconds = 0;
  std::int64_t distractionCount = 0;
};
// The application passes the reading metrics' completion policy, which also records what it
// repaired; the default limits active time to 0...14400 s and takes a negative count as 0.
using FocusCompletionInputSanitizer =
    std::function<FocusCompletionInputs(std::int64_t activeSeconds, std::int64_t distractionCount)>;

class FocusSanctuaryEvolutionStore {
 public:
  // Loads the file (an unusable one leaves `snapshot`) and raises the tier to its energy's.
  FocusSanctuaryEvolutionStore(FocusSanctuaryEvolutionSnapshot snapshot,
                               std::optional<std::filesystem::path> persistenceURL,
                               AppLocalDataWriteBarrier& writeBarrier, FocusSanctuaryCalendar calendar,
                               FocusSanctuaryFeatureFlags featureFlags, FocusUuidSource uuid = nullptr,
                               FocusCompletionInputSanitizer sanitizer = nullptr);
  FocusSanctuaryEvolutionStore(const FocusSanctuaryEvolutionStore&) = delete;
  FocusSanctuaryEvolutionStore& operator=(const FocusSanctuaryEvolutionStore&) = delete;

  const FocusSanctuaryEvolutionSnapshot& snapshot() const { return state_; }
  std::int64_t growthEnergy() const { return state_.growthEnergy; }
  double purity() const { return state_.purity; }
  FocusEvolutionTier evolutionTier() const { return state_.tier; }
  const FocusReadingStreak& streak() const { return state_.streak; }
  const std::vector<FocusEvolutionFragment>& fragments() const { return state_.fragments; }

  // Both save at the end, also when nothing changed; a failed save is dropped (logged) and the
  // change stays in memory. Never throw.
  FocusEvolutionProgress recordCompletion(const std::string& habitatId, Timestamp completedAt,
                                          FocusEvolutionCompletionQuality quality, std::int64_t activeSeconds,
                                          std::int64_t distractionCount);
  FocusEvolutionProgress recordFailure(const std::string& habitatId, Timestamp failedAt);
  // Throws FocusEvolutionMergeError before any change; saves after a success.
  FocusEvolutionMergeResult merge(const FocusUuid& a, const FocusUuid& b, Timestamp at);

 private:
  std::int64_t grantGrowthEnergy(std::int64_t requested, const std::string& day);
  void raiseTierToEnergy();
  void persist();

  FocusSanctuaryCalendar calendar_;
  FocusSanctuaryFeatureFlags featureFlags_;
  FocusUuidSource uuid_;
  FocusCompletionInputSanitizer sanitizer_;
  SanctuaryStateFile file_;
  FocusSanctuaryEvolutionSnapshot state_;
};

}  // namespace ls
