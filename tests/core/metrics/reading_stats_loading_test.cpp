// The statistics read straight from the database agree with the statistics of the stores' own
// listings, which load every column.
#include "core/metrics/reading_stats_loading.h"

#include <gtest/gtest.h>

#include "core/storage/article_store.h"
#include "core/storage/reading_session_store.h"
#include "tests/core/metrics/metrics_test_database.h"
#include "tests/core/metrics/metrics_test_support.h"

namespace ls {
namespace {

TEST(ReadingStatsLoadingTest, AgreesWithTheStoresListings) {
  metrics_test::MetricsTestDatabase db;
  auto clock = std::make_shared<ManualClock>(metrics_test::t("2024-03-07T12:00:00Z"));
  const ReadingCalendar calendar{"Europe/Berlin", 2};
  const std::int64_t done = db.insertArticle("text", "", 3000, 1200, "2024-03-07T11:00:00Z");
  const std::int64_t pdf = db.insertArticle("pdf", "", 0, 0, "2024-03-06T11:00:00Z");
  const std::int64_t open = db.insertArticle("text", "", 500, 0);
  const std::int64_t s1 = db.insertSession(done, "2024-03-07T10:00:00Z", "2024-03-07T10:20:00Z");
  // This session lasts 1200 seconds with 120 of them idle, so both routes have to arrive at 1080
  // active seconds.
  db.insertEvent(s1, done, "idle", "2024-03-07T10:10:00Z", 120);
  db.insertSession(pdf, "2024-03-06T10:00:00Z", "2024-03-06T10:30:00Z");
  db.insertSession(open, "2024-03-01T10:00:00Z", "2024-03-01T10:05:00Z");
  db.insertSession(open, "2024-03-07T11:00:00Z", std::nullopt);

  const ReadingStatsSummary loaded = readingStats(db.database, *clock, calendar);
  // The stores' route feeds in completed sessions only, yet every event, and takes its reference
  // date from the same fixed clock, so both summaries describe one instant.
  ReadingStatsInput input{ArticleStore(db.database).list(), ReadingSessionStore(db.database, clock).listCompleted(),
                          ReadingSessionStore(db.database, clock).allEvents(), clock->now()};
  EXPECT_EQ(loaded, ReadingStats::summarize(input, *clock, calendar));
  EXPECT_EQ(loaded.articlesCompleted, 2);
  // Three of the four sessions have an end and active time. The one inserted with std::nullopt is
  // still open and yields no record.
  EXPECT_EQ(loaded.sessionRecords.size(), 3u);
  // In Berlin 7 and 6 March have sessions and 5 March has none, so the run stops at 2 and 1 March
  // cannot join it.
  EXPECT_EQ(loaded.currentStreak, 2);
}

}  // namespace
}  // namespace ls
