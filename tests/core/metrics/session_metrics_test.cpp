// One session's summary: open and clamped sessions, the interruption rate and the speed labels.
#include "core/metrics/session_metrics.h"

#include <gtest/gtest.h>

#include "core/log/log.h"
#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

using metrics_test::event;
using metrics_test::idle;
using metrics_test::t;
using namespace std::chrono;

const Timestamp kStart = t("2024-03-07T10:00:00Z");

// Sets only times and events. Kind, completion and counts keep their defaults, which give the same
// dash label as an uncompleted text; tests of the labels set those fields afterwards.
SessionMetricInput input(std::optional<Timestamp> end, std::vector<ReadingEvent> events = {}) {
  SessionMetricInput in;
  in.startedAt = kStart;
  in.endedAt = end;
  in.events = std::move(events);
  return in;
}

TEST(SessionMetricsTest, AnOpenSessionHasNoLengthButCountsItsInterruptions) {
  const SessionSummary summary = SessionMetrics::summarize(input(std::nullopt, {idle(kStart, 40)}));
  EXPECT_EQ(summary, (SessionSummary{0, 0, 1, 0, "— 字/分", false}));
}

TEST(SessionMetricsTest, TenMinutesWithTwoIdleMinutes) {
  const SessionSummary summary =
      SessionMetrics::summarize(input(kStart + minutes(10), {idle(kStart, 60), idle(kStart, 60)}));
  EXPECT_EQ(summary.totalSeconds, 600);
  EXPECT_EQ(summary.activeSeconds, 480);
  EXPECT_EQ(summary.interruptions, 2);
  // The rate is interruptions per active minute: 2 over 480 / 60 = 8 gives 0.25. Dividing by the
  // full ten minutes would give 0.2.
  EXPECT_DOUBLE_EQ(summary.bounceRate, 0.25);
  EXPECT_FALSE(summary.wasSanityClamped);
}

TEST(SessionMetricsTest, AnImplausibleSessionIsClampedToItsLastEvent) {
  const SessionSummary summary = SessionMetrics::summarize(
      input(kStart + hours(5), {event(ReadingEventType::progress, kStart + minutes(50))}));
  // The clamp touches only the active time, which ends at the event 50 minutes in, 3000 seconds
  // after the start. The total keeps the real five hours, so the two figures can differ without
  // any idle time.
  EXPECT_EQ(summary.totalSeconds, 18000);
  EXPECT_EQ(summary.activeSeconds, 3000);
  EXPECT_TRUE(summary.wasSanityClamped);
}

TEST(SessionMetricsTest, SpeedLabels) {
  struct Case {
    const char* name;
    ArticleKind kind;
    bool completed;
    std::int64_t activeSeconds;
    std::int64_t words, characters, pages;
    // Words win over characters when both are present. 5 words in two minutes are 2.5 and round up
    // to 3, where rounding half to even would give 2; 3 pages in 7 minutes are 0.428 and show as
    // 0.43. Zero active seconds give a plain 0, so nothing is divided by zero.
    const char* expected;
  } cases[] = {
      {"words per minute", ArticleKind::text, true, 480, 1200, 9999, 0, "150 词/分"},
      {"characters without words", ArticleKind::text, true, 480, 0, 3000, 0, "375 字/分"},
      {"rounded half away from zero", ArticleKind::text, true, 120, 5, 0, 0, "3 词/分"},
      {"pages with two decimals", ArticleKind::pdf, true, 420, 0, 0, 3, "0.43 页/分"},
      {"no active time, text", ArticleKind::text, true, 0, 100, 100, 0, "0 字/分"},
      {"no active time, pdf", ArticleKind::pdf, true, 0, 0, 0, 3, "0 页/分"},
      {"not completed, text with words", ArticleKind::text, false, 480, 1200, 3000, 0, "— 字/分"},
      {"not completed, pdf", ArticleKind::pdf, false, 480, 0, 0, 3, "— 页/分"},
  };
  for (const Case& c : cases) {
    // Without events the whole length is active, so the end alone sets the active time. A case
    // with 0 seconds ends at its start, which is not the same as an open session.
    SessionMetricInput in = input(kStart + seconds(c.activeSeconds));
    in.articleKind = c.kind;
    in.articleCompleted = c.completed;
    in.wordCount = c.words;
    in.characterCount = c.characters;
    in.pagesRead = c.pages;
    EXPECT_EQ(SessionMetrics::summarize(in).speedLabel, c.expected) << c.name;
  }
}

TEST(SessionMetricsTest, TheSessionInitialiserTakesTimesAndPagesFromTheSession) {
  const ReadingSession s = metrics_test::session(7, 3, kStart, kStart + minutes(7));
  ReadingSession withPages = s;
  withPages.pagesRead = 3;
  // The word and character counts, 10 and 20, are there to be ignored: a pdf is labelled by its
  // pages, here 3 in 7 minutes.
  const SessionMetricInput in = SessionMetricInput::from(withPages, {}, ArticleKind::pdf, 10, 20, true);
  EXPECT_EQ(in.startedAt, kStart);
  EXPECT_EQ(in.endedAt, kStart + minutes(7));
  EXPECT_EQ(in.pagesRead, 3);
  EXPECT_EQ(SessionMetrics::summarize(in).speedLabel, "0.43 页/分");
}

TEST(SessionMetricsTest, TheClampLogLine) {
  std::vector<LogRecord> records;
  const LogSink previous = setLogSink([&](const LogRecord& record) { records.push_back(record); });
  logSessionSanityClamp(42, 18000, 3000);
  // The sink refers to the local records, so the former one goes back before the ASSERT, which
  // would leave the test early on failure.
  setLogSink(previous);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::Error);
  EXPECT_EQ(records[0].category, "session-sanity-clamp");
  EXPECT_EQ(records[0].message, "sanity clamp hit sessionId=42 totalSeconds=18000 clampedActiveSeconds=3000");
}

}  // namespace
}  // namespace ls
