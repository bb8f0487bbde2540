/*
 * Follows a reading session through its life: started, then completed or failed, and once
 * completed claimed as an adoption in the zoo. One session is active at a time, and each accepted
 * change is made in memory first and then written to a JSON file through a write barrier, so a
 * failed write leaves the change in place. Loading and reloading accept a file only as a whole;
 * otherwise the state already held stays and the file is moved aside at the next write. A manual
 * clock and counted ids make times and file contents exact.
 */
#include "core/sanctuary/focus_sanctuary_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/fs/files.h"
#include "sanctuary_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/thrown.h"

namespace ls {
namespace {

using test::at;
using Kind = FocusSanctuaryError::Kind;
using namespace std::chrono_literals;

// Opens stores on one path in a fresh folder, so opening again within a test acts as a restart.
// The clock is shared with the stores, which lets a test move time forward after opening, and it
// stands still otherwise, so times can be compared exactly.
class FocusSanctuaryStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<FocusSanctuaryStore> open(FocusSanctuarySnapshot initial = {}) {
    return std::make_unique<FocusSanctuaryStore>(std::move(initial), file, barrier, clock, test::countingUuids());
  }

  test::TempDir dir;
  std::filesystem::path file = dir / "data" / "focus-sanctuary.json";
  AppLocalDataWriteBarrier barrier;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at("2025-03-01T08:30:00Z"));
};

Kind errorOf(const std::function<void()>& body) {
  const auto error = test::thrown<FocusSanctuaryError>(body);
  return error ? error->kind() : Kind::alreadyActive;
}

TEST(FocusSanctuaryCreatures, SeedPicksFromThePoolModuloSix) {
  // The remainder is brought into 0 to 5 for negative seeds too: -1 gives 5, the panda, and
  // INT64_MIN leaves -2, which becomes 4, the jellyfish. INT64_MAX leaves 1.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "thunder-mouse"}, {7, "ink-pixiu"}, {-1, "bamboo-panda"}, {12, "thunder-mouse"},
      {INT64_MIN, "star-jellyfish"}, {INT64_MAX, "ink-pixiu"},
  };
  for (auto [seed, id] : cases) EXPECT_EQ(FocusSanctuaryStore::creature(seed).id, id) << seed;
  EXPECT_EQ(FocusSanctuaryStore::creaturePool()[3].name, "青焰九尾");
  EXPECT_EQ(FocusSanctuaryStore::creaturePool()[4].species, "水母");
}

TEST(FocusSessionDurations, AtLeastOneSecondAndSaturating) {
  EXPECT_EQ(FocusSessionDuration::inSeconds(0).seconds(), 1);
  EXPECT_EQ(FocusSessionDuration::inSeconds(-5).seconds(), 1);
  // Minutes have their own lower limit of one, so 0 gives 60 seconds and not the one-second
  // minimum.
  EXPECT_EQ(FocusSessionDuration::inMinutes(0).seconds(), 60);
  EXPECT_EQ(FocusSessionDuration::inMinutes(25).seconds(), 1500);
  // Multiplying this by 60 would overflow, so the result stops at INT64_MAX.
  EXPECT_EQ(FocusSessionDuration::inMinutes(INT64_MAX / 10).seconds(), INT64_MAX);
}

TEST(FocusSessions, ReadinessAndRemainingTimeDropTheFraction) {
  FocusSession session(test::uuidNumber(1), 1, FocusSanctuaryStore::creature(0), at("2025-03-01T08:00:00Z"), 1500);
  Timestamp start = session.startedAt;
  // 1499.9 elapsed seconds count as 1499, one short of the 1500 needed.
  EXPECT_FALSE(session.isReadyToComplete(start + 1499900ms));
  EXPECT_TRUE(session.isReadyToComplete(start + 1500s));
  // 100.7 seconds count as 100, leaving 1400. Past the end the result stops at 0, but a time 10
  // seconds before the start adds those seconds and gives 1510.
  EXPECT_EQ(session.remainingSeconds(start + 100700ms), 1400);
  EXPECT_EQ(session.remainingSeconds(start + 2000s), 0);
  EXPECT_EQ(session.remainingSeconds(start - 10s), 1510);
  session.status = FocusSessionStatus::completed;
  // Only an active session can be ready, however much time has passed.
  EXPECT_FALSE(session.isReadyToComplete(start + 2000s));
  // A saturated duration with a time before the start stays in range.
  FocusSession endless(test::uuidNumber(2), 1, FocusSanctuaryStore::creature(0), start, INT64_MAX);
  EXPECT_EQ(endless.remainingSeconds(start - 10s), INT64_MAX);
  EXPECT_EQ(FocusSession(test::uuidNumber(3), 1, {}, start, -4).durationSeconds, 1);
}

TEST_F(FocusSanctuaryStoreTest, StartChoosesTheCreatureAndRefusesASecondActiveSession) {
  auto store = open();
  auto session = store->start(-7, FocusSessionDuration::inMinutes(25));
  // Without a seed the magnitude of the article id is used: -7 becomes 7, and 7 modulo 6 is 1. The
  // plain remainder rule for seeds would have given 5.
  EXPECT_EQ(session.creature.id, "ink-pixiu");
  EXPECT_EQ(session.durationSeconds, 1500);
  EXPECT_EQ(session.status, FocusSessionStatus::active);
  EXPECT_EQ(session.startedAt, clock->now());
  EXPECT_EQ(store->current(), session);
  std::string written = test::fileText(file);

  EXPECT_EQ(errorOf([&] { store->start(3, FocusSessionDuration::inSeconds(10), 7); }), Kind::alreadyActive);
  // A refused start adds no session and leaves the file as it was.
  EXPECT_EQ(store->sessions().size(), 1u);
  EXPECT_EQ(test::fileText(file), written);

  // The active session survives a restart and keeps refusing.
  auto reopened = open();
  EXPECT_EQ(reopened->current(), session);
  EXPECT_EQ(errorOf([&] { reopened->start(3, FocusSessionDuration::inSeconds(10)); }), Kind::alreadyActive);
}

TEST_F(FocusSanctuaryStoreTest, ExplicitSeedsAndTheSmallestArticleId) {
  auto store = open();
  EXPECT_EQ(store->start(1, FocusSessionDuration::inSeconds(1), 7).creature.id, "ink-pixiu");
  store->completeCurrent();
  // An explicit seed is used with its sign, so -1 picks index 5, the panda, where an article id of
  // -1 would count as 1.
  EXPECT_EQ(store->start(1, FocusSessionDuration::inSeconds(1), -1).creature.id, "bamboo-panda");
  store->completeCurrent();
  // INT64_MIN has no positive counterpart, so its magnitude is taken as INT64_MAX, which leaves 1
  // modulo 6.
  EXPECT_EQ(store->start(INT64_MIN, FocusSessionDuration::inSeconds(1)).creature.id, "ink-pixiu");
}

TEST_F(FocusSanctuaryStoreTest, CompleteAndCompleteIfReady) {
  auto store = open();
  EXPECT_EQ(errorOf([&] { store->completeCurrent(); }), Kind::noActiveSession);
  store->start(1, FocusSessionDuration::inSeconds(60));
  std::string written = test::fileText(file);
  // Not being ready is an ordinary outcome here: the result is nullopt, nothing is thrown and
  // nothing is written.
  EXPECT_EQ(store->completeIfReady(), std::nullopt);
  EXPECT_EQ(test::fileText(file), written);

  clock->advance(60s);
  auto done = store->completeIfReady();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, FocusSessionStatus::completed);
  EXPECT_EQ(done->completedAt, clock->now());
  EXPECT_EQ(store->current(), std::nullopt);
  // With no active session it returns nullopt as well, whereas completeCurrent throws
  // noActiveSession.
  EXPECT_EQ(store->completeIfReady(), std::nullopt);

  store->start(2, FocusSessionDuration::inSeconds(600));
  // completeCurrent does not look at the elapsed time, so this 600-second session completes at
  // once.
  auto early = store->completeCurrent();
  EXPECT_EQ(early.completedAt, clock->now());
}

TEST_F(FocusSanctuaryStoreTest, FailingStoresTheViolationCopy) {
  auto store = open();
  EXPECT_EQ(errorOf([&] { store->failCurrent(FocusSessionViolationKind::appHidden); }), Kind::noActiveSession);
  store->start(1, FocusSessionDuration::inSeconds(60), 5);
  Timestamp when = at("2025-03-01T08:31:00Z");
  auto failed = store->failCurrent(FocusSessionViolationKind::appHidden, when);
  EXPECT_EQ(failed.status, FocusSessionStatus::failed);
  // The given time goes into both the session and its violation, and the clock is not consulted.
  EXPECT_EQ(failed.failedAt, when);
  ASSERT_TRUE(failed.violation);
  EXPECT_EQ(failed.violation->occurredAt, when);
  // The sentence is filled with the creature's name and stored, so the saved violation keeps its
  // wording. Seed 5 makes it the panda.
  EXPECT_EQ(failed.violation->copy, "栖铃被藏起来了，竹影熊猫也跟着躲进书页后面。");
  EXPECT_EQ(FocusSessionViolation::copyFor(FocusSessionViolationKind::windowClosed, "雷纹鼠"),
            "阅读窗口合上了，雷纹鼠把这轮挑战记成未完成。");
  EXPECT_EQ(label(FocusSessionViolationKind::appLostFocus), "App 失焦 / 切屏");
}

TEST_F(FocusSanctuaryStoreTest, SeveralActiveSessionsActOnTheLast) {
  FocusSanctuarySnapshot initial;
  // Two active sessions can only come from a snapshot, because start refuses the second.
  for (int i = 1; i <= 2; ++i)
    initial.sessions.emplace_back(test::uuidNumber(100 + i), i, FocusSanctuaryStore::creature(i), clock->now(), 60);
  auto store = open(initial);
  EXPECT_EQ(store->current()->articleId, 2);
  EXPECT_EQ(store->completeCurrent().articleId, 2);
  // Completing the last one makes the earlier one current again, so no active session is lost.
  EXPECT_EQ(store->current()->articleId, 1);
}

TEST_F(FocusSanctuaryStoreTest, ClaimingAdoptsOnceAndOnlyCompletedSessions) {
  auto store = open();
  auto active = store->start(42, FocusSessionDuration::inSeconds(60), 4);
  // An active session and an id that is not in the list are told apart by their error kinds.
  EXPECT_EQ(errorOf([&] { store->claimReward(active.id); }), Kind::sessionNotCompleted);
  EXPECT_EQ(errorOf([&] { store->claimReward(test::uuidNumber(999)); }), Kind::unknownSession);
  store->completeCurrent();

  Timestamp when = at("2025-03-01T09:00:00Z");
  auto adoption = store->claimReward(active.id, FocusEvolutionTier::hatchling, when);
  EXPECT_EQ(adoption.sessionId, active.id);
  EXPECT_EQ(adoption.creature.id, "star-jellyfish");
  EXPECT_EQ(adoption.articleId, 42);
  EXPECT_EQ(adoption.adoptedAt, when);
  EXPECT_EQ(adoption.tierAtAdoption, FocusEvolutionTier::hatchling);
  EXPECT_EQ(store->sessions()[0].status, FocusSessionStatus::claimed);
  EXPECT_EQ(store->sessions()[0].claimedAt, when);

  std::string written = test::fileText(file);
  // Claiming again returns the first adoption unchanged: the new time and the missing tier are
  // ignored, nothing is written and the zoo does not grow. Repeating a claim is therefore
  // harmless.
  EXPECT_EQ(store->claimReward(active.id, std::nullopt, at("2025-03-02T09:00:00Z")), adoption);
  EXPECT_EQ(test::fileText(file), written);
  EXPECT_EQ(store->zoo().size(), 1u);

  store->start(43, FocusSessionDuration::inSeconds(60));
  auto failed = store->failCurrent(FocusSessionViolationKind::windowClosed);
  // A failed session gives the same error as one still running, since a claim needs a completed
  // one.
  EXPECT_EQ(errorOf([&] { store->claimReward(failed.id); }), Kind::sessionNotCompleted);
}

TEST_F(FocusSanctuaryStoreTest, AClaimedSessionWithoutAnAdoptionIsAdoptedAgain) {
  // The session is marked claimed but the zoo is empty, so there is no adoption to return. The
  // claim creates one and replaces the February claimedAt with the present time.
  FocusSanctuarySnapshot initial;
  initial.sessions.emplace_back(test::uuidNumber(100), 1, FocusSanctuaryStore::creature(0), clock->now(), 60,
                                std::nullopt, std::nullopt, at("2025-02-01T00:00:00Z"), FocusSessionStatus::claimed);
  auto store = open(initial);
  auto adoption = store->claimReward(test::uuidNumber(100));
  EXPECT_EQ(store->sessions()[0].claimedAt, clock->now());
  EXPECT_EQ(store->zoo(), std::vector<FocusZooAdoption>{adoption});
}

TEST_F(FocusSanctuaryStoreTest, ZooListsTheNewestFirstAndKeepsTheOrderOfEqualTimes) {
  FocusSanctuarySnapshot initial;
  auto adoption = [&](int n, const char* time) {
    return FocusZooAdoption{test::uuidNumber(n), test::uuidNumber(100 + n), FocusSanctuaryStore::creature(n),
                            at(time), n, std::nullopt};
  };
  initial.zoo = {adoption(1, "2025-03-01T00:00:00Z"), adoption(2, "2025-03-03T00:00:00Z"),
                 adoption(3, "2025-03-02T00:00:00Z"), adoption(4, "2025-03-03T00:00:00Z")};
  auto store = open(initial);
  std::vector<std::int64_t> order;
  for (const auto& a : store->zoo()) order.push_back(a.articleId);
  // Articles 2 and 4 have the same time and keep their stored order, so the sort has to be stable.
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 4, 3, 1}));
}

TEST_F(FocusSanctuaryStoreTest, FileFormatSortedKeysWholeSecondsUpperCaseIds) {
  // The extra 250 ms show that the file holds whole seconds: startedAt below is written as
  // 08:30:00.
  clock->set(at("2025-03-01T08:30:00Z") + 250ms);
  auto store = open();
  auto session = store->start(9, FocusSessionDuration::inSeconds(1500), 0);
  store->completeCurrent(at("2025-03-01T08:55:00Z"));
  store->claimReward(session.id, FocusEvolutionTier::egg, at("2025-03-01T08:56:00Z"));
  // Optional values without content, here failedAt and violation, are left out and not written as
  // null. The tier is stored as its number, and the counted ids show the session created first and
  // the adoption second.
  EXPECT_EQ(test::fileText(file), R"({
  "sessions": [
    {
      "articleId": 9,
      "claimedAt": "2025-03-01T08:56:00Z",
      "completedAt": "2025-03-01T08:55:00Z",
      "creature": {
        "artPrompt": "",
        "id": "thunder-mouse",
        "name": "雷纹鼠",
        "species": "电气鼠"
      },
      "durationSeconds": 1500,
      "id": "00000000-0000-0000-0000-000000000001",
      "startedAt": "2025-03-01T08:30:00Z",
      "status": "claimed"
    }
  ],
  "zoo": [
    {
      "adoptedAt": "2025-03-01T08:56:00Z",
      "articleId": 9,
      "creature": {
        "artPrompt": "",
        "id": "thunder-mouse",
        "name": "雷纹鼠",
        "species": "电气鼠"
      },
      "id": "00000000-0000-0000-0000-000000000002",
      "sessionId": "00000000-0000-0000-0000-000000000001",
      "tierAtAdoption": 0
    }
  ]
}
)");
  // The fraction of a second is gone after a reload.
  store->reload();
  EXPECT_EQ(store->sessions()[0].startedAt, at("2025-03-01T08:30:00Z"));
}

TEST_F(FocusSanctuaryStoreTest, LegacyWiltedSessionsReadAsFailed) {
  const char* creature = R"({"artPrompt":"","id":"ink-pixiu","name":"墨角貔貅","species":"貔貅"})";
  // Builds one session in the old form, with status "wilted" and a duration of 0. The extra text
  // supplies the fields that differ between the three.
  auto session = [&](const std::string& id, const std::string& extra) {
    return std::string(R"({"articleId":1,"creature":)") + creature +
           R"(,"durationSeconds":0,"id":")" + id + R"(","startedAt":"2025-03-01T08:00:00Z","status":"wilted")" +
           extra + "}";
  };
  fs::writeFileAtomically(
      file, R"({"zoo":[],"sessions":[)" + session("00000000-0000-0000-0000-00000000000a", "") + "," +
                session("00000000-0000-0000-0000-00000000000b", R"(,"wiltedAt":"2025-03-01T08:10:00Z")") + "," +
                session("00000000-0000-0000-0000-00000000000c",
                        R"(,"failedAt":null,"violation":{"copy":"c","kind":"appHidden","occurredAt":"2025-03-01T08:20:00Z"})") +
                "]}");
  auto store = open();
  ASSERT_EQ(store->sessions().size(), 3u);
  // The id is written with a lower-case a and still reads as number 10.
  EXPECT_EQ(store->sessions()[0].id, test::uuidNumber(10));
  for (const auto& s : store->sessions()) EXPECT_EQ(s.status, FocusSessionStatus::failed);
  // The failure time comes from what each session offers: the first has only its start, 08:00, the
  // second its wiltedAt, 08:10, and the third has a null failedAt and takes the violation's 08:20.
  EXPECT_EQ(store->sessions()[0].failedAt, at("2025-03-01T08:00:00Z"));
  // The stored 0 is raised to the one-second minimum on reading.
  EXPECT_EQ(store->sessions()[0].durationSeconds, 1);
  EXPECT_EQ(store->sessions()[1].failedAt, at("2025-03-01T08:10:00Z"));
  EXPECT_EQ(store->sessions()[2].failedAt, at("2025-03-01T08:20:00Z"));

  store->start(2, FocusSessionDuration::inSeconds(5));
  std::string written = test::fileText(file);
  // The next write converts the old sessions: neither the status nor the wiltedAt key remains, and
  // the time moves to failedAt.
  EXPECT_EQ(written.find("wilted"), std::string::npos);
  EXPECT_NE(written.find(R"("failedAt": "2025-03-01T08:10:00Z")"), std::string::npos);
}

TEST_F(FocusSanctuaryStoreTest, AnUnusableFileGivesTheInitialSnapshotAndIsKeptAside) {
  const std::string good = R"({"sessions":[],"zoo":[]})";
  // In turn: an unknown status, a missing zoo key, a start time with a fraction of a second, and
  // text that is not JSON. One bad session is enough to reject the whole file.
  const std::string unusable[] = {
      R"({"sessions":[{"articleId":1,"creature":{"artPrompt":"","id":"a","name":"n","species":"s"},
          "durationSeconds":5,"id":"00000000-0000-0000-0000-000000000001","startedAt":"2025-03-01T08:00:00Z",
          "status":"sleeping"}],"zoo":[]})",
      R"({"sessions":[]})",
      R"({"sessions":[{"articleId":1,"creature":{"artPrompt":"","id":"a","name":"n","species":"s"},
          "durationSeconds":5,"id":"00000000-0000-0000-0000-000000000001","startedAt":"2025-03-01T08:00:00.5Z",
          "status":"active"}],"zoo":[]})",
      "not json",
  };
  FocusSanctuarySnapshot initial;
  // Completed and not active, so that the start in the loop below is not refused. Having a session
  // at all tells the initial snapshot from an empty one.
  initial.sessions.emplace_back(test::uuidNumber(77), 5, FocusSanctuaryStore::creature(1), clock->now(), 60,
                                std::nullopt, std::nullopt, std::nullopt, FocusSessionStatus::completed);
  for (const auto& bytes : unusable) {
    // Clears the copy set aside in the previous round, so each round begins with an empty place
    // and can expect the suffix -1.
    std::filesystem::remove_all(dir / "data");
    fs::writeFileAtomically(file, bytes);
    auto store = open(initial);
    EXPECT_EQ(store->snapshot(), initial) << bytes;
    EXPECT_EQ(test::fileText(file), bytes);  // nothing written at load
    store->start(1, FocusSessionDuration::inSeconds(5));
    EXPECT_EQ(test::fileText(dir / "data" / "focus-sanctuary.json.unreadable-1"), bytes);
    EXPECT_EQ(test::folderListing(dir / "data"), "focus-sanctuary.json focus-sanctuary.json.unreadable-1");
  }
  // An empty or missing file holds nothing to keep.
  std::filesystem::remove_all(dir / "data");
  fs::writeFileAtomically(file, "");
  open()->start(1, FocusSessionDuration::inSeconds(5));
  EXPECT_EQ(test::folderListing(dir / "data"), "focus-sanctuary.json");
}

TEST_F(FocusSanctuaryStoreTest, ReloadKeepsTheStateWhenTheFileIsUnusable) {
  auto store = open();
  auto session = store->start(1, FocusSessionDuration::inSeconds(5));
  // An object without its two keys does not decode, so the reload leaves the running session
  // alone.
  fs::writeFileAtomically(file, "{}");
  store->reload();
  EXPECT_EQ(store->current(), session);
  store->completeCurrent();
  // The write after the failed reload first moves the unusable file aside, then saves the state
  // held in memory, which the second store reads back.
  EXPECT_EQ(test::fileText(dir / "data" / "focus-sanctuary.json.unreadable-1"), "{}");

  FocusSanctuaryStore other({}, file, barrier, clock, test::countingUuids());
  EXPECT_EQ(other.sessions(), store->sessions());
}

TEST_F(FocusSanctuaryStoreTest, AFileRepairedAndReloadedIsNotSetAsideAtTheNextWrite) {
  fs::writeFileAtomically(file, "not json");
  FocusSanctuarySnapshot initial;
  initial.sessions.emplace_back(test::uuidNumber(77), 5, FocusSanctuaryStore::creature(1), clock->now(), 60,
                                std::nullopt, std::nullopt, std::nullopt, FocusSessionStatus::completed);
  auto store = open(initial);
  fs::writeFileAtomically(file, R"({"sessions":[],"zoo":[]})");
  // Loading "not json" had marked the file to be set aside. A reload that succeeds clears that
  // mark and replaces the initial snapshot, so the next write simply overwrites the file.
  store->reload();
  EXPECT_TRUE(store->sessions().empty());
  store->start(1, FocusSessionDuration::inSeconds(5));
  EXPECT_EQ(test::folderListing(dir / "data"), "focus-sanctuary.json");
  EXPECT_EQ(FocusSanctuaryStore({}, file, barrier, clock).sessions().size(), 1u);
}

TEST_F(FocusSanctuaryStoreTest, WithoutALocationNothingIsReadOrWritten) {
  FocusSanctuaryStore store({}, std::nullopt, barrier, clock, test::countingUuids());
  auto session = store.start(1, FocusSessionDuration::inSeconds(5));
  store.completeCurrent();
  store.claimReward(session.id);
  // With no file to read, a reload keeps the state and does not empty it.
  store.reload();
  EXPECT_EQ(store.zoo().size(), 1u);
  EXPECT_EQ(test::folderListing(dir.path()), "");
}

TEST_F(FocusSanctuaryStoreTest, ASealedBarrierRefusesTheWriteButKeepsTheChangeInMemory) {
  auto store = open();
  barrier.sealAndDrain();
  FocusSession started;
  // The exception comes after the session was added, so the caller receives no session although
  // the store now has an active one. A caller that retries start would meet alreadyActive.
  EXPECT_THROW(started = store->start(1, FocusSessionDuration::inSeconds(5)), AppLocalDataWriteBarrier::WriteError);
  ASSERT_TRUE(store->current());
  EXPECT_EQ(store->current()->articleId, 1);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FocusSanctuaryStoreTest, AFolderThatCannotBeCreatedFailsTheWrite) {
  // An ordinary file takes the folder's name, so the folder cannot be created. Opening the store
  // still works; the error appears at the first write, again with the session kept in memory.
  fs::writeFileAtomically(dir / "data", "a file where the folder should be");
  auto store = open();
  EXPECT_THROW(store->start(1, FocusSessionDuration::inSeconds(5)), std::filesystem::filesystem_error);
  EXPECT_TRUE(store->current());
}

}  // namespace
}  // namespace ls
