/*
 * Exercises the reward side of a finished reading round, first as pure rules and then through the
 * store that applies them. A claim takes an adoption and its reading context, advances the day
 * streak, updates the creature's codex entry, saves both to one JSON file and returns a ceremony
 * with the texts to show. Tests in the fixture share a temporary file, so a second open sees what
 * an earlier store saved. A file that does not decode is moved aside at the next save, and a claim
 * that cannot be saved still counts in memory.
 */
#include "core/sanctuary/focus_sanctuary_motivation_store.h"

#include <gtest/gtest.h>

#include "core/fs/files.h"
#include "core/records/json_decode.h"
#include "core/sanctuary/focus_sanctuary_store.h"
#include "sanctuary_test_support.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace motivation = FocusSanctuaryMotivation;
using R = FocusCreatureRarity;
using test::at;

// The longest streak is fixed at 20, above both rarity thresholds, so a rule that looked at it
// instead of the current streak would fail the cases below.
FocusReadingStreak streakOf(std::int64_t current) { return FocusReadingStreak(current, 20, "2025-03-01"); }

TEST(FocusSanctuaryMotivationRules, EffectiveRarityRisesWithTheCurrentStreakOnly) {
  struct Case {
    R base;
    std::int64_t current;
    R expected;
  };
  // Seven days raise the rarity by one step and fourteen by two, stopping at legendary: common at
  // 14 becomes rare, and uncommon at 100 becomes legendary. Zero or negative streaks leave the
  // base as it is.
  const Case cases[] = {
      {R::common, 6, R::common},     {R::common, 7, R::uncommon}, {R::common, 13, R::uncommon},
      {R::common, 14, R::rare},      {R::rare, 7, R::legendary},  {R::uncommon, 100, R::legendary},
      {R::legendary, 14, R::legendary}, {R::rare, 0, R::rare},    {R::uncommon, -3, R::uncommon},
      {R::common, 1, R::common},
  };
  for (const auto& c : cases) {
    FocusReadingStreak streak = streakOf(0);
    // Assigned after construction because the constructor raises negative counts to 0, and the -3
    // case has to reach the rule unchanged.
    streak.current = c.current;
    EXPECT_EQ(motivation::effectiveRarity(c.base, streak), c.expected) << rawValue(c.base) << " " << c.current;
  }
}

TEST(FocusSanctuaryMotivationRules, StreakSentences) {
  EXPECT_EQ(motivation::streakMessage(streakOf(0)), std::nullopt);
  FocusReadingStreak negative;
  negative.current = -1;
  EXPECT_EQ(motivation::streakMessage(negative), std::nullopt);
  // Days 1, 3, 7 and 14 have their own sentences; 2 and 15 show the general one that fills in the
  // number.
  EXPECT_EQ(motivation::streakMessage(streakOf(1)), "今日已留下阅读足迹，明日再来可续上连续天数。");
  EXPECT_EQ(motivation::streakMessage(streakOf(2)), "连续 2 天阅读，动物园为你留着一盏小灯。");
  EXPECT_EQ(motivation::streakMessage(streakOf(3)), "连续 3 天阅读，墨香园里多了你的常坐位置。");
  EXPECT_EQ(motivation::streakMessage(streakOf(7)), "连续 7 天，图鉴开始向你敞开少见栖息地。");
  EXPECT_EQ(motivation::streakMessage(streakOf(14)), "连续 14 天，动物园记得你每一次按时读完。");
  EXPECT_EQ(motivation::streakMessage(streakOf(15)), "连续 15 天阅读，动物园为你留着一盏小灯。");
}

TEST(FocusSanctuaryMotivationRules, ReadingOriginPrefersTheTrimmedTitleThenTheHost) {
  // Whitespace is stripped from both ends, line breaks and tabs included, before the text enters
  // the sentence.
  EXPECT_EQ(motivation::readingOrigin("雷纹鼠", FocusReadingOriginContext(" \n标题\t", "example.org")),
            "在《标题》的纸页之间，你与雷纹鼠偶然相遇。");
  EXPECT_EQ(motivation::readingOrigin("雷纹鼠", FocusReadingOriginContext("  ", " example.org ")),
            "从 example.org 的文字里，雷纹鼠顺着墨香走来。");
  EXPECT_EQ(motivation::readingOrigin("雷纹鼠", FocusReadingOriginContext(std::nullopt, "\n")),
            "这一轮安静读完，雷纹鼠从纸页背面探出头来。");
  // A blank title is kept as an empty string and not as nullopt, so code that picks an origin has
  // to treat empty as absent, as the host fallback above does.
  EXPECT_EQ(FocusReadingOriginContext(" ", std::nullopt).articleTitle, std::string());
}

TEST(FocusSanctuaryMotivationRules, CodexProgressCapsTheHabitatPair) {
  // The habitat half is the same discovered count capped at 4, not a count of distinct habitats: 3
  // gives 3/4, while 5 and 6 both give 4/4.
  EXPECT_EQ(motivation::codexProgress(3, 6), "图鉴 3/6 · 栖息地 3/4");
  EXPECT_EQ(motivation::codexProgress(5, 6), "图鉴 5/6 · 栖息地 4/4");
  EXPECT_EQ(motivation::codexProgress(6, 6), "图鉴 6/6 · 栖息地 4/4");
  EXPECT_EQ(motivation::codexProgress(0, 6), "图鉴 0/6 · 栖息地 0/4");
}

TEST(FocusSanctuaryMotivationRules, DayKeysInTheCalendarAndTheirDates) {
  FocusSanctuaryCalendar shanghai{"Asia/Shanghai"};
  // 16:30 UTC is 00:30 the next day in Shanghai, so one instant yields two day keys depending on
  // the calendar.
  EXPECT_EQ(motivation::dayKey(at("2025-03-06T16:30:00Z"), shanghai), "2025-03-07");
  EXPECT_EQ(motivation::dayKey(at("2025-03-06T16:30:00Z"), {"UTC"}), "2025-03-06");
  using namespace std::chrono;
  EXPECT_EQ(motivation::parseDay("2025-03-07"), sys_days{2025y / March / 7});
  // Out-of-range parts roll over and are not rejected: 2024 has 29 days in February, so the 30th
  // becomes 1 March, and month 13 becomes January of the next year. Doubled dashes are read as
  // one.
  EXPECT_EQ(motivation::parseDay("2024-02-30"), sys_days{2024y / March / 1});
  EXPECT_EQ(motivation::parseDay("2024-13-01"), sys_days{2025y / January / 1});
  EXPECT_EQ(motivation::parseDay("2024--03--07"), sys_days{2024y / March / 7});
  // Rejected are too few or too many parts, a part that is not a number, and a year too large to
  // represent.
  for (const char* bad : {"", "2024-03", "2024-03-07-1", "day-03-07", "99999999999-1-1"})
    EXPECT_EQ(motivation::parseDay(bad), std::nullopt) << bad;
}

TEST(FocusSanctuaryMotivationRules, StreakAdvancesOnConsecutiveDaysOnly) {
  FocusReadingStreak streak;
  streak = motivation::advanceStreak(streak, "2024-03-01");
  EXPECT_EQ(streak, FocusReadingStreak(1, 1, "2024-03-01"));
  streak = motivation::advanceStreak(streak, "2024-03-02");
  EXPECT_EQ(streak, FocusReadingStreak(2, 2, "2024-03-02"));
  // A second claim on the same day changes nothing, so several rounds in one day count once.
  EXPECT_EQ(motivation::advanceStreak(streak, "2024-03-02"), streak);
  // Skipping the 3rd and 4th restarts the current streak at 1, while the longest keeps its 2.
  streak = motivation::advanceStreak(streak, "2024-03-05");
  EXPECT_EQ(streak, FocusReadingStreak(1, 2, "2024-03-05"));
  // Back in time, or from a day that does not read, restarts.
  EXPECT_EQ(motivation::advanceStreak(streak, "2024-03-04"), FocusReadingStreak(1, 2, "2024-03-04"));
  EXPECT_EQ(motivation::advanceStreak(FocusReadingStreak(5, 5, "junk"), "2024-03-04"), FocusReadingStreak(1, 5, "2024-03-04"));
  // Across a month end.
  EXPECT_EQ(motivation::advanceStreak(FocusReadingStreak(4, 4, "2024-02-29"), "2024-03-01").current, 5);
  // The count stays at the maximum, since adding one to INT64_MAX would be signed overflow.
  EXPECT_EQ(motivation::advanceStreak(FocusReadingStreak(INT64_MAX, INT64_MAX, "2024-02-29"), "2024-03-01").current,
            INT64_MAX);
}

// Gives each test a fresh folder and opens stores on one path inside it with a UTC calendar, so
// day keys do not depend on the machine's time zone. The stores work through the fixture's barrier
// itself, which is why sealing it later affects a store that is already open.
class FocusSanctuaryMotivationStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<FocusSanctuaryMotivationStore> open(FocusSanctuaryMotivationSnapshot initial = {}) {
    return std::make_unique<FocusSanctuaryMotivationStore>(std::move(initial), file, barrier, nullptr,
                                                           FocusSanctuaryCalendar{"UTC"});
  }
  // Builds a claim for the given creature id. An id outside the pool keeps the placeholder
  // creature, which lets tests claim something the catalog does not know.
  FocusZooAdoption adoption(const std::string& creatureId, const std::string& time) {
    FocusCreature creature{creatureId, "无名", "龙", ""};
    for (const auto& c : FocusSanctuaryStore::creaturePool())
      if (c.id == creatureId) creature = c;
    // Braced initialisers are evaluated left to right, so the increment comes before the second
    // use of count: the first adoption gets id 1 and session id 101.
    return {test::uuidNumber(++count), test::uuidNumber(100 + count), creature, at(time), 7, std::nullopt};
  }

  test::TempDir dir;
  // Built from dir, so it has to be declared after it. The data folder does not exist yet; the
  // first save creates it.
  std::filesystem::path file = dir / "data" / "focus-sanctuary-motivation.json";
  AppLocalDataWriteBarrier barrier;
  int count = 0;
};

TEST_F(FocusSanctuaryMotivationStoreTest, FirstClaimEver) {
  auto store = open();
  auto ceremony = store->recordClaim(adoption("thunder-mouse", "2025-03-07T10:00:00Z"),
                                     FocusReadingOriginContext("好文", std::nullopt));
  EXPECT_EQ(ceremony.streak, FocusReadingStreak(1, 1, "2025-03-07"));
  EXPECT_TRUE(ceremony.isNewDiscovery);
  EXPECT_EQ(ceremony.streakMessage, "今日已留下阅读足迹，明日再来可续上连续天数。");
  EXPECT_EQ(ceremony.codexProgress, "图鉴 1/6 · 栖息地 1/4");
  EXPECT_EQ(ceremony.rarity, R::common);
  EXPECT_EQ(ceremony.rarityLabel, "纸页常客");
  EXPECT_EQ(ceremony.habitat.name, "墨香园");
  EXPECT_EQ(ceremony.readingOrigin, "在《好文》的纸页之间，你与雷纹鼠偶然相遇。");
  // Compares the whole text, so key order, two-space indentation and the final newline are part of
  // the format.
  EXPECT_EQ(test::fileText(file), R"({
  "codex": {
    "thunder-mouse": {
      "adoptionCount": 1,
      "creatureId": "thunder-mouse",
      "firstAdoptedAt": "2025-03-07T10:00:00Z",
      "firstReadingOrigin": "在《好文》的纸页之间，你与雷纹鼠偶然相遇。",
      "habitatId": "ink-garden"
    }
  },
  "streak": {
    "current": 1,
    "lastActiveDay": "2025-03-07",
    "longest": 1
  }
}
)");
}

TEST_F(FocusSanctuaryMotivationStoreTest, RepeatedCreatureCountsUpAndKeepsTheFirstAdoption) {
  auto store = open();
  auto first = store->recordClaim(adoption("ink-pixiu", "2025-03-07T10:00:00Z"), {});
  auto second = store->recordClaim(adoption("ink-pixiu", "2025-03-07T12:00:00Z"),
                                   FocusReadingOriginContext("另一篇", std::nullopt));
  EXPECT_FALSE(second.isNewDiscovery);
  // Both claims fall on 7 March, so the streak does not move.
  EXPECT_EQ(second.streak, first.streak);
  EXPECT_EQ(store->snapshot().discoveredCount(), 1);
  const auto& entry = store->codex().at("ink-pixiu");
  EXPECT_EQ(entry.adoptionCount, 2);
  EXPECT_EQ(entry.firstAdoptedAt, at("2025-03-07T10:00:00Z"));
  EXPECT_EQ(entry.firstReadingOrigin, first.readingOrigin);
  auto card = store->adoptionCard(second);
  EXPECT_EQ(card.adoptionCount, 2);
  // The card shows the time of the claim it is made from, 12:00, while the codex entry above still
  // holds the first one, 10:00.
  EXPECT_EQ(card.firstAdoptedAt, at("2025-03-07T12:00:00Z"));
  EXPECT_EQ(card.creatureName, "墨角貔貅");
  EXPECT_EQ(card.collectionHint, "已收入动物园图鉴，可在侧边栏「动物园」按栖息地浏览。");

  auto next = store->recordClaim(adoption("young-baize", "2025-03-08T09:00:00Z"), {});
  EXPECT_EQ(next.streak.current, 2);
  EXPECT_EQ(next.streakMessage, "连续 2 天阅读，动物园为你留着一盏小灯。");
  auto later = store->recordClaim(adoption("young-baize", "2025-03-10T09:00:00Z"), {});
  EXPECT_EQ(later.streak, FocusReadingStreak(1, 2, "2025-03-10"));
  // A claim dated before the last active day restarts the streak and moves that day back to the
  // 9th.
  auto earlier = store->recordClaim(adoption("young-baize", "2025-03-09T09:00:00Z"), {});
  EXPECT_EQ(earlier.streak, FocusReadingStreak(1, 2, "2025-03-09"));
}

TEST_F(FocusSanctuaryMotivationStoreTest, StreakRaisesTheCeremonyRarity) {
  FocusSanctuaryMotivationSnapshot initial;
  initial.streak = FocusReadingStreak(6, 6, "2025-03-06");
  auto store = open(initial);
  // The streak is advanced before the rarity is worked out: the claim on the 7th turns 6 into 7,
  // which is enough for one step up.
  auto baize = store->recordClaim(adoption("young-baize", "2025-03-07T10:00:00Z"), {});
  EXPECT_EQ(baize.rarity, R::rare);
  EXPECT_EQ(baize.rarityLabel, "夜读奇缘");

  initial.streak = FocusReadingStreak(13, 13, "2025-03-06");
  auto other = open(initial);
  auto jelly = other->recordClaim(adoption("star-jellyfish", "2025-03-07T10:00:00Z"), {});
  EXPECT_EQ(jelly.rarity, R::legendary);
  EXPECT_EQ(jelly.rarityLabel, "孤本珍兽");
}

TEST_F(FocusSanctuaryMotivationStoreTest, UnknownCreaturesBorrowTheFirstEntryAndGetNoCard) {
  auto store = open();
  auto ceremony = store->recordClaim(adoption("moon-hare", "2025-03-07T10:00:00Z"), {});
  EXPECT_EQ(ceremony.rarity, R::common);
  EXPECT_EQ(ceremony.habitat.name, "墨香园");
  // A creature missing from the catalog takes its rarity, habitat and biography from the
  // thunder-mouse entry, yet the codex records it under its own id.
  EXPECT_EQ(ceremony.biography, motivation::catalogEntry("thunder-mouse")->biography);
  EXPECT_EQ(store->codex().at("moon-hare").habitatId, "ink-garden");
  store->recordClaim(adoption("bamboo-panda", "2025-03-07T11:00:00Z"), {});

  // Resolves moon-hare on purpose, so its absence from the cards below comes from the catalog and
  // not from a failed lookup.
  auto lookup = [](std::string_view id) -> std::optional<FocusCreature> {
    if (id == "moon-hare") return FocusCreature{"moon-hare", "月兔", "兔", ""};
    for (const auto& c : FocusSanctuaryStore::creaturePool())
      if (c.id == id) return c;
    return std::nullopt;
  };
  auto cards = store->codexCards(lookup);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].creatureId, "bamboo-panda");
  EXPECT_EQ(cards[0].habitat.name, "竹檐阁");
  EXPECT_EQ(cards[0].rarityLabel, "灯下偶遇");
  EXPECT_EQ(cards[0].firstReadingOrigin, "这一轮安静读完，竹影熊猫从纸页背面探出头来。");
}

TEST_F(FocusSanctuaryMotivationStoreTest, CodexOrderNewestFirstThenById) {
  FocusSanctuaryMotivationSnapshot initial;
  for (auto [id, time] : {std::pair{"young-baize", "2025-03-01T00:00:00Z"}, {"ink-pixiu", "2025-03-05T00:00:00Z"},
                          {"bamboo-panda", "2025-03-05T00:00:00Z"}, {"thunder-mouse", "2025-03-02T00:00:00Z"}})
    initial.codex.emplace(id, FocusCodexEntry(id, at(time), 1, "ink-garden", std::nullopt));
  auto store = open(initial);
  std::vector<std::string> order;
  for (const auto& entry : store->codexEntriesSorted()) order.push_back(entry.creatureId);
  // The two entries of 5 March tie on time and are ordered by id, which puts bamboo-panda before
  // ink-pixiu.
  EXPECT_EQ(order, (std::vector<std::string>{"bamboo-panda", "ink-pixiu", "thunder-mouse", "young-baize"}));
}

TEST_F(FocusSanctuaryMotivationStoreTest, FileWithoutTheStreakIsIgnoredAndKeptAside) {
  const std::string bytes =
      R"({"codex":{"ink-pixiu":{"adoptionCount":3,"creatureId":"ink-pixiu","firstAdoptedAt":"2025-03-01T00:00:00Z","habitatId":"ink-garden"}}})";
  // The codex part is well formed, but without a streak the whole file is rejected and none of its
  // entries are taken over.
  fs::writeFileAtomically(file, bytes);
  auto store = open();
  EXPECT_EQ(store->snapshot(), FocusSanctuaryMotivationSnapshot{});
  // The first save moves the old file aside byte for byte before a new one takes its place.
  store->recordClaim(adoption("ink-pixiu", "2025-03-07T10:00:00Z"), {});
  EXPECT_EQ(test::fileText(dir / "data" / "focus-sanctuary-motivation.json.unreadable-1"), bytes);

  auto reopened = open();
  EXPECT_EQ(reopened->snapshot(), store->snapshot());
  // Stored counts are taken as they are.
  fs::writeFileAtomically(file, R"({"codex":{},"streak":{"current":-2,"longest":0,"lastActiveDay":null}})");
  EXPECT_EQ(open()->streak().current, -2);
}

TEST_F(FocusSanctuaryMotivationStoreTest, SealedBarrierAndNoLocationKeepClaimsInMemory) {
  auto store = open();
  barrier.sealAndDrain();
  // The refused write does not reach the caller: the claim returns its ceremony as usual and the
  // codex holds the entry until the store is gone.
  auto ceremony = store->recordClaim(adoption("ink-pixiu", "2025-03-07T10:00:00Z"), {});
  EXPECT_TRUE(ceremony.isNewDiscovery);
  EXPECT_EQ(store->codex().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(file));

  AppLocalDataWriteBarrier open_;
  FocusSanctuaryMotivationStore memory({}, std::nullopt, open_, nullptr, {"UTC"});
  memory.recordClaim(adoption("ink-pixiu", "2025-03-07T10:00:00Z"), {});
  EXPECT_EQ(memory.codex().size(), 1u);
  // The listing covers both stores, so neither the sealed one nor the one without a path has
  // created even the data folder.
  EXPECT_EQ(test::folderListing(dir.path()), "");
}

TEST(FocusSanctuaryMotivationJson, EntryConstructorClampsDecodingDoesNot) {
  // An entry stands for at least one adoption and a streak for at least zero days, but the limits
  // apply on construction only; the decoded count of 0 below stays 0.
  EXPECT_EQ(FocusCodexEntry("a", {}, 0, "h", std::nullopt).adoptionCount, 1);
  EXPECT_EQ(FocusReadingStreak(-1, -4, std::nullopt), FocusReadingStreak(0, 0, std::nullopt));
  auto entry = jsonDecode<FocusCodexEntry>(
      R"({"adoptionCount":0,"creatureId":"a","firstAdoptedAt":"2025-03-01T00:00:00Z","habitatId":"h","firstReadingOrigin":null})");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->adoptionCount, 0);
  EXPECT_EQ(entry->firstReadingOrigin, std::nullopt);
}

}  // namespace
}  // namespace ls
