/*
 * Holds the built-in habitats, creature entries and species assets in function-local tables, and
 * answers lookups by scanning them or, for species, through a hash index. The lookups hand out
 * pointers, references and spans into those tables, which are constant and live until the program
 * ends, so callers need not copy or free anything. A creature entry leads to its habitat through
 * habitatId, while emoji and tagline are keyed by species name instead of creature id. Misses
 * differ: a creature or species asset gives null, a habitat gives the first row, and emoji and
 * tagline give fallback texts.
 */
#include "core/sanctuary/focus_sanctuary_catalog.h"

#include <unordered_map>

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

// These texts are what JSON stores for a rarity, so changing one makes values saved under the old
// text fail to decode.
constexpr RawValues<FocusCreatureRarity, 4> kRarity{{{
    {FocusCreatureRarity::common, "common"},
    {FocusCreatureRarity::uncommon, "uncommon"},
    {FocusCreatureRarity::rare, "rare"},
    {FocusCreatureRarity::legendary, "legendary"},
}}};

// The first row doubles as the answer for unknown ids in habitat(), so ink-garden has to stay at
// the top when rows are added or sorted.
const std::array<FocusHabitat, 4>& habitatTable() {
  static const std::array<FocusHabitat, 4> table = {{
      {"ink-garden", "墨香园", "线装书页与暖灯交织的庭院，常见小兽在此落脚。"},
      {"star-pool", "星池", "纸页碎光倒映水面，少见生灵会在夜深时出现。"},
      {"bamboo-eaves", "竹檐阁", "竹影与旧纸气味的回廊，适合慢慢读完一册书。"},
      {"ember-shelf", "余烬架", "烛火将熄未熄的书架深处，传说级相遇极为罕见。"},
  }};
  return table;
}

// Each habitatId here must match an id in habitatTable letter for letter; a mistyped one would
// raise no error and quietly place the creature in ink-garden.
const std::array<FocusCreatureCatalogEntry, 6>& catalogTable() {
  using R = FocusCreatureRarity;
  static const std::array<FocusCreatureCatalogEntry, 6> table = {{
      {"thunder-mouse", R::common, "ink-garden", "耳尖雷纹会在翻页时轻轻发亮。它把尾巴卷成书签，专挑认真读完的那几页落脚。"},
      {"ink-pixiu", R::common, "ink-garden", "墨色小角能嗅出墨香浓淡。它不爱打扰阅读，只在你合上最后一行字时悄悄靠近。"},
      {"young-baize", R::uncommon, "bamboo-eaves",
       "额前云纹记录着读过的段落。背上的小卷轴空白处，会浮现你刚刚坚持完的那篇文章名。"},
      {"blueflame-fox", R::rare, "ember-shelf", "九条青焰尾围成灯盏，却故意把光调得很暗。它奖励的是读完，不是翻得快。"},
      {"star-jellyfish", R::rare, "star-pool", "伞面里漂着碎成星子的书页。只有安静读完一整轮，它才会从纸海里浮上来。"},
      {"bamboo-panda", R::uncommon, "bamboo-eaves",
       "竹叶斗篷下夹着旧书。它不催进度，只在你连续几日都来阅读时，多留一片新竹叶。"},
  }};
  return table;
}

// The species text is the lookup key, so it has to equal the species carried by a session's
// creature exactly. The taglines are fragments without a full stop, because silhouetteCue puts
// them in the middle of a sentence.
const std::array<FocusSanctuarySpeciesAsset, 6>& assetTable() {
  static const std::array<FocusSanctuarySpeciesAsset, 6> table = {{
      {"电气鼠", "\U0001F42D", "尾尖藏雷的书签鼠"},
      {"貔貅", "\U0001F432", "抱书贪墨的小瑞兽"},
      {"白泽", "\U0001F98C", "爱蹭书页的小神兽"},
      {"九尾狐", "\U0001F98A", "青焰围灯的尾狐"},
      {"水母", "\U0001FABC", "伞里漂着碎书页"},
      {"熊猫", "\U0001F43C", "竹叶斗篷看书郎"},
  }};
  return table;
}

}  // namespace

std::string_view rawValue(FocusCreatureRarity rarity) { return kRarity.toRaw(rarity); }
std::optional<FocusCreatureRarity> focusCreatureRarityFromRaw(std::string_view raw) { return kRarity.fromRaw(raw); }

std::string_view label(FocusCreatureRarity rarity) {
  switch (rarity) {
    case FocusCreatureRarity::common: return "常见";
    case FocusCreatureRarity::uncommon: return "少见";
    case FocusCreatureRarity::rare: return "稀有";
    case FocusCreatureRarity::legendary: return "传说";
  }
  return {};
}

std::string_view codexBadge(FocusCreatureRarity rarity) {
  switch (rarity) {
    case FocusCreatureRarity::common: return "纸页常客";
    case FocusCreatureRarity::uncommon: return "灯下偶遇";
    case FocusCreatureRarity::rare: return "夜读奇缘";
    case FocusCreatureRarity::legendary: return "孤本珍兽";
  }
  return {};
}

using namespace json_fields;

void to_json(Json& json, const FocusCreatureRarity& value) { json = rawValue(value); }

void from_json(const Json& json, FocusCreatureRarity& value) {
  auto rarity = focusCreatureRarityFromRaw(toString(json, "rarity"));
  if (!rarity) fail("rarity", "holds an unknown value");
  value = *rarity;
}

void to_json(Json& json, const FocusHabitat& value) {
  json = Json::object();
  json["id"] = value.id;
  json["name"] = value.name;
  json["blurb"] = value.blurb;
}

void from_json(const Json& json, FocusHabitat& value) {
  requireObject(json, "habitat");
  // The fields are read in the order written, and value is assigned only once all three are there,
  // so an exception on the way leaves the target as it was.
  value = {readString(json, "id"), readString(json, "name"), readString(json, "blurb")};
}

void to_json(Json& json, const FocusCreatureCatalogEntry& value) {
  json = Json::object();
  json["creatureId"] = value.creatureId;
  json["rarity"] = value.rarity;
  json["habitatId"] = value.habitatId;
  json["biography"] = value.biography;
}

void from_json(const Json& json, FocusCreatureCatalogEntry& value) {
  requireObject(json, "catalogue entry");
  // The rarity goes through its own from_json, so an unknown rarity text fails the whole entry
  // instead of falling back to common.
  value = {readString(json, "creatureId"), required(json, "rarity").get<FocusCreatureRarity>(),
           readString(json, "habitatId"), readString(json, "biography")};
}

namespace FocusSanctuaryMotivation {

std::span<const FocusHabitat> habitats() { return habitatTable(); }
std::span<const FocusCreatureCatalogEntry> catalog() { return catalogTable(); }

// Null means that the id is not in the catalogue, so callers must test the result, as
// readingEncounterPreview does before reading habitatId.
const FocusCreatureCatalogEntry* catalogEntry(std::string_view creatureId) {
  for (const auto& entry : catalogTable())
    if (entry.creatureId == creatureId) return &entry;
  return nullptr;
}

const FocusHabitat& habitat(std::string_view habitatId) {
  for (const auto& habitat : habitatTable())
    if (habitat.id == habitatId) return habitat;
  // Because of this fallback the function can return a reference and callers need no null check,
  // but they cannot tell an unknown id from ink-garden itself.
  return habitatTable()[0];
}

}  // namespace FocusSanctuaryMotivation

namespace FocusSanctuarySpeciesAssets {

std::span<const FocusSanctuarySpeciesAsset> all() { return assetTable(); }

const FocusSanctuarySpeciesAsset* asset(std::string_view species) {
  // Built once; a function-local static is initialised exactly once even under concurrent callers.
  static const std::unordered_map<std::string_view, const FocusSanctuarySpeciesAsset*> bySpecies = [] {
    std::unordered_map<std::string_view, const FocusSanctuarySpeciesAsset*> index;
    // Keys are views of the table's own strings and values point at its rows, which works because
    // the table is never changed or moved. Should two rows share a species, emplace keeps the
    // first.
    for (const auto& asset : assetTable()) index.emplace(asset.species, &asset);
    return index;
  }();
  auto it = bySpecies.find(species);
  return it == bySpecies.end() ? nullptr : it->second;
}

std::string emoji(std::string_view species) {
  const auto* found = asset(species);
  return found ? found->emoji : std::string(fallbackEmoji);
}

std::string tagline(std::string_view species) {
  const auto* found = asset(species);
  return found ? found->tagline : std::string(fallbackTagline);
}

// An unknown species still gives a full sentence, since tagline supplies its fallback text.
std::string silhouetteCue(std::string_view species) { return "纸页背面隐约看见" + tagline(species) + "。"; }

}  // namespace FocusSanctuarySpeciesAssets

}  // namespace ls
