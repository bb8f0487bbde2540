/*
 * Pins the arithmetic and wording that turn reading time into growth. Energy maps to a tier, a
 * tier to an energy range, and a range to a progress fraction, while seconds and distractions
 * weight the energy one article yields. The later tests turn to the tier enum and the fragment
 * record, whose constructor clamps its numbers while its JSON decoder takes them as stored. The
 * cases share no state, so they can run in any order.
 */
#include "core/sanctuary/focus_sanctuary_evolution.h"

#include <gtest/gtest.h>

#include "core/records/json_decode.h"
#include "core/sanctuary/focus_evolution_fragment.h"
#include "sanctuary_test_support.h"

namespace ls {
namespace {

namespace evo = FocusSanctuaryEvolution;
using Tier = FocusEvolutionTier;

// A tier begins exactly on its lower bound, so the cases sit in pairs on both sides of 64, 160,
// 320 and 640. Negative energy still counts as egg.
TEST(FocusSanctuaryEvolution, TierTableBoundaries) {
  const std::pair<std::int64_t, Tier> cases[] = {
      {-5, Tier::egg},      {0, Tier::egg},        {63, Tier::egg},       {64, Tier::hatchling},
      {159, Tier::hatchling}, {160, Tier::growing}, {319, Tier::growing},  {320, Tier::advanced},
      {639, Tier::advanced}, {640, Tier::rare},     {INT64_MAX, Tier::rare},
  };
  for (auto [energy, tier] : cases) EXPECT_EQ(evo::tier(energy), tier) << energy;
}

TEST(FocusSanctuaryEvolution, RangesFollowTheTierTable) {
  EXPECT_EQ(evo::energyRange(Tier::egg), (evo::EnergyRange{0, 64}));
  EXPECT_EQ(evo::energyRange(Tier::hatchling), (evo::EnergyRange{64, 160}));
  EXPECT_EQ(evo::energyRange(Tier::growing), (evo::EnergyRange{160, 320}));
  EXPECT_EQ(evo::energyRange(Tier::advanced), (evo::EnergyRange{320, 640}));
  EXPECT_EQ(evo::energyRange(Tier::rare), (evo::EnergyRange{640, INT64_MAX}));
}

TEST(FocusSanctuaryEvolution, ProgressWithinARange) {
  evo::EnergyRange hatchling{64, 160};
  // 100 lies 36 into a range 96 wide, hence 0.375. Energy below the range gives 0, not a negative
  // fraction.
  EXPECT_DOUBLE_EQ(evo::continuousProgress(100, hatchling), 0.375);
  EXPECT_DOUBLE_EQ(evo::continuousProgress(50, hatchling), 0.0);
  EXPECT_DOUBLE_EQ(evo::continuousProgress(160, hatchling), 1.0);
  // The top tier has no further bound to grow towards, so it reads as full and not as a tiny share
  // of INT64_MAX.
  EXPECT_DOUBLE_EQ(evo::continuousProgress(700, evo::energyRange(Tier::rare)), 1.0);
  // An empty range has no width to divide by, so it counts as complete even for energy below it.
  EXPECT_DOUBLE_EQ(evo::continuousProgress(5, {10, 10}), 1.0);
}

TEST(FocusSanctuaryEvolution, HarvestWeighting) {
  struct Case {
    std::int64_t seconds, distractions, base, expected;
  };
  // Under 60 seconds earns nothing and 900 seconds earn the full base. Distractions lower the
  // result no further than a quarter, 16 of 64, and a negative count acts like zero. Fractions are
  // dropped: 450 seconds give about 0.483 * 64 = 30.9, which becomes 30.
  const Case cases[] = {
      {59, 0, 64, 0},  {60, 0, 64, 2},  {60, 0, 32, 1},   {900, 0, 64, 64}, {3600, 0, 64, 64},
      {900, 2, 64, 44}, {900, 5, 64, 16}, {900, 9, 64, 16}, {900, -3, 64, 64}, {450, 0, 64, 30},
  };
  for (const auto& c : cases)
    EXPECT_EQ(evo::perArticleWeightedEnergy(c.base, c.seconds, c.distractions), c.expected)
        << c.seconds << "s " << c.distractions << " distractions";
  EXPECT_NEAR(evo::perArticleHarvestMultiplier(60, 0), 0.0345, 1e-4);
  EXPECT_NEAR(evo::perArticleHarvestMultiplier(450, 0), 0.483, 1e-3);
  EXPECT_DOUBLE_EQ(evo::perArticleHarvestMultiplier(59, -1), 0.0);
}

TEST(FocusSanctuaryEvolution, CompletionEnergyAndPurityClamp) {
  EXPECT_EQ(evo::completionEnergy(4), 64);
  EXPECT_EQ(evo::completionEnergy(5), 32);
  EXPECT_DOUBLE_EQ(evo::clampPurity(1.4), 1.0);
  EXPECT_DOUBLE_EQ(evo::clampPurity(0.05), 0.2);
  EXPECT_DOUBLE_EQ(evo::clampPurity(0.5), 0.5);
}

TEST(FocusSanctuaryEvolution, FeedbackSentences) {
  // A zero amount selects a sentence of its own that carries no number.
  EXPECT_EQ(evo::feedbackForCompletion(0, Tier::rare), "今日成长能量已收好，明天继续会更稳定。");
  EXPECT_EQ(evo::feedbackForCompletion(1, Tier::hatchling), "这一轮转成 1 点成长能量，熟识的轮廓更清晰了。");
  EXPECT_EQ(evo::feedbackForSetback(0), "这次先留作观察，下一轮仍可继续合成。");
  EXPECT_EQ(evo::feedbackForSetback(8), "这次先留下 8 点缘分，纯度略有波动，下一轮仍可继续合成。");
}

TEST(FocusEvolutionTier, NextLabelsAndAdvance) {
  EXPECT_EQ(next(Tier::egg), Tier::hatchling);
  EXPECT_EQ(next(Tier::rare), std::nullopt);
  EXPECT_EQ(label(Tier::advanced), "知己");
  EXPECT_EQ(focusEvolutionTierFromRaw(5), std::nullopt);
  FocusEvolutionProgress progress;
  progress.tierBefore = progress.tierAfter = Tier::growing;
  EXPECT_FALSE(progress.didAdvanceTier());
  progress.tierBefore = Tier::egg;
  progress.tierAfter = Tier::hatchling;
  EXPECT_TRUE(progress.didAdvanceTier());
}

TEST(FocusEvolutionFragment, ConstructorClampsDecodingKeepsStoredValues) {
  FocusUuid id = test::uuidNumber(1);
  Timestamp when = test::at("2025-03-01T08:30:00Z");
  FocusEvolutionFragment high(id, "水母", Tier::egg, 1.4, -3, FocusEvolutionFragmentOrigin::completion, when, false);
  EXPECT_DOUBLE_EQ(high.purity, 1.0);
  EXPECT_EQ(high.growthEnergy, 0);
  FocusEvolutionFragment low(id, "水母", Tier::egg, 0.05, 8, FocusEvolutionFragmentOrigin::gentleSetback, when, true);
  EXPECT_DOUBLE_EQ(low.purity, 0.2);

  const char* stored = R"({"createdAt":"2025-03-01T08:30:00Z","growthEnergy":-4,"habitatId":"水母",
      "id":"00000000-0000-0000-0000-000000000001","isVariegated":true,"origin":"gentleSetback","purity":0.05,"tier":2})";
  auto decoded = jsonDecode<FocusEvolutionFragment>(stored);
  ASSERT_TRUE(decoded);
  EXPECT_DOUBLE_EQ(decoded->purity, 0.05);
  EXPECT_EQ(decoded->growthEnergy, -4);
  EXPECT_EQ(decoded->tier, Tier::growing);
  // Purity 0.05 and energy -4 must also survive encoding and a second decode, which they could not
  // if either step went through the clamping constructor.
  EXPECT_EQ(Json(*decoded).get<FocusEvolutionFragment>(), *decoded);
}

TEST(FocusEvolutionFragment, DecodingFailsOnUnknownOriginTierOrMissingKey) {
  const std::string base = R"("createdAt":"2025-03-01T08:30:00Z","growthEnergy":4,"habitatId":"h",
      "id":"00000000-0000-0000-0000-000000000001","purity":0.5)";
  // Each variant breaks one thing: an unknown origin, a tier number out of range, a missing
  // isVariegated, and a tier given as a string.
  for (const std::string& rest : {std::string(R"("isVariegated":false,"origin":"bonus","tier":0)"),
                                  std::string(R"("isVariegated":false,"origin":"merge","tier":7)"),
                                  std::string(R"("origin":"merge","tier":0)"),
                                  std::string(R"("isVariegated":false,"origin":"merge","tier":"0")")})
    EXPECT_FALSE(jsonDecode<FocusEvolutionFragment>("{" + base + "," + rest + "}")) << rest;
}

}  // namespace
}  // namespace ls
