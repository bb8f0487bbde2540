// The sanctuary's pure rules: interruptions, the collection entry, the ambient line, the growth
// point, identities, the reward and harvest-card texts, the energy count-up and the collection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/sanctuary/sanctuary_collection_presentation.h"
#include "app/sanctuary/sanctuary_harvest_presentation.h"
#include "app/sanctuary/sanctuary_presentation.h"
#include "core/sanctuary/focus_sanctuary_copy.h"
#include "core/sanctuary/focus_sanctuary_evolution.h"
#include "core/sanctuary/focus_sanctuary_store.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

using Interruption = FocusSanctuaryInterruption;
using Surface = FocusSanctuaryInternalSurface;
using Kind = FocusSessionViolationKind;

// Fills in just the creature and the status; the other fields keep the defaults of FocusSession.
// The copy seeds worked out by hand further down have to match what such a default session gives.
FocusSession sessionWith(const FocusCreature& creature, FocusSessionStatus status) {
  FocusSession s;
  s.creature = creature;
  s.status = status;
  return s;
}
// The index is not checked here; the tests use 0 to 2. The result is a const reference into the
// pool, so a test that needs a variant, such as a second creature of one species, changes a copy.
const FocusCreature& pool(int i) { return FocusSanctuaryStore::creaturePool()[i]; }

// Each row pairs one event with the violation it should lead to, and an empty expectation means
// that the round goes on. The limit of 1.2 s is inclusive: 1.2 fails the round and 1.19 does not.
// One of our own surfaces in front excuses both an absence and a left full screen. A NaN duration
// must not fail a round, which holds for a test like "seconds >= 1.2", false for NaN, but not for
// one that looks for "seconds < 1.2" to excuse.
TEST(SanctuaryInterruptionPolicy, FailsOnlyRealAbsences) {
  struct Row {
    Interruption interruption;
    std::optional<Kind> expected;
  } rows[] = {
      {Interruption::appInactive(1.2, std::nullopt), Kind::appLostFocus},
      {Interruption::appInactive(1.19, std::nullopt), std::nullopt},
      {Interruption::appInactive(1.2, Surface::settingsWindow), std::nullopt},
      {Interruption::appInactive(std::nan(""), std::nullopt), std::nullopt},
      {Interruption::fullscreenExited(std::nullopt), Kind::windowLeftFullscreen},
      {Interruption::fullscreenExited(Surface::collection), std::nullopt},
      {Interruption::of(Interruption::Kind::appHidden), Kind::appHidden},
      {Interruption::of(Interruption::Kind::readerWindowClosed), Kind::windowClosed},
      {Interruption::of(Interruption::Kind::otherWindowClosed), std::nullopt},
      {Interruption::of(Interruption::Kind::otherWindowLeftFullscreen), std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(FocusSanctuaryInterruptionPolicy::violation(row.interruption), row.expected);
}

TEST(SanctuaryZooEntry, CountsAndUnseenBadge) {
  // The badge does not depend on the count: an empty collection can still have something unseen,
  // and both the spoken label and the menu mark have to say so.
  auto c = FocusSanctuaryZooEntryPresentation::content(0, true);
  EXPECT_EQ(c.accessibilityLabel, "图鉴，尚未收集，有新栖铃未查看");
  EXPECT_EQ(c.help, "图鉴：有新栖铃");
  EXPECT_EQ(c.menuLabel, "图鉴 ●");
  EXPECT_TRUE(c.hasUnseenBadge);
  // A negative count reads like an empty collection rather than showing its number.
  EXPECT_EQ(FocusSanctuaryZooEntryPresentation::content(-1, false).accessibilityLabel, "图鉴，尚未收集");
  c = FocusSanctuaryZooEntryPresentation::content(3, false);
  EXPECT_EQ(c.accessibilityLabel, "图鉴，已收集 3 只");
  EXPECT_EQ(c.help, "图鉴");
  EXPECT_EQ(c.menuLabel, "图鉴");
}

// The remaining time is held between zero and the duration, and the fraction is the part already
// elapsed. So 2000 s left of 1500 shows 25:00 and 0.0, and -5 shows 00:00 and 1.0. A zero duration
// counts as one second: 10 s left is cut to 1, which gives 00:01 and a fraction of 0 with no
// division by zero. Minutes do not roll over into hours, so a whole day reads 1440:00.
TEST(SanctuaryAmbient, ClampsAndFormats) {
  struct Row {
    std::int64_t remaining, duration;
    const char* label;
    double fraction;
  } rows[] = {
      {1499, 1500, "24:59", 1.0 / 1500}, {-5, 1500, "00:00", 1.0}, {2000, 1500, "25:00", 0.0},
      {10, 0, "00:01", 0.0},             {86400, 86400, "1440:00", 0.0},
  };
  for (const auto& row : rows) {
    const auto c = FocusSanctuaryAmbientPresentation::content(row.remaining, row.duration, 2);
    EXPECT_EQ(c.timeLabel, row.label);
    EXPECT_DOUBLE_EQ(c.progressFraction, row.fraction);
    EXPECT_EQ(c.caption, "专注进行中");
    EXPECT_EQ(c.zooAccessibilityLabel, "图鉴，已收集 2 只");
    EXPECT_EQ(c.progressLineHeight, 1.0);
    EXPECT_FALSE(c.showsInlineText);
  }
}

TEST(SanctuaryGrowthPoint, TooltipByState) {
  // A waiting result takes precedence over the round length, so the 25 minutes do not appear in
  // the text.
  EXPECT_EQ(FocusSanctuaryGrowthPointPresentation::content(true, 25).helpText, "有未揭晓的相遇，点击看看");
  // No length at all means an untimed round, which has its own wording; a length of 0, checked
  // last, still counts as a timed one.
  EXPECT_EQ(FocusSanctuaryGrowthPointPresentation::content(false, std::nullopt).helpText, "翻到末页，看看谁会来");
  EXPECT_EQ(FocusSanctuaryGrowthPointPresentation::content(false, 25).helpText, "静心读 25 分钟，看看谁会来");
  EXPECT_EQ(FocusSanctuaryGrowthPointPresentation::content(false, 0).helpText, "静心读 0 分钟，看看谁会来");
}

TEST(SanctuaryExposure, ChiefStandsInWhileCollectionHidden) {
  const auto hidden = FocusSanctuaryExposurePresentation::identity(pool(0), false);
  EXPECT_EQ(hidden.creature.id, "chief-tindrel");
  EXPECT_EQ(hidden.creature.name, "首席栖铃");
  EXPECT_EQ(hidden.emoji, "🌙");
  EXPECT_EQ(hidden.habitatName, "书房");
  const auto shown = FocusSanctuaryExposurePresentation::identity(pool(0), true);
  EXPECT_EQ(shown.creature, pool(0));
  // The paw is the fallback for a creature that is not known, so a pool creature showing it would
  // have lost its own emoji.
  EXPECT_NE(shown.emoji, "🐾");
  const auto stray = FocusSanctuaryExposurePresentation::identity(FocusCreature{"nobody", "无名", "无种", ""}, true);
  EXPECT_EQ(stray.emoji, "🐾");
  EXPECT_EQ(stray.habitatName, "墨香园");

  // The line keeps the real creature's seed while naming the chief.
  const auto session = sessionWith(pool(2), FocusSessionStatus::active);
  // The seed comes from the pool creature and the expected line from the chief's identity. Taking
  // the seed from the chief too would give hidden rounds the same seed whichever creature came.
  const auto seed = FocusSanctuaryCopy::stableSeed({pool(2).id, pool(2).name, pool(2).species, std::nullopt}, 0);
  EXPECT_EQ(FocusSanctuaryExposurePresentation::encounterCopy(session, false),
            FocusSanctuaryCopy::encounter({"chief-tindrel", "首席栖铃", "栖铃", std::nullopt}, seed));
}

// After the session come the number collected, whether this creature is already among them, and
// whether the collection is visible. The third changes the title to a return visit and the button
// to a plain acknowledgement; the last decides between the creature's own name and the chief's.
TEST(SanctuaryReward, CompletedFailedAndCollected) {
  const auto done = sessionWith(pool(0), FocusSessionStatus::completed);
  auto r = FocusSanctuaryRewardPresentation::content(done, 0, false, false);
  EXPECT_EQ(r.title, "首席栖铃来了");
  EXPECT_EQ(r.claimLabel, "收下相遇");
  r = FocusSanctuaryRewardPresentation::content(done, 1, true, false);
  EXPECT_EQ(r.title, "首席栖铃又来了");
  EXPECT_EQ(r.claimLabel, "嗯");
  r = FocusSanctuaryRewardPresentation::content(done, 1, false, true);
  EXPECT_EQ(r.title, pool(0).name + "来了");
  EXPECT_EQ(r.claimLabel, "收进图鉴");
  EXPECT_EQ(r.zooAccessibilityLabel, "图鉴，已收集 1 只");
  // Only a completed round offers a claim. An active or already claimed session gets the same text
  // as a failed one, and no button.
  for (auto status : {FocusSessionStatus::failed, FocusSessionStatus::active, FocusSessionStatus::claimed}) {
    r = FocusSanctuaryRewardPresentation::content(sessionWith(pool(0), status), 0, false, true);
    EXPECT_EQ(r.title, "这轮先到这里");
    EXPECT_EQ(r.systemImage, "leaf");
    EXPECT_FALSE(r.claimLabel);
  }
}

TEST(SanctuaryHarvestLines, StatsAndComposition) {
  const auto done = sessionWith(pool(0), FocusSessionStatus::completed);
  const auto failed = sessionWith(pool(0), FocusSessionStatus::failed);
  namespace P = SanctuaryHarvestPresentation;
  EXPECT_FALSE(P::statsLine(failed, 1500, 3));
  EXPECT_FALSE(P::compositionLine(failed, 600, 1));
  // Whole minutes are rounded down but never shown below one: 119 s gives 1, and so do 30 s and 0
  // s.
  for (std::int64_t s : {0, 30, 59, 60, 119}) EXPECT_EQ(P::statsLine(done, s, 0), "专注 1 分钟");
  EXPECT_EQ(P::statsLine(done, 1500, 3), "专注 25 分钟 · 摘抄 3 条");
  // A negative highlight count drops that part of the line, just as zero does.
  EXPECT_EQ(P::statsLine(done, 1500, -2), "专注 25 分钟");

  // Each distraction costs 15%, up to 75%: two give 30%, while nine would give 135% and stop at
  // the cap. A negative count takes nothing off. The duration part is gone by 899 s, and when
  // neither part applies there is no line at all rather than an empty one.
  struct Row {
    std::int64_t seconds, distractions;
    std::optional<std::string> line;
  } rows[] = {
      {600, 0, "时长加权 66%"},
      {900, 0, std::nullopt},
      {899, 0, std::nullopt},
      {0, 0, std::nullopt},
      {20, 0, std::nullopt},
      {59, 3, std::nullopt},  // under a minute a round harvests nothing, so nothing was weighted
      {60, 0, "时长加权 3%"},
      {1500, 2, "分心扣减 30%（2 次分心）"},
      {600, 1, "时长加权 66% · 分心扣减 15%（1 次分心）"},
      {1500, 9, "分心扣减 75%（9 次分心）"},
      {1500, -3, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(P::compositionLine(done, row.seconds, row.distractions), row.line) << row.seconds;
}

TEST(SanctuaryHarvestCard, ContentFromInputs) {
  SanctuaryHarvestCardInputs in;
  in.outcome = sessionWith(pool(1), FocusSessionStatus::completed);
  in.collectionVisible = true;
  FocusEvolutionProgress progress;
  progress.growthEnergyDelta = 64;
  progress.tierBefore = FocusEvolutionTier::hatchling;
  progress.tierAfter = FocusEvolutionTier::growing;
  in.harvest = progress;
  auto c = SanctuaryHarvestCardPresentation::content(in);
  EXPECT_TRUE(c.showsCelebration);
  EXPECT_TRUE(c.didAdvanceTier);
  EXPECT_EQ(c.energyDelta, 64);
  EXPECT_EQ(SanctuaryHarvestCardPresentation::tierBadgeAccessibilityLabel(*c.tierBefore, *c.tierAfter),
            "阶层跃迁：熟识 到 相伴");

  // The closing line's seed stays the real creature's when the chief stands in.
  in.collectionVisible = false;
  c = SanctuaryHarvestCardPresentation::content(in);
  const auto seed = FocusSanctuaryCopy::stableSeed({pool(1).id, pool(1).name, pool(1).species, std::nullopt}, 0);
  EXPECT_EQ(c.closingLine, FocusSanctuaryCopy::completion({"chief-tindrel", "首席栖铃", "栖铃", std::nullopt}, seed));
  EXPECT_EQ(c.species, "栖铃");

  // The inputs are reused with a loss of energy and a fall from hatchling to egg. The loss shows
  // as 0, and a change of tier counts as an advance only when it goes up.
  progress.growthEnergyDelta = -5;
  progress.tierAfter = FocusEvolutionTier::egg;
  in.harvest = progress;
  c = SanctuaryHarvestCardPresentation::content(in);
  EXPECT_EQ(c.energyDelta, 0);
  EXPECT_FALSE(c.showsCelebration);
  EXPECT_FALSE(c.didAdvanceTier);

  // Without a harvest record there are no tiers to show, so tierBefore is empty and must not be
  // dereferenced as it was for the badge above.
  in.harvest.reset();
  in.outcome.status = FocusSessionStatus::failed;
  c = SanctuaryHarvestCardPresentation::content(in);
  EXPECT_FALSE(c.tierBefore);
  EXPECT_FALSE(c.claimLabel);
  EXPECT_FALSE(c.statsLine);
}

// The expected steps fit a stride of total / 24, rounded down and at least 1, with the exact total
// as the last value. For 48 the stride is 2 and takes 24 steps; for 65 it is also 2, running 2, 4
// and on to 64, then a short last step to 65.
TEST(SanctuaryHarvestCard, EnergyCountUp) {
  namespace P = SanctuaryHarvestCardPresentation;
  EXPECT_TRUE(P::energyCountUp(0).empty());
  EXPECT_EQ(P::energyCountUp(1), std::vector<std::int64_t>{1});
  auto steps = P::energyCountUp(23);
  EXPECT_EQ(steps.size(), 23u);
  EXPECT_EQ(steps.front(), 1);
  steps = P::energyCountUp(48);
  EXPECT_EQ(steps.size(), 24u);
  EXPECT_EQ(steps.front(), 2);
  steps = P::energyCountUp(65);
  EXPECT_EQ(steps.front(), 2);
  EXPECT_EQ(steps[steps.size() - 2], 64);
  EXPECT_EQ(steps.back(), 65);
  // The stride's rounding sets these bounds: 24 takes 24 steps of 1, and 47 still has a stride of
  // 1 and so takes 47, the longest run from 24 upwards. At 48 the stride becomes 2 and the count
  // falls back to 24.
  for (std::int64_t t : {24, 47, 100, 1000}) {
    const auto n = P::energyCountUp(t).size();
    EXPECT_GE(n, 24u);
    EXPECT_LE(n, 47u);
  }
}

// The day is an offset from one fixed date, so a larger number means a newer adoption. Leaving out
// the tier stands for an adoption with none recorded, whose card has an empty tier label.
FocusZooAdoption adoption(const FocusCreature& creature, int day, std::optional<FocusEvolutionTier> tier = {}) {
  FocusZooAdoption a;
  a.creature = creature;
  a.adoptedAt = timestampFromSeconds(1741132800.0 + day * 86400.0);  // 2025-03-05 00:00 UTC
  a.tierAtAdoption = tier;
  return a;
}

TEST(SanctuaryCollection, OneCardPerSpeciesNewestFirst) {
  FocusCreature second = pool(0);
  second.id = "another-" + pool(0).id;
  // The copy has its own id but shares the species of pool(0), so days 0, 5 and 2 fold into one
  // card, which shows the day 5 adoption. That puts it ahead of pool(1) at day 3. The list is out
  // of time order on purpose, and plates are numbered by the resulting position.
  std::vector<FocusZooAdoption> zoo = {adoption(pool(0), 0), adoption(second, 5, FocusEvolutionTier::growing),
                                       adoption(pool(0), 2), adoption(pool(1), 3)};
  const auto cards = FocusSanctuaryZooGridPresentation::cards(zoo);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].id, second.id);  // the species' latest adoption
  EXPECT_EQ(cards[0].tierLabel, "相伴");
  EXPECT_EQ(cards[0].plateIndex, "Nº 01");
  EXPECT_EQ(cards[1].id, pool(1).id);
  EXPECT_EQ(cards[1].plateIndex, "Nº 02");
  EXPECT_EQ(cards[1].tierLabel, "");

  // Equal times: the first in the list.
  FocusCreature twin = pool(1);
  twin.id = "twin";
  const auto tie = FocusSanctuaryZooGridPresentation::cards({adoption(pool(1), 1), adoption(twin, 1)});
  ASSERT_EQ(tie.size(), 1u);
  EXPECT_EQ(tie[0].id, pool(1).id);

  // Unknown creature and species fall back; plates go past two digits.
  std::vector<FocusZooAdoption> many;
  for (int i = 0; i < 100; ++i) {
    // Every entry has its own species, so none are merged, and the days fall from 100 to 1, so the
    // cards keep the order of the list and index 99 is plate 100.
    many.push_back(adoption(FocusCreature{"x" + std::to_string(i), "名", "种" + std::to_string(i), ""}, 100 - i));
  }
  const auto all = FocusSanctuaryZooGridPresentation::cards(many);
  EXPECT_EQ(all[8].plateIndex, "Nº 09");
  EXPECT_EQ(all[99].plateIndex, "Nº 100");
  EXPECT_EQ(all[0].rarityLabel, "常见");
  EXPECT_EQ(all[0].emoji, "🐾");
  EXPECT_EQ(all[0].blurb, "纸页背面的小生灵");
  EXPECT_EQ(all[0].habitatName, "墨香园");
}

TEST(SanctuaryCollection, PageAndSelectedAdoption) {
  const std::vector<FocusZooAdoption> zoo = {adoption(pool(0), 1), adoption(pool(0), 4), adoption(pool(1), 2)};
  EXPECT_EQ(zooPage({}, std::nullopt), FocusSanctuaryZooPage::empty);
  // The chief's page opens even when nothing has been collected, so its id has to be looked at
  // before the check for an empty collection.
  EXPECT_EQ(zooPage({}, std::string("chief-tindrel")), FocusSanctuaryZooPage::chief);
  // An id that matches no adoption falls back to the grid instead of opening a page with nothing
  // to show.
  EXPECT_EQ(zooPage(zoo, std::string("nobody")), FocusSanctuaryZooPage::grid);
  EXPECT_EQ(zooPage(zoo, pool(0).id), FocusSanctuaryZooPage::companion);
  // The creature was adopted twice, on days 1 and 4; the later one is picked although the other
  // comes first in the list.
  EXPECT_EQ(FocusSanctuaryZooGridPresentation::selectedAdoption(zoo, pool(0).id)->adoptedAt, zoo[1].adoptedAt);
  EXPECT_EQ(FocusSanctuaryZooGridPresentation::rarityLabel(FocusCreatureRarity::uncommon), "少见·灯下偶遇");
  EXPECT_EQ(FocusSanctuaryZooGridPresentation::rarityLabel(FocusCreatureRarity::legendary), "传说·孤本珍兽");
}

TEST(SanctuaryCompanion, ContentAndFallbacks) {
  const auto c = SanctuaryCompanionPresentation::content(adoption(FocusCreature{"nobody", "阿无", "无种", ""}, 0));
  EXPECT_EQ(c.tagline, "纸页背面的小生灵");
  EXPECT_EQ(c.rarityLabel, "常见");
  EXPECT_EQ(c.habitatName, "墨香园");
  // Compares only what follows the first ten characters, the length of a date such as 2025-03-05,
  // so the day itself is not checked.
  EXPECT_EQ(c.adoptionLine.substr(10), " 住进图鉴");
  EXPECT_EQ(SanctuaryCompanionPresentation::statusText(true), "它把位置挪到你的阅读灯旁，正陪你读。");
  EXPECT_EQ(SanctuaryCompanionPresentation::statusText(false), "它在自己的书页里休息，随时等你来叫。");
}

TEST(ChiefTindrel, GrowthRow) {
  EXPECT_EQ(ChiefTindrelPresentation::relationshipName(FocusEvolutionTier::rare), "深契");
  EXPECT_EQ(ChiefTindrelPresentation::litFraction(FocusEvolutionTier::egg), 0.12);
  // The top tier is full whatever the energy, since there is no further tier to grow towards.
  EXPECT_EQ(ChiefTindrelPresentation::growthProgress(FocusEvolutionTier::rare, 5), 1.0);
  EXPECT_EQ(ChiefTindrelPresentation::growthProgress(FocusEvolutionTier::hatchling, 10), 0.0);
  const auto range = FocusSanctuaryEvolution::energyRange(FocusEvolutionTier::hatchling);
  // Both sides halve with whole numbers so that an odd width still agrees. For a range of 10 to 25
  // the middle is 17, which is 7 above the lower end, and 15 / 2 is also 7, so both give 7/15.
  EXPECT_DOUBLE_EQ(ChiefTindrelPresentation::growthProgress(FocusEvolutionTier::hatchling, (range.lower + range.upper) / 2),
                   double((range.upper - range.lower) / 2) / double(range.upper - range.lower));
  EXPECT_EQ(ChiefTindrelPresentation::growthAccessibilityLabel(FocusEvolutionTier::egg), "成长阶段：初见，月相进度");
}

}  // namespace
}  // namespace ls
