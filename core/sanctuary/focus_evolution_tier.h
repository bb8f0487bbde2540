#pragma once

// The companion's evolution tier and the small enumerations of the evolution rules.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/records/json_coding.h"

namespace ls {

// Ordered by raw value; stored in JSON as that integer.
enum class FocusEvolutionTier : std::int64_t { egg = 0, hatchling = 1, growing = 2, advanced = 3, rare = 4 };

inline constexpr std::array<FocusEvolutionTier, 5> kFocusEvolutionTiers = {
    FocusEvolutionTier::egg, FocusEvolutionTier::hatchling, FocusEvolutionTier::growing,
    FocusEvolutionTier::advanced, FocusEvolutionTier::rare};

constexpr std::int64_t rawValue(FocusEvolutionTier tier) { return static_cast<std::int64_t>(tier); }
// Nothing outside 0...4.
std::optional<FocusEvolutionTier> focusEvolutionTierFromRaw(std::int64_t raw);
// "初见", "熟识", "相伴", "知己", "深契".
std::string_view label(FocusEvolutionTier tier);
// The following tier; nothing after rare.
std::optional<FocusEvolutionTier> next(FocusEvolutionTier tier);

void to_json(Json& json, const FocusEvolutionTier& value);
void from_json(const Json& json, FocusEvolutionTier& value);

// How steadily a completed round was read; selects the purity step.
enum class FocusEvolutionCompletionQuality { steady, resumed, assisted };
std::string_view rawValue(FocusEvolutionCompletionQuality quality);
std::optional<FocusEvolutionCompletionQuality> focusEvolutionCompletionQualityFromRaw(std::string_view raw);
// 0.05, 0.03, 0.01.
double purityStep(FocusEvolutionCompletionQuality quality);

enum class FocusEvolutionFragmentOrigin { completion, gentleSetback, merge };
std::string_view rawValue(FocusEvolutionFragmentOrigin origin);
std::optional<FocusEvolutionFragmentOrigin> focusEvolutionFragmentOriginFromRaw(std::string_view raw);

enum class FocusEvolutionMergeStability { steady, variegated };
std::string_view rawValue(FocusEvolutionMergeStability stability);
std::optional<FocusEvolutionMergeStability> focusEvolutionMergeStabilityFromRaw(std::string_view raw);

}  // namespace ls
