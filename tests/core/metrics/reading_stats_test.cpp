// The library's reading statistics: which sessions count, speeds, bounces, the streak and the
// four-week trend, with the clock and the calendar fixed.
#include "core/metrics/reading_stats.h"

#include <gtest/gtest.h>

#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using metrics_test::idle;
using metrics_test::session;
using metrics_test::t;
using namespace std::chrono;

// Wednesday 2024-03-06, noon in Shanghai; weeks start on Monday.
const Timestamp kStatsNow = t("2024-03-06T04:00:00Z");
const ReadingCalendar kStatsCalendar{"Asia/Shanghai", 2};

// Builds an unarchived article from just the fields the statistics tests vary. With the defaults
// it is an uncompleted text with no characters; a test that needs a removed article sets
// archivedAt on the result.
Article article(std::int64_t id, std::int64_t words, std::int64_t characters = 0,
                std::optional<Timestamp> completedAt = std::nullopt, ArticleKind kind = ArticleKind::text) {
  Article a;
  a.id = id;
  a.kind = kind;
  a.wordCount = words;
  a.characterCount = characters;
  a.completedAt = completedAt;
  return a;
}

// Holds an input that each test fills with articles, sessions and events, plus a clock that starts
// at the same instant as the reference date. The two times are separate on purpose: summarize()
// resets the reference date on every call, while a test may move the clock and so learn which of
// them a figure depends on.
class ReadingStatsTest : public testing::Test {
 protected:
  ReadingStatsSummary summarize() {
    input.referenceDate = kStatsNow;
    return ReadingStats::summarize(input, clock, kStatsCalendar);
  }
  ReadingStatsInput input;
  ManualClock clock{kStatsNow};
};

TEST_F(ReadingStatsTest, EmptyInputGivesZerosAndFourEmptyWeeks) {
  const ReadingStatsSummary summary = summarize();
  EXPECT_EQ(summary.articlesCompleted, 0);
  EXPECT_EQ(summary.totalActiveMinutes, 0);
  EXPECT_EQ(summary.averageSpeed, 0);
  EXPECT_EQ(summary.totalBounces, 0);
  EXPECT_EQ(summary.currentStreak, 0);
  EXPECT_TRUE(summary.sessionRecords.empty());
  ASSERT_EQ(summary.weeklyTrend.size(), 4u);
  // None of the three figures can be negative, so a sum of 0 means that each of them is 0.
  for (const auto& point : summary.weeklyTrend) {
    EXPECT_EQ(point.activeSeconds + point.interruptionCount + point.bounceCount, 0);
  }
}

TEST_F(ReadingStatsTest, OnlyPlausibleSessionsWithActiveTimeBecomeRecords) {
  const Timestamp s = kStatsNow - hours(5);
  input.articles = {article(1, 100)};
  // The limit is inclusive: 14400 seconds still counts and 14460 does not. Session 4 is short
  // enough, but its 60 idle seconds use up its whole length, and with 0 active seconds it gives no
  // record either.
  input.sessions = {
      session(1, 1, s, s + hours(4) + minutes(1)),  // implausible
      session(2, 1, s, s + hours(4)),               // exactly four hours
      session(3, 1, s, std::nullopt),               // open
      session(4, 1, s, s + seconds(60)),            // all idle
  };
  input.events = {idle(s, 60, 4), idle(s, 40, 1)};
  const ReadingStatsSummary summary = summarize();
  ASSERT_EQ(summary.sessionRecords.size(), 1u);
  EXPECT_EQ(summary.sessionRecords[0].id, 2);
  EXPECT_EQ(summary.sessionRecords[0].activeSeconds, 14400);
  EXPECT_EQ(summary.totalInterruptions, 0);  // the implausible session's idle event is not counted
  EXPECT_EQ(summary.totalActiveMinutes, 240);
}

TEST_F(ReadingStatsTest, ActiveMinutesDropTheRemainderOfTheTotal) {
  input.articles = {article(1, 100)};
  // The three sessions add up to 177 seconds, which is 2 whole minutes and 57 seconds over.
  // Cutting each session down to minutes first would give 0, and rounding the total would give 3.
  for (int i = 1; i <= 3; ++i) input.sessions.push_back(session(i, 1, kStatsNow - hours(i), kStatsNow - hours(i) + seconds(59)));
  EXPECT_EQ(summarize().totalActiveMinutes, 2);
}

TEST_F(ReadingStatsTest, SpeedsNeedThirtyActiveSecondsBeforeCompletionAndOnlyTextArticles) {
  const Timestamp s = kStatsNow - hours(3);
  input.articles = {
      article(1, 500, 0, s + minutes(10)),                     // 25 s read: no speed in the mean
      article(2, 200, 0, s + minutes(10)),                     // 60 s: 200 per minute
      article(3, 0, 602, s + minutes(10)),                     // 120 s of characters: 301
      article(4, 900, 0, s + minutes(10), ArticleKind::pdf),  // never in the mean
  };
  // Session 3 runs 150 seconds with 30 idle, so its 602 characters over 120 seconds make 301 per
  // minute. Session 5 must stay out of article 2: its extra 60 seconds would halve that article's
  // speed from 200 to 100.
  input.sessions = {
      session(1, 1, s, s + seconds(25)),
      session(2, 2, s, s + seconds(60)),
      session(3, 3, s, s + seconds(150)),
      session(4, 4, s, s + seconds(60)),
      // Started after completion: not in the article's mean.
      session(5, 2, s + minutes(11), s + minutes(12)),
  };
  input.events = {idle(s + seconds(100), 30, 3)};
  const ReadingStatsSummary summary = summarize();
  // Only articles 2 and 3 qualify: (200 + 301) / 2 is 250.5, and the half is dropped.
  EXPECT_EQ(summary.averageSpeed, 250);
  EXPECT_EQ(summary.articlesCompleted, 4);
  // Article 3 has no words, so its 602 characters stand in the total instead. The pdf's 900 words
  // are counted here although it has no speed.
  EXPECT_EQ(summary.totalWordsRead, 500 + 200 + 602 + 900);
  // A record has no thirty-second minimum of its own: 500 words in 25 seconds make 1200 per
  // minute, even though the mean leaves this article out.
  EXPECT_EQ(summary.sessionRecords[0].readingSpeed, 1200);
  EXPECT_EQ(summary.sessionRecords[3].readingSpeed, std::nullopt);  // pdf
  EXPECT_TRUE(summary.sessionRecords[3].articleCompleted);
}

TEST_F(ReadingStatsTest, ACompletedArticleThatWasRemovedIsNotCompleted) {
  Article a = article(1, 100, 0, kStatsNow - hours(2));
  // Archiving outweighs the completion time. The session began before completion and has 60 active
  // seconds, so the archive time alone is what takes away its completed flag and its speed.
  a.archivedAt = kStatsNow - hours(1);
  input.articles = {a};
  input.sessions = {session(1, 1, kStatsNow - hours(3), kStatsNow - hours(3) + minutes(1))};
  const ReadingStatsSummary summary = summarize();
  EXPECT_EQ(summary.articlesCompleted, 0);
  EXPECT_FALSE(summary.sessionRecords.at(0).articleCompleted);
  EXPECT_EQ(summary.sessionRecords.at(0).readingSpeed, std::nullopt);
}

TEST_F(ReadingStatsTest, AnArticleLeftUnfinishedForADayBounces) {
  const Timestamp end = kStatsNow - hours(24);
  Article removed = article(3, 10);
  removed.archivedAt = kStatsNow;
  // Article 5 has no session at all. Without a last end there is nothing to measure the day from,
  // so it does not bounce.
  input.articles = {article(1, 10), article(2, 10), removed, article(4, 10), article(5, 10)};
  input.sessions = {
      session(1, 1, end - minutes(5), end),                           // exactly 24 h ago: bounce
      session(2, 2, end - minutes(5), end + seconds(1)),              // 23:59:59 ago: not yet
      session(3, 3, end - minutes(10), end - minutes(1)),             // removed, never completed: bounce
      session(4, 4, end - minutes(10), std::nullopt),                 // still open
  };
  const ReadingStatsSummary summary = summarize();
  EXPECT_EQ(summary.totalBounces, 2);
  // Bounces belong to the week of the last end (Tuesday, this week).
  EXPECT_EQ(summary.weeklyTrend.back().bounceCount, 2);
}

TEST_F(ReadingStatsTest, ASessionEndingAtTheLastRepresentableDayIsNoBounceAndNoOverflow) {
  // The end lies far beyond the reference date, so no day can have passed since it. The comparison
  // must get there without wrapping: a signed 64-bit count of nanoseconds since 1970 runs out on
  // 2262-04-11, the day after this end.
  const Timestamp end = t("2262-04-10T00:00:00Z");
  input.articles = {article(1, 10)};
  input.sessions = {session(1, 1, end - minutes(5), end)};
  EXPECT_EQ(summarize().totalBounces, 0);
}

TEST_F(ReadingStatsTest, TheStreakCountsLocalDaysBackFromTodayOnTheClock) {
  input.articles = {article(1, 10)};
  input.sessions = {
      session(1, 1, t("2024-03-05T17:30:00Z"), std::nullopt),  // 01:30 today in Shanghai
      session(2, 1, t("2024-03-05T03:00:00Z"), std::nullopt),  // yesterday
      session(3, 1, t("2024-03-03T03:00:00Z"), std::nullopt),  // three days ago
  };
  // Open sessions count by their start. 6 and 5 March each have one in Shanghai and 4 March has
  // none, so the count stops at 2. Taken as UTC days, the first session would fall on 5 March and
  // today would be empty.
  EXPECT_EQ(summarize().currentStreak, 2);
  // The reference date plays no part; a day later on the clock nothing was read "today".
  clock.set(kStatsNow + hours(24));
  EXPECT_EQ(summarize().currentStreak, 0);
}

TEST_F(ReadingStatsTest, TheTrendHoldsThisWeekAndTheThreeBeforeItOldestFirst) {
  input.articles = {article(1, 10)};
  const Timestamp thisMonday = t("2024-03-03T16:00:00Z");  // Monday 00:00 in Shanghai
  input.sessions = {
      session(1, 1, thisMonday + minutes(1), thisMonday + minutes(11)),
      session(2, 1, thisMonday - minutes(5), thisMonday + minutes(5)),  // Sunday: last week, whole
      session(3, 1, thisMonday - days(21), thisMonday - days(21) + minutes(1)),
      session(4, 1, thisMonday - days(22), thisMonday - days(22) + minutes(1)),  // too old
  };
  input.events = {idle(thisMonday + minutes(2), 30, 1)};
  const ReadingStatsSummary summary = summarize();
  ASSERT_EQ(summary.weeklyTrend.size(), 4u);
  // Rows run from the oldest week to this one and begin with active seconds and interruptions.
  // This week's session lasts 600 seconds less 30 idle, hence 570 and 1. The Sunday session puts
  // all its 600 seconds in the week where it started, though half of them lie past midnight.
  const std::int64_t expected[4][3] = {{60, 0, 0}, {0, 0, 0}, {600, 0, 0}, {570, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    const auto& point = summary.weeklyTrend[static_cast<std::size_t>(i)];
    // Index 0 is 21 days before this Monday and index 3 is this Monday itself.
    EXPECT_EQ(point.weekStart, thisMonday - days(7 * (3 - i))) << i;
    EXPECT_EQ(point.activeSeconds, expected[i][0]) << i;
    EXPECT_EQ(point.interruptionCount, expected[i][1]) << i;
  }
}

TEST(ReadingStatsInputTest, TheCompletedArticlesFormKeepsItsArticlesAndTakesTheClocksTime) {
  ManualClock clock(kStatsNow);
  // Neither article has a completion time, yet both are kept: the form relies on its caller for
  // that and does not filter.
  const auto input = ReadingStatsInput::fromCompletedArticles({article(1, 1), article(2, 2)}, {}, {}, clock);
  EXPECT_EQ(input.articles.size(), 2u);
  EXPECT_EQ(input.referenceDate, kStatsNow);
}

}  // namespace
}  // namespace ls
