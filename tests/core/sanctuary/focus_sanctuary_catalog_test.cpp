/*
 * Ties the creature catalog, the habitats and the species assets to the creature pool, so that
 * adding a creature to the pool without its other data fails here. Lookups of catalog entries and
 * assets return a null pointer when nothing matches, whereas habitat, emoji and tagline lookups
 * fall back to a default. The last test covers the labels and the JSON form.
 */
#include "core/sanctuary/focus_sanctuary_catalog.h"

#include <gtest/gtest.h>

#include "core/records/json_decode.h"
#include "core/sanctuary/focus_sanctuary_store.h"

namespace ls {
namespace {

namespace motivation = FocusSanctuaryMotivation;
namespace assets = FocusSanctuarySpeciesAssets;

TEST(FocusSanctuaryCatalog, EveryPoolCreatureHasAnEntryInPoolOrderWithAKnownHabitat) {
  const auto& pool = FocusSanctuaryStore::creaturePool();
  // Stops the test on a mismatch, since the loop indexes the catalog with positions from the pool.
  ASSERT_EQ(motivation::catalog().size(), pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const auto& entry = motivation::catalog()[i];
    EXPECT_EQ(entry.creatureId, pool[i].id);
    EXPECT_NE(entry.rarity, FocusCreatureRarity::legendary);
    // An unknown habitat id would return the default habitat, whose id differs, so getting the
    // same id back proves that it is known.
    EXPECT_EQ(motivation::habitat(entry.habitatId).id, entry.habitatId);
    // Each species has its asset.
    EXPECT_NE(assets::asset(pool[i].species), nullptr) << pool[i].species;
  }
  EXPECT_EQ(motivation::catalogEntry("star-jellyfish")->habitatId, "star-pool");
  EXPECT_EQ(motivation::catalogEntry("blueflame-fox")->habitatId, "ember-shelf");
}

TEST(FocusSanctuaryCatalog, LookupsCompareTextExactly) {
  const auto* mouse = motivation::catalogEntry("thunder-mouse");
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->rarity, FocusCreatureRarity::common);
  EXPECT_EQ(mouse->habitatId, "ink-garden");
  EXPECT_EQ(mouse->biography, "耳尖雷纹会在翻页时轻轻发亮。它把尾巴卷成书签，专挑认真读完的那几页落脚。");
  // Letter case and blanks count, and a miss gives null, not a default entry.
  for (const char* id : {"Thunder-Mouse", " thunder-mouse", ""}) EXPECT_EQ(motivation::catalogEntry(id), nullptr) << id;

  EXPECT_EQ(motivation::habitat("ember-shelf").name, "余烬架");
  // Unknown and empty ids both lead to ink-garden, so callers always get a habitat they can show.
  EXPECT_EQ(motivation::habitat("nowhere").name, "墨香园");
  EXPECT_EQ(motivation::habitat("").id, "ink-garden");
  EXPECT_EQ(motivation::habitats().size(), 4u);
}

TEST(FocusSanctuaryCatalog, SpeciesAssetsAndFallbacks) {
  EXPECT_EQ(assets::emoji("熊猫"), "🐼");
  // No asset exists for this species, so the general paw and tagline stand in.
  EXPECT_EQ(assets::emoji("龙"), "🐾");
  EXPECT_EQ(assets::tagline("龙"), "纸页背面的小生灵");
  const auto* fox = assets::asset("九尾狐");
  ASSERT_NE(fox, nullptr);
  EXPECT_EQ(*fox, (FocusSanctuarySpeciesAsset{"九尾狐", "🦊", "青焰围灯的尾狐"}));
  // Written as an escape because this newer emoji is missing from many editor fonts.
  EXPECT_EQ(assets::emoji("水母"), "\U0001FABC");
  EXPECT_EQ(assets::silhouetteCue("水母"), "纸页背面隐约看见伞里漂着碎书页。");
  EXPECT_EQ(assets::silhouetteCue(""), "纸页背面隐约看见纸页背面的小生灵。");
}

TEST(FocusCreatureRarity, LabelsBadgesAndJson) {
  EXPECT_EQ(label(FocusCreatureRarity::uncommon), "少见");
  EXPECT_EQ(codexBadge(FocusCreatureRarity::legendary), "孤本珍兽");
  // Rarity travels as lowercase text; an unlisted one such as "epic" rejects the entry, as does a
  // habitat that lacks a required key.
  auto entry = jsonDecode<FocusCreatureCatalogEntry>(
      R"({"biography":"b","creatureId":"c","habitatId":"h","rarity":"rare"})");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->rarity, FocusCreatureRarity::rare);
  EXPECT_EQ(Json(*entry).get<FocusCreatureCatalogEntry>(), *entry);
  EXPECT_FALSE(jsonDecode<FocusCreatureCatalogEntry>(R"({"biography":"b","creatureId":"c","habitatId":"h","rarity":"epic"})"));
  EXPECT_FALSE(jsonDecode<FocusHabitat>(R"({"id":"a","name":"b"})"));
}

}  // namespace
}  // namespace ls
