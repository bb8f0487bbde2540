// The longest uninterrupted stretch per session and article, and the extended statistics.
#include "core/metrics/article_longest_focus_span.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/json/json.h"
#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using metrics_test::event;
using metrics_test::idle;
using metrics_test::session;
using metrics_test::t;
using namespace std::chrono;
using Policy = ArticleLongestFocusSpanPolicy;
using Span = Policy::SessionSpan;
using Source = LongestFocusComputationSource;

const Timestamp kStart = t("2024-03-07T10:00:00Z");

// The second field of Span says whether an interruption shaped the result. An open session and one
// of zero length both give 0 seconds.
TEST(ArticleLongestFocusSpanTest, SessionsThatGiveNothing) {
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, std::nullopt, {}), (Span{0, false}));
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart, {}), (Span{0, false}));
  // One second over four hours makes the session count for nothing; it is not cut down to 14400.
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + seconds(14401), {}), (Span{0, false}));
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + seconds(14400), {}), (Span{14400, false}));
  // An idle event of 29 s is too short to interrupt, and its seconds are not subtracted either:
  // the full 600 s remain.
  const std::vector<ReadingEvent> short_{idle(kStart + minutes(5), 29)};
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + minutes(10), short_), (Span{600, false}));
}

// A stretch runs up to an interruption, less the idle time recorded in it, and the next one starts
// once the interruption's idle period is over: 10:00-10:30 with 120 s idle at 10:10 gives
// 600 - 120 = 480 s, then 10:12-10:30, 1080 s.
TEST(ArticleLongestFocusSpanTest, AnInterruptionEndsOneStretchAndTheNextStartsAfterItsIdlePeriod) {
  // The progress event at 10:20 must not split the second stretch. If it did, the longest piece
  // would be 10:20-10:30, 600 s, and not 1080 s.
  const std::vector<ReadingEvent> events{idle(kStart + minutes(10), 120), event(ReadingEventType::progress, kStart + minutes(20))};
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + minutes(30), events), (Span{1080, true}));
  // 1500 - 120 s before it, 180 s after.
  const std::vector<ReadingEvent> late{idle(kStart + minutes(25), 120)};
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + minutes(30), late), (Span{1380, true}));
}

TEST(ArticleLongestFocusSpanTest, TheLongestOfThreeStretchesWins) {
  // The events are given out of time order on purpose, so the result depends on the policy
  // ordering them itself. The three stretches are 240, 1380 and 540 s.
  const std::vector<ReadingEvent> events{idle(kStart + minutes(30), 60), idle(kStart + minutes(5), 60)};
  // 0:00-0:05 less 60 s, 0:06-0:30 less 60 s, 0:31-0:40
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + minutes(40), events), (Span{1380, true}));
}

TEST(ArticleLongestFocusSpanTest, AnInterruptionAtTheEndLeavesNoFinalStretch) {
  // The first stretch is 600 - 60 = 540 s. The second, from minute 11 to 12, loses its whole 60 s,
  // and the last would start at minute 13, after the session has ended.
  const std::vector<ReadingEvent> events{idle(kStart + minutes(10), 60), idle(kStart + minutes(12), 60)};
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + minutes(12), events), (Span{540, true}));
  // An idle period that runs past the end, however long it claims to be.
  const std::vector<ReadingEvent> past{idle(kStart + minutes(25), 600)};
  // 1500 - 600 = 900 s before the interruption; the next start, minute 35, lies past the end.
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + minutes(30), past), (Span{900, true}));
  // The largest 64-bit number of idle seconds must neither overflow when added to a time nor push
  // the stretch below 0.
  const std::vector<ReadingEvent> endless{idle(kStart + minutes(25), std::numeric_limits<std::int64_t>::max())};
  EXPECT_EQ(Policy::longestContinuousSpanInSession(kStart, kStart + minutes(30), endless), (Span{0, true}));
}

TEST(ArticleLongestFocusSpanTest, AnArticlesSpanIsItsBestSession) {
  const std::vector<ReadingSession> sessions{
      session(1, 7, kStart, kStart + minutes(30)),
      session(2, 7, kStart + hours(1), kStart + hours(1) + minutes(15)),
      session(3, 7, kStart + hours(2), std::nullopt),
      session(4, 8, kStart, kStart + hours(3)),
  };
  // The event belongs to session 1 of article 7. That session splits into 540 s and, from minute
  // 11 to 30, 1140 s, which beats the 900 s of session 2; session 3 has no end and adds nothing.
  const std::vector<ReadingEvent> events{idle(kStart + minutes(10), 60, 1, 7)};
  EXPECT_EQ(Policy::longestSpan(7, sessions, events), ArticleLongestFocusSpan(7, 1140, Source::eventDriven));
  EXPECT_EQ(Policy::longestSpan(8, sessions, events), ArticleLongestFocusSpan(8, 10800, Source::sessionFallback));
  // An article without sessions still gets a span, with 0 seconds and the fallback source.
  EXPECT_EQ(Policy::longestSpan(9, sessions, events), ArticleLongestFocusSpan(9, 0, Source::sessionFallback));
  // The constructor raises negative seconds to 0.
  EXPECT_EQ(ArticleLongestFocusSpan(1, -5, Source::eventDriven).longestContinuousActiveSeconds, 0);

  // Article 8 with 10800 s comes before article 7 with 1140 s, although they were asked for the
  // other way round. Article 9 has no focus time and is left out.
  const auto spans = Policy::longestSpans(std::vector<std::int64_t>{9, 7, 8}, sessions, events);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].articleId, 8);
  EXPECT_EQ(spans[1].articleId, 7);
}

TEST(ArticleLongestFocusSpanTest, ExtendedStatisticsCoverCompletedArticlesOnly) {
  ManualClock clock(kStart + hours(5));
  ReadingStatsInput input;
  input.referenceDate = clock.now();
  Article completed;
  completed.id = 1;
  completed.completedAt = kStart + hours(1);
  // Completed as well, but archived afterwards. Its session of 3000 s is longer than the other's
  // 1200 s, so the maximum below would show it if it were counted.
  Article removed = completed;
  removed.id = 2;
  removed.archivedAt = kStart + hours(2);
  input.articles = {completed, removed};
  input.sessions = {session(1, 1, kStart, kStart + minutes(20)), session(2, 2, kStart, kStart + minutes(50))};
  const ReadingStatsExtended extended = summarizeExtended(input, clock, ReadingCalendar{"UTC", 2});
  EXPECT_EQ(extended.summary, ReadingStats::summarize(input, clock, ReadingCalendar{"UTC", 2}));
  ASSERT_EQ(extended.longestFocusSpans.size(), 1u);
  EXPECT_EQ(extended.longestFocusSpans[0].articleId, 1);
  EXPECT_EQ(extended.longestContinuousFocusSeconds, 1200);

  // With only the archived article left there is no span to take a maximum of, and the result is
  // 0.
  input.articles = {removed};
  EXPECT_EQ(summarizeExtended(input, clock, ReadingCalendar{"UTC", 2}).longestContinuousFocusSeconds, 0);
}

TEST(ArticleLongestFocusSpanTest, SourcesCodeAsTheirRawValues) {
  EXPECT_EQ(Json(Source::eventDriven), "eventDriven");
  EXPECT_EQ(Json("sessionFallback").get<Source>(), Source::sessionFallback);
  // Reading is strict: a different spelling throws and does not fall back to a default.
  EXPECT_ANY_THROW(Json("session_fallback").get<Source>());
}

}  // namespace
}  // namespace ls
