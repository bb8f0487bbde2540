#pragma once

// The reading statistics of the whole library in one pass: completed articles and their words,
// active minutes and interruptions of every measurable session, the mean reading speed, abandoned
// articles (bounces), the daily streak and a four-week trend. Pure over the records it is given;
// "today" comes from the clock and days and weeks from the calendar passed in.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/metrics/reading_calendar.h"
#include "core/records/article.h"
#include "core/records/reading_event.h"
#include "core/records/reading_session.h"
#include "core/time/clock.h"

namespace ls {

struct ReadingStatsInput {
  std::vector<Article> articles;  // ids distinct
  std::vector<ReadingSession> sessions;
  std::vector<ReadingEvent> events;  // events of other sessions are ignored
  Timestamp referenceDate{};         // the present moment for bounces and the trend

  // Keeps the articles as given (no filtering) and takes the clock's time as the reference.
  static ReadingStatsInput fromCompletedArticles(std::vector<Article> completedArticles,
                                                 std::vector<ReadingSession> sessions,
                                                 std::vector<ReadingEvent> events, const Clock& clock);
};

struct ReadingSessionRecord {
  std::int64_t id = 0;
  std::int64_t articleId = 0;
  Timestamp startedAt{};
  std::optional<Timestamp> endedAt;
  std::int64_t activeSeconds = 0;  // always above 0
  std::int64_t interruptionCount = 0;
  std::optional<std::int64_t> readingSpeed;  // only for sessions of completed text articles
  bool articleCompleted = false;

  friend bool operator==(const ReadingSessionRecord&, const ReadingSessionRecord&) = default;
};

struct ReadingSessionRecords {
  // One record per plausible session with active time, in input order.
  static std::vector<ReadingSessionRecord> build(
      std::span<const ReadingSession> sessions, std::span<const ReadingEvent> events,
      const std::unordered_set<std::int64_t>& completedArticleIds,
      const std::unordered_map<std::int64_t, const Article*>& articlesById);
};

struct ReadingWeeklyTrendPoint {
  Timestamp weekStart{};  // first instant of a calendar week
  std::int64_t activeSeconds = 0;
  std::int64_t interruptionCount = 0;
  std::int64_t bounceCount = 0;

  friend bool operator==(const ReadingWeeklyTrendPoint&, const ReadingWeeklyTrendPoint&) = default;
};

struct ReadingStatsSummary {
  std::int64_t articlesCompleted = 0;
  std::int64_t totalWordsRead = 0;
  std::int64_t totalActiveMinutes = 0;
  std::int64_t totalInterruptions = 0;
  std::int64_t averageSpeed = 0;
  std::int64_t totalBounces = 0;
  std::int64_t currentStreak = 0;
  std::vector<ReadingSessionRecord> sessionRecords;
  std::vector<ReadingWeeklyTrendPoint> weeklyTrend;  // oldest first, the current week last

  friend bool operator==(const ReadingStatsSummary&, const ReadingStatsSummary&) = default;
};

struct ReadingStats {
  static constexpr double bounceWindowSeconds = 86400.0;

  static ReadingStatsSummary summarize(const ReadingStatsInput& input, const Clock& clock,
                                       const ReadingCalendar& calendar);
  // With the system clock and the user's calendar.
  static ReadingStatsSummary summarize(const ReadingStatsInput& input);
};

}  // namespace ls
