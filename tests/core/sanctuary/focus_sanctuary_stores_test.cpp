/*
 * Drives a set of focus stores through one session's life: start, complete, record the completion,
 * then claim the session by its id. Evolution, adoption and codex results are read from separate
 * stores, and claim ties them together. The first test then opens the same folder again and
 * compares snapshots, so it covers what reached the disk. The second runs the same path without a
 * folder.
 */
#include "core/sanctuary/focus_sanctuary_stores.h"

#include <gtest/gtest.h>

#include "sanctuary_test_support.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using test::at;

TEST(FocusSanctuaryStores, OpenKeepsTheFilesSideBySideAndClaimFeedsTheCodexOnce) {
  test::TempDir dir;
  AppLocalDataWriteBarrier barrier;
  auto clock = std::make_shared<ManualClock>(at("2025-03-07T08:00:00Z"));
  auto stores = FocusSanctuaryStores::open(dir / "data", barrier, {"UTC"}, clock);
  // Opening alone must not touch the disk; the folder appears only once later calls write.
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));

  auto session = stores.sessions->start(4, FocusSessionDuration::inMinutes(25));
  stores.sessions->completeCurrent();
  stores.evolution->recordCompletion(session.creature.species, clock->now(), FocusEvolutionCompletionQuality::steady,
                                     900, 0);
  stores.companion->select(std::nullopt, {});
  auto claim = stores.claim(session.id, FocusReadingOriginContext("一篇文章", std::nullopt));
  EXPECT_EQ(claim.adoption.tierAtAdoption, FocusEvolutionTier::hatchling);
  ASSERT_TRUE(claim.ceremony);
  EXPECT_TRUE(claim.ceremony->isNewDiscovery);
  EXPECT_EQ(claim.ceremony->adoption, claim.adoption);

  // A repeated claim returns the stored adoption without a ceremony, so adoptionCount stays at 1.
  auto again = stores.claim(session.id);
  EXPECT_EQ(again.adoption, claim.adoption);
  EXPECT_FALSE(again.ceremony);
  EXPECT_EQ(stores.motivation->codex().at(session.creature.id).adoptionCount, 1);

  // The match is exact, so a leftover temporary file would fail it too.
  EXPECT_EQ(test::folderListing(dir / "data"),
            "focus-sanctuary-companion.json focus-sanctuary-evolution.json focus-sanctuary-motivation.json "
            "focus-sanctuary.json");
  auto reopened = FocusSanctuaryStores::open(dir / "data", barrier, {"UTC"}, clock);
  EXPECT_EQ(reopened.sessions->snapshot(), stores.sessions->snapshot());
  EXPECT_EQ(reopened.evolution->snapshot(), stores.evolution->snapshot());
  EXPECT_EQ(reopened.motivation->snapshot(), stores.motivation->snapshot());
}

TEST(FocusSanctuaryStores, WithoutADataFolderEverythingStaysInMemory) {
  test::TempDir dir;
  AppLocalDataWriteBarrier barrier;
  auto stores = FocusSanctuaryStores::open(std::nullopt, barrier, {"UTC"});
  // A store without any history already reports 0.76.
  EXPECT_DOUBLE_EQ(stores.evolution->purity(), 0.76);
  auto session = stores.sessions->start(1, FocusSessionDuration::inSeconds(1));
  stores.sessions->completeCurrent();
  EXPECT_TRUE(stores.claim(session.id).ceremony);
  EXPECT_EQ(test::folderListing(dir.path()), "");
}

}  // namespace
}  // namespace ls
