/*
 * Tests the store that remembers which owned creature the reader has chosen as companion. A store
 * loads its file when it is built, keeps the choice in memory and writes it back when it changes,
 * passing through a write barrier that can be sealed. The tests look at the memory and at the
 * exact file bytes, often deleting the file first so that a later write, or the lack of one,
 * becomes visible.
 */
#include "core/sanctuary/focus_sanctuary_companion_store.h"

#include <gtest/gtest.h>

#include "core/fs/files.h"
#include "sanctuary_test_support.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

class FocusSanctuaryCompanionStoreTest : public ::testing::Test {
 protected:
  // Opening a second store on the same file stands for a restart of the app.
  std::unique_ptr<FocusSanctuaryCompanionStore> open(FocusSanctuaryCompanionSnapshot initial = {}) {
    return std::make_unique<FocusSanctuaryCompanionStore>(std::move(initial), file, barrier);
  }
  test::TempDir dir;
  // Must follow dir, because members are initialised in order. The data folder does not exist yet;
  // the first write has to create it.
  std::filesystem::path file = dir / "data" / "focus-sanctuary-companion.json";
  AppLocalDataWriteBarrier barrier;
  const std::set<std::string> owned{"ink-pixiu", "star-jellyfish"};
};

TEST_F(FocusSanctuaryCompanionStoreTest, SelectWritesTheChoiceEveryTime) {
  auto store = open();
  EXPECT_FALSE(std::filesystem::exists(file));
  store->select("ink-pixiu", owned);
  EXPECT_EQ(store->selectedCreatureId(), "ink-pixiu");
  EXPECT_EQ(test::fileText(file), "{\n  \"selectedCreatureId\": \"ink-pixiu\"\n}\n");
  std::filesystem::remove(file);
  // Choosing the same creature again still writes, so a lost file is restored.
  store->select("ink-pixiu", owned);
  EXPECT_EQ(test::fileText(file), "{\n  \"selectedCreatureId\": \"ink-pixiu\"\n}\n");
  // Clearing the choice needs no owned creatures, and an absent choice is left out of the file
  // instead of being written as null.
  store->select(std::nullopt, {});
  EXPECT_EQ(store->selectedCreatureId(), std::nullopt);
  EXPECT_EQ(test::fileText(file), "{}\n");
  EXPECT_EQ(open()->selectedCreatureId(), std::nullopt);
}

// Ownership is checked before anything changes, so both the memory and the file keep the earlier
// choice.
TEST_F(FocusSanctuaryCompanionStoreTest, SelectingACreatureNotOwnedChangesNothing) {
  auto store = open();
  store->select("star-jellyfish", owned);
  std::string written = test::fileText(file);
  for (const auto& set : {owned, std::set<std::string>{}})
    EXPECT_THROW(store->select("thunder-mouse", set), FocusSanctuaryCompanionError);
  EXPECT_EQ(store->selectedCreatureId(), "star-jellyfish");
  EXPECT_EQ(test::fileText(file), written);
}

TEST_F(FocusSanctuaryCompanionStoreTest, ReconcileDropsOnlyAChoiceNoLongerOwned) {
  auto store = open();
  store->reconcileOwnedCreatures({});
  EXPECT_FALSE(std::filesystem::exists(file));
  store->select("ink-pixiu", owned);
  std::filesystem::remove(file);
  // The file was removed just before, so its absence shows that a choice still owned causes no
  // write.
  store->reconcileOwnedCreatures(owned);
  EXPECT_FALSE(std::filesystem::exists(file));
  store->reconcileOwnedCreatures({"star-jellyfish"});
  EXPECT_EQ(store->selectedCreatureId(), std::nullopt);
  EXPECT_EQ(test::fileText(file), "{}\n");
}

TEST_F(FocusSanctuaryCompanionStoreTest, LoadingTakesEmptyAndNullAsNoChoiceAndTextAsIs) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"{}", std::nullopt},
      {R"({"selectedCreatureId":null})", std::nullopt},
      {R"({"selectedCreatureId":""})", std::nullopt},
      {R"({"selectedCreatureId":" moon-hare "})", " moon-hare "},
  };
  for (const auto& [bytes, expected] : cases) {
    fs::writeFileAtomically(file, bytes);
    // The file wins over the initial snapshot, even when it says there is no choice. Blanks around
    // an id are kept, and the id is not checked against owned creatures on loading.
    EXPECT_EQ(open({"ink-pixiu"})->selectedCreatureId(), expected) << bytes;
  }
}

TEST_F(FocusSanctuaryCompanionStoreTest, ACorruptFileGivesNoChoiceAndIsKeptAsideByTheNextWrite) {
  for (const char* bytes : {"{\"selectedCreatureId\":", R"({"selectedCreatureId":7})", "[]"}) {
    // Clears files set aside in the round before, so that the number in the expected name starts
    // at 1 again.
    std::filesystem::remove_all(dir / "data");
    fs::writeFileAtomically(file, bytes);
    auto store = open();
    EXPECT_EQ(store->selectedCreatureId(), std::nullopt) << bytes;
    store->select("ink-pixiu", owned);
    EXPECT_EQ(test::fileText(dir / "data" / "focus-sanctuary-companion.json.unreadable-1"), bytes);
    EXPECT_EQ(open()->selectedCreatureId(), "ink-pixiu");
  }
}

TEST_F(FocusSanctuaryCompanionStoreTest, SealedBarrierChangesMemoryOnly) {
  auto store = open();
  barrier.sealAndDrain();
  // select changes the memory first and then reports the failed write, so the new choice stays in
  // force after the exception. reconcileOwnedCreatures, below, lets the same failure pass
  // silently.
  EXPECT_THROW(store->select("ink-pixiu", owned), AppLocalDataWriteBarrier::WriteError);
  EXPECT_EQ(store->selectedCreatureId(), "ink-pixiu");
  store->reconcileOwnedCreatures({});
  EXPECT_EQ(store->selectedCreatureId(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FocusSanctuaryCompanionStoreTest, WithoutALocationTheDiskIsNeverTouched) {
  FocusSanctuaryCompanionStore store({}, std::nullopt, barrier);
  store.select("ink-pixiu", owned);
  store.reconcileOwnedCreatures({});
  store.select(std::nullopt, {});
  EXPECT_EQ(test::folderListing(dir.path()), "");
}

}  // namespace
}  // namespace ls
