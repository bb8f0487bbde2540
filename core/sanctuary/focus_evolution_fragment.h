#pragma once

// A fragment is what one focus round (or one merge) leaves behind; progress and merge results are
// what the evolution store answers after a round or a merge.

#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>

#include "core/records/json_coding.h"
#include "core/sanctuary/focus_evolution_tier.h"
#include "core/sanctuary/focus_uuid.h"
#include "core/time/timestamp.h"

namespace ls {

struct FocusEvolutionFragment {
  FocusUuid id;
  // Only fragments of one habitat merge.
  std::string habitatId;
  FocusEvolutionTier tier = FocusEvolutionTier::egg;
  double purity = 0.2;
  std::int64_t growthEnergy = 0;
  FocusEvolutionFragmentOrigin origin = FocusEvolutionFragmentOrigin::completion;
  Timestamp createdAt{};
  bool isVariegated = false;

  FocusEvolutionFragment() = default;
  // Clamps purity to 0.2...1.0 and the energy to at least 0; decoding keeps stored values as is.
  FocusEvolutionFragment(FocusUuid id, std::string habitatId, FocusEvolutionTier tier, double purity,
                         std::int64_t growthEnergy, FocusEvolutionFragmentOrigin origin, Timestamp createdAt,
                         bool isVariegated);

  friend bool operator==(const FocusEvolutionFragment&, const FocusEvolutionFragment&) = default;
};

// Keys are the field names, all required; the tier as its integer, the origin as its text.
void to_json(Json& json, const FocusEvolutionFragment& value);
void from_json(const Json& json, FocusEvolutionFragment& value);

struct FocusEvolutionProgress {
  // Energy actually granted (0 when nothing was).
  std::int64_t growthEnergyDelta = 0;
  double purityBefore = 0;
  double purityAfter = 0;
  FocusEvolutionTier tierBefore = FocusEvolutionTier::egg;
  FocusEvolutionTier tierAfter = FocusEvolutionTier::egg;
  std::optional<FocusEvolutionFragment> fragment;
  std::string feedback;

  bool didAdvanceTier() const { return rawValue(tierBefore) < rawValue(tierAfter); }

  friend bool operator==(const FocusEvolutionProgress&, const FocusEvolutionProgress&) = default;
};

struct FocusEvolutionMergeResult {
  FocusEvolutionFragment fragment;
  std::set<FocusUuid, FocusUuidLess> consumedFragmentIds;
  FocusEvolutionMergeStability stability = FocusEvolutionMergeStability::steady;
  FocusEvolutionTier tierBefore = FocusEvolutionTier::egg;
  FocusEvolutionTier tierAfter = FocusEvolutionTier::egg;

  friend bool operator==(const FocusEvolutionMergeResult&, const FocusEvolutionMergeResult&) = default;
};

// Why a merge was refused; compared by case, no message of its own.
class FocusEvolutionMergeError : public std::exception {
 public:
  enum class Kind { fragmentNotFound, sameFragment, recipeMismatch, tierCannotEvolve };
  explicit FocusEvolutionMergeError(Kind kind) noexcept : kind_(kind) {}
  Kind kind() const noexcept { return kind_; }
  // Names the case for logs.
  const char* what() const noexcept override;
  friend bool operator==(const FocusEvolutionMergeError& a, const FocusEvolutionMergeError& b) noexcept {
    return a.kind_ == b.kind_;
  }

 private:
  Kind kind_;
};

}  // namespace ls
