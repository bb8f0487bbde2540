/*
 * Tests how reading rounds turn into growth energy, purity, streaks and fragments, and how two
 * fragments merge into one of the next tier. Completions and failures share one energy allowance
 * per calendar day, and both change the snapshot that the store then saves. Merges consume
 * fragments and raise the tier without adding energy to the store. The remaining tests cover
 * loading, the file form, failed saves and the difference between building a snapshot and decoding
 * one.
 */
#include "core/sanctuary/focus_sanctuary_evolution_store.h"

#include <gtest/gtest.h>

#include "core/fs/files.h"
#include "core/json/json.h"
#include "core/sanctuary/focus_sanctuary_evolution.h"
#include "sanctuary_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

using test::at;
using Tier = FocusEvolutionTier;
using Quality = FocusEvolutionCompletionQuality;
using MergeKind = FocusEvolutionMergeError::Kind;

// With the flags off, reading time and distractions do not scale the energy, so these tests can
// pass 0 for both and still get full grants.
constexpr FocusSanctuaryFeatureFlags kUnweighted{false, false, false};

class FocusSanctuaryEvolutionStoreTest : public ::testing::Test {
 protected:
  // Loads from the file if there is one. The UTC calendar makes day limits independent of the
  // machine's time zone, and the counting ids make the first new fragment uuidNumber(1).
  std::unique_ptr<FocusSanctuaryEvolutionStore> open(FocusSanctuaryFeatureFlags flags = kUnweighted,
                                                     FocusSanctuaryEvolutionSnapshot initial = {}) {
    return std::make_unique<FocusSanctuaryEvolutionStore>(std::move(initial), file, barrier,
                                                          FocusSanctuaryCalendar{"UTC"}, flags, test::countingUuids());
  }
  // The default habitat is shared, so two fragments of equal tier can merge unless a test gives
  // one of them another habitat.
  static FocusEvolutionFragment fragment(int n, Tier tier, double purity, std::int64_t energy, bool variegated = false,
                                         std::string habitat = "水母") {
    return {test::uuidNumber(n), std::move(habitat), tier, purity, energy, FocusEvolutionFragmentOrigin::completion,
            at("2025-03-01T00:00:00Z"), variegated};
  }

  test::TempDir dir;
  std::filesystem::path file = dir / "data" / "focus-sanctuary-evolution.json";
  AppLocalDataWriteBarrier barrier;
};

// A refused merge is reported by exception; this catches it and returns its kind, so the tests can
// compare one refusal per line.
MergeKind mergeError(FocusSanctuaryEvolutionStore& store, int a, int b) {
  const auto error = test::thrown<FocusEvolutionMergeError>(
      [&] { store.merge(test::uuidNumber(a), test::uuidNumber(b), at("2025-03-02T00:00:00Z")); });
  return error ? error->kind() : MergeKind::sameFragment;
}

// A day allows 96 points. The first round gets the full 64, the second the 32 that are left and
// the third nothing. A round without energy makes no fragment and is not counted in
// completedRounds.
TEST_F(FocusSanctuaryEvolutionStoreTest, DailyLimitWithUnweightedRounds) {
  auto store = open();
  auto first = store->recordCompletion("水母", at("2025-03-01T08:00:00Z"), Quality::steady, 0, 0);
  EXPECT_EQ(first.growthEnergyDelta, 64);
  EXPECT_TRUE(first.didAdvanceTier());
  // 64 points are enough to leave the egg tier. The fragment below still says egg, since it
  // carries the tier held before the round.
  EXPECT_EQ(first.tierAfter, Tier::hatchling);
  EXPECT_EQ(first.feedback, "这一轮转成 64 点成长能量，熟识的轮廓更清晰了。");
  ASSERT_TRUE(first.fragment);
  EXPECT_EQ(*first.fragment, FocusEvolutionFragment(test::uuidNumber(1), "水母", Tier::egg, first.purityAfter, 64,
                                                    FocusEvolutionFragmentOrigin::completion,
                                                    at("2025-03-01T08:00:00Z"), false));

  EXPECT_EQ(store->recordCompletion("水母", at("2025-03-01T09:00:00Z"), Quality::steady, 0, 0).growthEnergyDelta, 32);
  auto third = store->recordCompletion("水母", at("2025-03-01T10:00:00Z"), Quality::steady, 0, 0);
  EXPECT_EQ(third.growthEnergyDelta, 0);
  EXPECT_EQ(third.feedback, "今日成长能量已收好，明天继续会更稳定。");
  EXPECT_EQ(third.fragment, std::nullopt);
  EXPECT_EQ(store->snapshot().completedRounds, 2);
  EXPECT_EQ(store->snapshot().dailyGrowthEnergy.at("2025-03-01"), 96);
  EXPECT_EQ(store->streak(), FocusReadingStreak(1, 1, "2025-03-01"));
  EXPECT_EQ(store->fragments().size(), 2u);
}

// With the default flags energy depends on the reading time and distractions: 59 seconds earn
// nothing, 900 seconds the full 64, and two distractions lower that to 44. Each call falls on a
// day of its own, so the daily limit plays no part.
TEST_F(FocusSanctuaryEvolutionStoreTest, PerArticleWeighting) {
  auto store = open(FocusSanctuaryFeatureFlags::default_);
  auto brief = store->recordCompletion("h", at("2025-03-01T08:00:00Z"), Quality::steady, 59, 0);
  EXPECT_EQ(brief.growthEnergyDelta, 0);
  EXPECT_EQ(brief.feedback, "今日成长能量已收好，明天继续会更稳定。");
  // A round without energy leaves no entry for the day, not even a zero.
  EXPECT_EQ(store->snapshot().dailyGrowthEnergy.count("2025-03-01"), 0u);
  EXPECT_EQ(store->recordCompletion("h", at("2025-03-02T08:00:00Z"), Quality::steady, 900, 0).growthEnergyDelta, 64);
  EXPECT_EQ(store->recordCompletion("h", at("2025-03-03T08:00:00Z"), Quality::steady, 900, 2).growthEnergyDelta, 44);
  // Out-of-range inputs are repaired first: over four hours counts as four hours.
  EXPECT_EQ(store->recordCompletion("h", at("2025-03-04T08:00:00Z"), Quality::steady, 99999, -4).growthEnergyDelta, 64);
}

TEST_F(FocusSanctuaryEvolutionStoreTest, TheSanitizerIsConsulted) {
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  FocusSanctuaryEvolutionStore store({}, std::nullopt, barrier, {"UTC"}, FocusSanctuaryFeatureFlags::default_,
                                     test::countingUuids(), [&](std::int64_t seconds, std::int64_t distractions) {
                                       // Records what it was handed to show that the raw values
                                       // arrive unrepaired; what it returns, 900 and 0, then
                                       // decides the grant, hence the full 64.
                                       seen.emplace_back(seconds, distractions);
                                       return FocusCompletionInputs{900, 0};
                                     });
  EXPECT_EQ(store.recordCompletion("h", at("2025-03-01T08:00:00Z"), Quality::steady, -5, -1).growthEnergyDelta, 64);
  EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{-5, -1}}));
}

// The sixth and later rounds start from 32 instead of 64. Spreading the rounds over seven days
// keeps the daily limit from hiding this: 5 * 64 + 2 * 32 = 384 in total.
TEST_F(FocusSanctuaryEvolutionStoreTest, BaseEnergyDropsAfterFiveGrantedRounds) {
  auto store = open();
  std::vector<std::int64_t> grants;
  for (int day = 1; day <= 7; ++day) {
    char time[32];
    // Pads the day to two digits, as the timestamp format requires.
    std::snprintf(time, sizeof time, "2025-03-%02dT08:00:00Z", day);
    grants.push_back(store->recordCompletion("h", at(time), Quality::assisted, 0, 0).growthEnergyDelta);
  }
  EXPECT_EQ(grants, (std::vector<std::int64_t>{64, 64, 64, 64, 64, 32, 32}));
  EXPECT_EQ(store->evolutionTier(), Tier::advanced);  // 384
}

// A new store starts at purity 0.76. The first steady round adds 0.05 and reaches 0.81; the next
// day's adds 0.06, with the streak bonus, and reaches 0.87. A resumed round adds 0.04.
TEST_F(FocusSanctuaryEvolutionStoreTest, PurityStepsAndStreakBonus) {
  auto store = open();
  EXPECT_NEAR(store->recordCompletion("h", at("2025-03-01T08:00:00Z"), Quality::steady, 0, 0).purityAfter, 0.81, 1e-9);
  auto second = store->recordCompletion("h", at("2025-03-02T08:00:00Z"), Quality::steady, 0, 0);
  EXPECT_NEAR(second.purityBefore, 0.81, 1e-9);
  EXPECT_NEAR(second.purityAfter, 0.87, 1e-9);
  EXPECT_NEAR(store->recordCompletion("h", at("2025-03-03T08:00:00Z"), Quality::resumed, 0, 0).purityAfter, 0.91, 1e-9);
  // Six more steady rounds would pass 1.0, so the exact 1.0 below shows the upper limit at work.
  for (int day = 4; day <= 9; ++day) {
    char time[32];
    std::snprintf(time, sizeof time, "2025-03-%02dT08:00:00Z", day);
    store->recordCompletion("h", at(time), Quality::steady, 0, 0);
  }
  EXPECT_DOUBLE_EQ(store->purity(), 1.0);
}

TEST_F(FocusSanctuaryEvolutionStoreTest, OneGentleSetbackADay) {
  auto store = open();
  auto first = store->recordFailure("熊猫", at("2025-03-01T08:00:00Z"));
  EXPECT_EQ(first.growthEnergyDelta, 8);
  EXPECT_NEAR(first.purityAfter, 0.66, 1e-9);
  EXPECT_EQ(first.feedback, "这次先留下 8 点缘分，纯度略有波动，下一轮仍可继续合成。");
  ASSERT_TRUE(first.fragment);
  EXPECT_TRUE(first.fragment->isVariegated);
  EXPECT_EQ(first.fragment->origin, FocusEvolutionFragmentOrigin::gentleSetback);
  EXPECT_EQ(first.fragment->tier, Tier::egg);

  auto second = store->recordFailure("熊猫", at("2025-03-01T09:00:00Z"));
  EXPECT_EQ(second.growthEnergyDelta, 0);
  EXPECT_EQ(second.feedback, "这次先留作观察，下一轮仍可继续合成。");
  EXPECT_EQ(second.fragment, std::nullopt);
  EXPECT_EQ(store->snapshot().gentleSetbackCount, 1);
  EXPECT_EQ(store->streak(), FocusReadingStreak());  // failures never touch the streak

  // After the daily limit is used up a failure grants nothing and makes no fragment.
  store->recordCompletion("h", at("2025-03-02T08:00:00Z"), Quality::steady, 0, 0);
  // 64 + 32 uses up the 96 points of this day, so the failure that follows has nothing left to
  // draw on.
  store->recordCompletion("h", at("2025-03-02T09:00:00Z"), Quality::steady, 0, 0);
  auto late = store->recordFailure("熊猫", at("2025-03-02T10:00:00Z"));
  EXPECT_EQ(late.growthEnergyDelta, 0);
  EXPECT_EQ(store->snapshot().dailyVariegatedFragments.count("2025-03-02"), 0u);

  // Purity never sinks below 0.2.
  FocusSanctuaryEvolutionSnapshot low;
  // Taking off 0.10 would give 0.15, which is raised to the floor.
  low.purity = 0.25;
  FocusSanctuaryEvolutionStore other(low, std::nullopt, barrier, {"UTC"}, kUnweighted);
  EXPECT_DOUBLE_EQ(other.recordFailure("h", at("2025-03-05T08:00:00Z")).purityAfter, 0.2);
}

// A following day adds one, a second round on the same day adds nothing, and a gap starts again at
// 1. From 2 March to 5 March current drops to 1 while the best run stays 2.
TEST_F(FocusSanctuaryEvolutionStoreTest, StreakCountsCalendarDays) {
  auto store = open();
  store->recordCompletion("h", at("2024-03-01T08:00:00Z"), Quality::steady, 0, 0);
  store->recordCompletion("h", at("2024-03-02T08:00:00Z"), Quality::steady, 0, 0);
  EXPECT_EQ(store->streak().current, 2);
  store->recordCompletion("h", at("2024-03-02T23:00:00Z"), Quality::steady, 0, 0);
  EXPECT_EQ(store->streak().current, 2);
  store->recordCompletion("h", at("2024-03-05T08:00:00Z"), Quality::steady, 0, 0);
  EXPECT_EQ(store->streak(), FocusReadingStreak(1, 2, "2024-03-05"));
}

// The checks run in a fixed order: same id, missing fragment, differing tier or habitat, then a
// tier that has no next one. That is why 42 with itself reports sameFragment although no such
// fragment exists. A refused merge must leave both the list and the disk as they were.
TEST_F(FocusSanctuaryEvolutionStoreTest, MergeRulesAndOrderOfChecks) {
  FocusSanctuaryEvolutionSnapshot initial;
  initial.fragments = {fragment(1, Tier::egg, 0.9, 64),           fragment(2, Tier::hatchling, 0.8, 32),
                       fragment(3, Tier::egg, 0.8, 32),           fragment(4, Tier::egg, 0.9, 10, false, "熊猫"),
                       fragment(5, Tier::rare, 0.9, 1),           fragment(6, Tier::rare, 0.9, 1)};
  auto store = open(kUnweighted, initial);
  EXPECT_EQ(mergeError(*store, 42, 42), MergeKind::sameFragment);
  EXPECT_EQ(mergeError(*store, 1, 42), MergeKind::fragmentNotFound);
  EXPECT_EQ(mergeError(*store, 42, 1), MergeKind::fragmentNotFound);
  EXPECT_EQ(mergeError(*store, 1, 2), MergeKind::recipeMismatch);
  EXPECT_EQ(mergeError(*store, 1, 4), MergeKind::recipeMismatch);
  EXPECT_EQ(mergeError(*store, 5, 6), MergeKind::tierCannotEvolve);
  EXPECT_EQ(store->fragments(), initial.fragments);
  EXPECT_FALSE(std::filesystem::exists(file));

  // The purity is the mean plus 0.04 for a steady merge: (0.9 + 0.8) / 2 + 0.04 = 0.89. The
  // energies add up, 64 + 32 = 96.
  auto result = store->merge(test::uuidNumber(1), test::uuidNumber(3), at("2025-03-02T00:00:00Z"));
  EXPECT_EQ(result.stability, FocusEvolutionMergeStability::steady);
  EXPECT_EQ(result.fragment.tier, Tier::hatchling);
  EXPECT_NEAR(result.fragment.purity, 0.89, 1e-9);
  EXPECT_EQ(result.fragment.growthEnergy, 96);
  EXPECT_EQ(result.fragment.origin, FocusEvolutionFragmentOrigin::merge);
  EXPECT_FALSE(result.fragment.isVariegated);
  EXPECT_EQ(result.consumedFragmentIds, (std::set<FocusUuid, FocusUuidLess>{test::uuidNumber(1), test::uuidNumber(3)}));
  EXPECT_EQ(result.tierBefore, Tier::egg);
  EXPECT_EQ(result.tierAfter, Tier::hatchling);
  // The new fragment goes to the end and the others keep their order, so fragment 2 now comes
  // first and 6 - 2 + 1 = 5 remain.
  EXPECT_EQ(store->fragments().back(), result.fragment);
  EXPECT_EQ(store->fragments().size(), 5u);
  EXPECT_EQ(store->fragments()[0].id, test::uuidNumber(2));
  EXPECT_EQ(store->snapshot().mergeCount, 1);
  // The store's purity becomes the mean of the merged fragment's 0.89 and its own earlier 0.76.
  // The merged energy stays with the fragment, so growthEnergy below is still 0.
  EXPECT_NEAR(store->purity(), (0.89 + 0.76) / 2, 1e-9);
  EXPECT_EQ(store->growthEnergy(), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
}

// Both ways to a variegated merge cost 0.06 from the mean: 0.65 becomes 0.59 and 1.0 becomes 0.94.
// One marked input is enough, however pure the two are.
TEST_F(FocusSanctuaryEvolutionStoreTest, LowOrMarkedInputsMergeVariegated) {
  FocusSanctuaryEvolutionSnapshot initial;
  initial.fragments = {fragment(1, Tier::egg, 0.6, 1), fragment(2, Tier::egg, 0.7, 1),
                       fragment(3, Tier::egg, 1.0, 1, true), fragment(4, Tier::egg, 1.0, 1)};
  auto store = open(kUnweighted, initial);
  auto low = store->merge(test::uuidNumber(1), test::uuidNumber(2), at("2025-03-02T00:00:00Z"));
  EXPECT_EQ(low.stability, FocusEvolutionMergeStability::variegated);
  EXPECT_NEAR(low.fragment.purity, 0.59, 1e-9);
  EXPECT_TRUE(low.fragment.isVariegated);
  auto marked = store->merge(test::uuidNumber(3), test::uuidNumber(4), at("2025-03-02T00:00:00Z"));
  EXPECT_EQ(marked.stability, FocusEvolutionMergeStability::variegated);
  EXPECT_NEAR(marked.fragment.purity, 0.94, 1e-9);
}

TEST_F(FocusSanctuaryEvolutionStoreTest, LoadingRaisesTheTierAndRejectsIncompleteFiles) {
  FocusSanctuaryEvolutionSnapshot stored;
  // The tier is left at its default in the file; loading must raise it to the one that 700 points
  // call for.
  stored.growthEnergy = 700;
  fs::writeFileAtomically(file, dumpPretty(Json(stored)));
  EXPECT_EQ(open()->evolutionTier(), Tier::rare);

  Json missing = stored;
  // One missing key makes the whole file unreadable. The store then starts from the defaults, and
  // the next save keeps the old bytes aside instead of overwriting them.
  missing.erase("mergeCount");
  const std::string bytes = dumpPretty(missing);
  fs::writeFileAtomically(file, bytes);
  auto store = open();
  EXPECT_EQ(store->snapshot(), FocusSanctuaryEvolutionSnapshot());
  store->recordFailure("h", at("2025-03-01T00:00:00Z"));
  EXPECT_EQ(test::fileText(dir / "data" / "focus-sanctuary-evolution.json.unreadable-1"), bytes);
}

TEST_F(FocusSanctuaryEvolutionStoreTest, FileRoundTripsWithSortedKeys) {
  auto store = open();
  store->recordCompletion("水母", at("2025-03-01T08:00:00Z"), Quality::steady, 0, 0);
  std::string text = test::fileText(file);
  const char* keys[] = {"completedRounds", "dailyGrowthEnergy", "dailyVariegatedFragments", "fragments",
                        "gentleSetbackCount", "growthEnergy", "mergeCount", "purity", "streak", "tier"};
  std::size_t last = 0;
  for (const char* key : keys) {
    // The line break and two-space indent restrict the search to top-level keys; growthEnergy,
    // purity and tier also belong to fragments, where the deeper indent keeps them from matching.
    std::size_t found = text.find(std::string("\n  \"") + key + "\"");
    ASSERT_NE(found, std::string::npos) << key;
    EXPECT_GT(found, last) << key;
    last = found;
  }
  EXPECT_NE(text.find(R"("createdAt": "2025-03-01T08:00:00Z")"), std::string::npos);
  EXPECT_EQ(open()->snapshot(), store->snapshot());
}

TEST_F(FocusSanctuaryEvolutionStoreTest, FailedSavesAreDroppedAndNoLocationWritesNothing) {
  auto store = open();
  barrier.sealAndDrain();
  // A failed save is not reported here: the caller still gets its progress, and the energy stays
  // in memory.
  auto progress = store->recordCompletion("h", at("2025-03-01T08:00:00Z"), Quality::steady, 0, 0);
  EXPECT_EQ(progress.growthEnergyDelta, 64);
  EXPECT_EQ(store->growthEnergy(), 64);
  EXPECT_FALSE(std::filesystem::exists(file));

  AppLocalDataWriteBarrier other;
  FocusSanctuaryEvolutionStore memory({}, std::nullopt, other, {"UTC"}, kUnweighted);
  memory.recordCompletion("h", at("2025-03-01T08:00:00Z"), Quality::steady, 0, 0);
  memory.recordFailure("h", at("2025-03-01T08:00:00Z"));
  // 64 from the round and 8 from the failure fit together within the 96 points of the day.
  EXPECT_EQ(memory.growthEnergy(), 72);
  EXPECT_EQ(test::folderListing(dir.path()), "");
}

TEST(FocusSanctuaryEvolutionSnapshotValues, ConstructorClampsDecodingKeepsValues) {
  // Negative counts and energies become 0, and a purity of 3.0 becomes 1.0, including the values
  // inside the two daily maps.
  FocusSanctuaryEvolutionSnapshot clamped(-5, 3.0, Tier::egg, {}, -1, -2, -3, {}, {{"2025-03-01", -4}}, {{"d", -1}});
  EXPECT_EQ(clamped.growthEnergy, 0);
  EXPECT_DOUBLE_EQ(clamped.purity, 1.0);
  EXPECT_EQ(clamped.completedRounds + clamped.gentleSetbackCount + clamped.mergeCount, 0);
  EXPECT_EQ(clamped.dailyGrowthEnergy.at("2025-03-01"), 0);
  EXPECT_EQ(clamped.dailyVariegatedFragments.at("d"), 0);

  Json json = FocusSanctuaryEvolutionSnapshot();
  // Below the 0.2 floor that failures respect, and the 500 is above the daily 96; decoding must
  // hand both back unchanged, so clamping in the decoder would break this.
  json["purity"] = 0.05;
  json["dailyGrowthEnergy"] = Json{{"2025-03-01", 500}};
  auto decoded = json.get<FocusSanctuaryEvolutionSnapshot>();
  EXPECT_DOUBLE_EQ(decoded.purity, 0.05);
  EXPECT_EQ(decoded.dailyGrowthEnergy.at("2025-03-01"), 500);
}

}  // namespace
}  // namespace ls
