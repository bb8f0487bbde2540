#pragma once

// The fixed reference data of the collection: the four habitats, each pool creature's rarity,
// habitat and biography, the rarity scale with its labels, and each species' emoji and tagline.
// Built in, never stored; every lookup compares texts exactly and may run on any thread.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/records/json_coding.h"

namespace ls {

// In ascending order.
enum class FocusCreatureRarity { common, uncommon, rare, legendary };

inline constexpr std::array<FocusCreatureRarity, 4> kFocusCreatureRarities = {
    FocusCreatureRarity::common, FocusCreatureRarity::uncommon, FocusCreatureRarity::rare,
    FocusCreatureRarity::legendary};

std::string_view rawValue(FocusCreatureRarity rarity);
std::optional<FocusCreatureRarity> focusCreatureRarityFromRaw(std::string_view raw);
// "常见", "少见", "稀有", "传说".
std::string_view label(FocusCreatureRarity rarity);
// "纸页常客", "灯下偶遇", "夜读奇缘", "孤本珍兽".
std::string_view codexBadge(FocusCreatureRarity rarity);

struct FocusHabitat {
  std::string id;
  std::string name;
  std::string blurb;
  friend bool operator==(const FocusHabitat&, const FocusHabitat&) = default;
};

struct FocusCreatureCatalogEntry {
  std::string creatureId;
  FocusCreatureRarity rarity = FocusCreatureRarity::common;
  std::string habitatId;
  std::string biography;
  friend bool operator==(const FocusCreatureCatalogEntry&, const FocusCreatureCatalogEntry&) = default;
};

struct FocusSanctuarySpeciesAsset {
  std::string species;
  std::string emoji;
  std::string tagline;
  friend bool operator==(const FocusSanctuarySpeciesAsset&, const FocusSanctuarySpeciesAsset&) = default;
};

// Keys are the field names, all required; the rarity as its text (an unknown text fails).
void to_json(Json& json, const FocusCreatureRarity& value);
void from_json(const Json& json, FocusCreatureRarity& value);
void to_json(Json& json, const FocusHabitat& value);
void from_json(const Json& json, FocusHabitat& value);
void to_json(Json& json, const FocusCreatureCatalogEntry& value);
void from_json(const Json& json, FocusCreatureCatalogEntry& value);

namespace FocusSanctuaryMotivation {

std::span<const FocusHabitat> habitats();
// One entry per pool creature, in pool order.
std::span<const FocusCreatureCatalogEntry> catalog();
const FocusCreatureCatalogEntry* catalogEntry(std::string_view creatureId);
// The habitat with that id; "ink-garden" (墨香园) for any other text.
const FocusHabitat& habitat(std::string_view habitatId);

}  // namespace FocusSanctuaryMotivation

namespace FocusSanctuarySpeciesAssets {

inline constexpr std::string_view fallbackEmoji = "🐾";
inline constexpr std::string_view fallbackTagline = "纸页背面的小生灵";

std::span<const FocusSanctuarySpeciesAsset> all();
const FocusSanctuarySpeciesAsset* asset(std::string_view species);
std::string emoji(std::string_view species);
std::string tagline(std::string_view species);
// "纸页背面隐约看见" + the tagline + "。".
std::string silhouetteCue(std::string_view species);

}  // namespace FocusSanctuarySpeciesAssets

}  // namespace ls
