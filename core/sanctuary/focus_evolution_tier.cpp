/*
 * Converts the evolution enumerations to and from their stored form: the tier as an integer, the
 * completion quality, fragment origin and merge stability as texts held in one constant table
 * each. One table serves both directions, so the text that is written is also the text that is
 * accepted on reading. The range check in focusEvolutionTierFromRaw guards both decoding a tier
 * and stepping to the next one.
 */
#include "core/sanctuary/focus_evolution_tier.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

constexpr RawValues<FocusEvolutionCompletionQuality, 3> kQuality{{{
    {FocusEvolutionCompletionQuality::steady, "steady"},
    {FocusEvolutionCompletionQuality::resumed, "resumed"},
    {FocusEvolutionCompletionQuality::assisted, "assisted"},
}}};

constexpr RawValues<FocusEvolutionFragmentOrigin, 3> kOrigin{{{
    {FocusEvolutionFragmentOrigin::completion, "completion"},
    {FocusEvolutionFragmentOrigin::gentleSetback, "gentleSetback"},
    {FocusEvolutionFragmentOrigin::merge, "merge"},
}}};

constexpr RawValues<FocusEvolutionMergeStability, 2> kStability{{{
    {FocusEvolutionMergeStability::steady, "steady"},
    {FocusEvolutionMergeStability::variegated, "variegated"},
}}};

}  // namespace

// The bound 4 is the raw value of rare, so a tier added after it needs this limit raised along
// with a new label. Checking before the cast keeps a number without an enumerator from becoming a
// tier.
std::optional<FocusEvolutionTier> focusEvolutionTierFromRaw(std::int64_t raw) {
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<FocusEvolutionTier>(raw);
}

std::string_view label(FocusEvolutionTier tier) {
  switch (tier) {
    case FocusEvolutionTier::egg: return "初见";
    case FocusEvolutionTier::hatchling: return "熟识";
    case FocusEvolutionTier::growing: return "相伴";
    case FocusEvolutionTier::advanced: return "知己";
    case FocusEvolutionTier::rare: return "深契";
  }
  return {};
}

// Relies on consecutive raw values: growing (2) gives 3, which is advanced, while rare (4) gives
// 5, which the range check turns into nullopt.
std::optional<FocusEvolutionTier> next(FocusEvolutionTier tier) { return focusEvolutionTierFromRaw(rawValue(tier) + 1); }

void to_json(Json& json, const FocusEvolutionTier& value) { json = rawValue(value); }

void from_json(const Json& json, FocusEvolutionTier& value) {
  auto tier = focusEvolutionTierFromRaw(json_fields::toInt64(json, "tier"));
  // This call must not return, because the next line dereferences the optional.
  if (!tier) json_fields::fail("tier", "is not a tier");
  value = *tier;
}

std::string_view rawValue(FocusEvolutionCompletionQuality quality) { return kQuality.toRaw(quality); }
std::optional<FocusEvolutionCompletionQuality> focusEvolutionCompletionQualityFromRaw(std::string_view raw) {
  return kQuality.fromRaw(raw);
}

double purityStep(FocusEvolutionCompletionQuality quality) {
  switch (quality) {
    case FocusEvolutionCompletionQuality::steady: return 0.05;
    case FocusEvolutionCompletionQuality::resumed: return 0.03;
    case FocusEvolutionCompletionQuality::assisted: return 0.01;
  }
  return 0;
}

std::string_view rawValue(FocusEvolutionFragmentOrigin origin) { return kOrigin.toRaw(origin); }
std::optional<FocusEvolutionFragmentOrigin> focusEvolutionFragmentOriginFromRaw(std::string_view raw) {
  return kOrigin.fromRaw(raw);
}

std::string_view rawValue(FocusEvolutionMergeStability stability) { return kStability.toRaw(stability); }
std::optional<FocusEvolutionMergeStability> focusEvolutionMergeStabilityFromRaw(std::string_view raw) {
  return kStability.fromRaw(raw);
}

}  // namespace ls
