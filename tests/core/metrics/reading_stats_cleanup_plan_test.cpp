// The clean-up's plans on loaded rows: clamps of implausible sessions, overlaps made disjoint
// without losing time, recounts of text articles, and their simulation.
#include "core/metrics/reading_stats_cleanup_plan.h"

#include <gtest/gtest.h>

#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using metrics_test::event;
using metrics_test::t;

// Takes hours and minutes on one fixed day, so no session in these tests can cross midnight.
Timestamp at(const std::string& time) { return t("2024-03-07T" + time + ":00Z"); }

CleanupSessionRow row(std::int64_t id, const std::string& start, const std::string& end, std::int64_t article = 1) {
  return {id, article, at(start), at(end)};
}

TEST(ReadingStatsCleanupPlanTest, ClampsImplausibleSessionsBackToTheirLastEvent) {
  // The rows are given in descending id order, while the plan lists the clamped ids in ascending
  // order.
  const std::vector<CleanupSessionRow> sessions{
      row(4, "00:00", "04:00"),  // exactly four hours: left alone
      row(3, "00:00", "04:01"),  // last event 25 minutes in
      row(2, "10:00", "15:00"),  // no events: ends at its start
      row(1, "00:00", "05:00"),  // an event after the stored end does not lengthen it
  };
  // Session 3 has two events, the later one first, and ends at the later. Session 1 has its only
  // event an hour past its stored end.
  const std::vector<ReadingEvent> events{
      event(ReadingEventType::progress, at("00:25"), 0, 3),
      event(ReadingEventType::progress, at("00:10"), 0, 3),
      event(ReadingEventType::progress, at("06:00"), 0, 1),
  };
  const DurationClampPlan plan = planAbnormalDurationClamps(sessions, events);
  // Session 1 is listed although its end stays at 05:00: the plan names each session over the
  // limit, whether or not its end moves.
  EXPECT_EQ(plan.sessionIds, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(plan.endedAtBySessionId.at(3), "2024-03-07T00:25:00Z");
  EXPECT_EQ(plan.endedAtBySessionId.at(2), "2024-03-07T10:00:00Z");
  EXPECT_EQ(plan.endedAtBySessionId.at(1), "2024-03-07T05:00:00Z");
}

// Of two overlapping sessions one covers the other's shared time. A session wholly inside goes
// into the covering one, and one reaching past it loses just the shared part at its start. For
// 10:00-10:30 and 10:20-10:40 the second then starts at 10:30, so the 40 minutes are counted once.
TEST(ReadingStatsCleanupPlanTest, OverlapsAreMadeDisjointKeepingAllTheTime) {
  struct Case {
    const char* name;
    std::vector<CleanupSessionRow> sessions;
    std::vector<std::int64_t> merged;
    std::map<std::int64_t, std::int64_t> mergedInto;
    std::map<std::int64_t, std::string> trimmedStarts;
  } cases[] = {
      {"a later session starting inside an earlier one starts where it ends",
       {row(1, "10:00", "10:30"), row(2, "10:20", "10:40")}, {}, {}, {{2, "2024-03-07T10:30:00Z"}}},
      {"touching sessions do not overlap", {row(1, "10:00", "10:30"), row(2, "10:30", "10:40")}, {}, {}, {}},
      {"one cluster: a session inside is merged, one reaching past is trimmed; a later one is alone",
       {row(1, "10:00", "11:00"), row(2, "10:10", "10:20"), row(3, "10:50", "12:00"), row(4, "12:00", "12:10")},
       {2}, {{2, 1}}, {{3, "2024-03-07T11:00:00Z"}}},
      {"of equal starts the longer covers", {row(1, "10:00", "10:30"), row(2, "10:00", "10:40")}, {1}, {{1, 2}}, {}},
      {"of identical sessions the first loaded covers", {row(5, "10:00", "10:30"), row(3, "10:00", "10:30")},
       {3}, {{3, 5}}, {}},
      {"sessions of different articles never overlap", {row(1, "10:00", "10:30", 1), row(2, "10:10", "10:20", 2)},
       {}, {}, {}},
      {"a session with no length inside another is merged",
       {row(1, "10:00", "10:30"), row(2, "10:10", "10:10")}, {2}, {{2, 1}}, {}},
  };
  for (const Case& c : cases) {
    // The empty clamp plan means that the stored ends are used as they are.
    const OverlapRemovalPlan plan = planOverlappingSessionRemoval(c.sessions, {});
    EXPECT_EQ(plan.sessionIds, c.merged) << c.name;
    EXPECT_EQ(plan.mergedIntoBySessionId, c.mergedInto) << c.name;
    EXPECT_EQ(plan.startedAtBySessionId, c.trimmedStarts) << c.name;
    // The trimmed ids and the new starts are separate fields and have to agree in number.
    EXPECT_EQ(plan.trimmedSessionIds.size(), c.trimmedStarts.size()) << c.name;
  }
}

TEST(ReadingStatsCleanupPlanTest, OverlapsAreJudgedAfterTheClamps) {
  // A session left open for ten hours would otherwise swallow the real one after it.
  const std::vector<CleanupSessionRow> sessions{row(1, "10:00", "20:00"), row(2, "12:00", "12:30")};
  const std::vector<ReadingEvent> events{event(ReadingEventType::progress, at("10:30"), 0, 1)};
  // The clamps are planned first and passed on. Session 1 then ends at 10:30, before session 2
  // starts at 12:00; with its stored end of 20:00 it would cover session 2, and that one would be
  // merged away.
  const DurationClampPlan clamps = planAbnormalDurationClamps(sessions, events);
  const OverlapRemovalPlan overlaps = planOverlappingSessionRemoval(sessions, clamps);
  EXPECT_EQ(clamps.sessionIds, std::vector<std::int64_t>{1});
  EXPECT_TRUE(overlaps.empty());
}

// The pdf keeps its 99 though it does not fit the text. Article 3 goes from 11 characters to 10,
// as the space is not counted. Article 4 has the right characters but one word instead of two, so
// a difference in either count is enough.
TEST(ReadingStatsCleanupPlanTest, RecountsOnlyTextArticlesWhoseCountsDiffer) {
  const std::vector<CleanupArticleRow> articles{
      {1, ArticleKind::pdf, "<p>你好</p>", 99, 99, {}, {}},
      {2, ArticleKind::text, "<p>你好</p>", 2, 2, {}, {}},
      {3, ArticleKind::text, "<p>Hello world</p>", 11, 2, {}, {}},
      {4, ArticleKind::text, "<p>你好</p>", 2, 1, {}, {}},
  };
  const CharacterRecountPlan plan = planCharacterCountRecalculation(articles);
  EXPECT_EQ(plan.articleIds, (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(plan.lengthsByArticleId.at(3), ArticleReadableLength(10, 2));
  // The result keeps the order of the input, so index 2 is the article with id 3.
  const auto simulated = simulateArticles(articles, plan);
  EXPECT_EQ(simulated[2].characterCount, 10);
  EXPECT_EQ(simulated[3].wordCount, 2);
  // An article outside the plan comes through unchanged.
  EXPECT_EQ(simulated[0], articles[0]);
}

TEST(ReadingStatsCleanupPlanTest, SimulationAppliesEveryPlanAndMovesMergedEvents) {
  // Session 2 lies inside session 1, session 3 overlaps its end, and session 4 lasts five hours
  // with its last event at 13:30.
  const std::vector<CleanupSessionRow> sessions{row(1, "10:00", "11:00"), row(2, "10:10", "10:20"),
                                                row(3, "10:50", "12:00"), row(4, "13:00", "18:00")};
  const std::vector<ReadingEvent> events{event(ReadingEventType::idle, at("10:15"), 60, 2),
                                         event(ReadingEventType::progress, at("13:30"), 0, 4)};
  const DurationClampPlan clamps = planAbnormalDurationClamps(sessions, events);
  const OverlapRemovalPlan overlaps = planOverlappingSessionRemoval(sessions, clamps);
  const auto simulated = simulateSessions(sessions, overlaps, clamps);
  // Four sessions become three, because the merged one is dropped from the simulated rows.
  ASSERT_EQ(simulated.size(), 3u);
  EXPECT_EQ(simulated[0], row(1, "10:00", "11:00"));
  EXPECT_EQ(simulated[1], row(3, "11:00", "12:00"));
  EXPECT_EQ(simulated[2], row(4, "13:00", "13:30"));
  // The idle minute of session 2 moves to session 1, so it is still deducted once session 2 is
  // gone.
  EXPECT_EQ(simulateEvents(events, overlaps)[0].sessionId, 1);
}

}  // namespace
}  // namespace ls
