#pragma once

// The pure half of the reading-statistics clean-up: the rows it loads, the three repair plans
// made from them, and the simulation of a plan on the loaded rows.
//
// Repairs, planned in this order:
// - Implausible durations: a session longer than four hours ends at its last reading event (of
//   any type), or at its start when it has none; never later than it ended before.
// - Overlaps: after those clamps, the sessions of one article are made disjoint so that every
//   stretch of time is counted once and none is lost. A session that starts inside the time
//   already covered by an earlier one starts where that time ends (trimmed); one that lies wholly
//   inside it is merged into the covering session (its events and highlights move there) and its
//   row goes. Of sessions with equal starts the longer covers first.
// - Lengths: text articles whose stored counts differ from their measured readable length.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/importing/article_readable_length.h"
#include "core/metrics/reading_calendar.h"
#include "core/records/article.h"
#include "core/records/reading_event.h"
#include "core/time/clock.h"

namespace ls {

struct CleanupSessionRow {
  std::int64_t id = 0;
  std::int64_t articleId = 0;
  Timestamp startedAt{};  // an unreadable start reads as the time of the load
  std::optional<Timestamp> endedAt;
  friend bool operator==(const CleanupSessionRow&, const CleanupSessionRow&) = default;
};

struct CleanupArticleRow {
  std::int64_t id = 0;
  ArticleKind kind = ArticleKind::text;  // any text other than "pdf" reads as text
  std::string contentHtml;
  std::int64_t characterCount = 0;
  std::int64_t wordCount = 0;
  std::optional<Timestamp> completedAt;
  std::optional<Timestamp> archivedAt;
  friend bool operator==(const CleanupArticleRow&, const CleanupArticleRow&) = default;
};

struct DurationClampPlan {
  std::vector<std::int64_t> sessionIds;  // ascending
  std::map<std::int64_t, std::string> endedAtBySessionId;  // stored timestamp text
  bool empty() const { return sessionIds.empty(); }
};

struct OverlapRemovalPlan {
  std::vector<std::int64_t> sessionIds;  // merged away, ascending
  std::map<std::int64_t, std::int64_t> mergedIntoBySessionId;
  std::vector<std::int64_t> trimmedSessionIds;  // ascending
  std::map<std::int64_t, std::string> startedAtBySessionId;  // new starts, stored timestamp text
  bool empty() const { return sessionIds.empty() && trimmedSessionIds.empty(); }
};

struct CharacterRecountPlan {
  std::vector<std::int64_t> articleIds;  // ascending
  std::map<std::int64_t, ArticleReadableLength> lengthsByArticleId;
  bool empty() const { return articleIds.empty(); }
};

DurationClampPlan planAbnormalDurationClamps(std::span<const CleanupSessionRow> sessions,
                                             std::span<const ReadingEvent> events);
// Works on the sessions as the clamp plan leaves them.
OverlapRemovalPlan planOverlappingSessionRemoval(std::span<const CleanupSessionRow> sessions,
                                                 const DurationClampPlan& clampPlan);
CharacterRecountPlan planCharacterCountRecalculation(std::span<const CleanupArticleRow> articles);

// The rows as the plans would leave them, in load order.
std::vector<CleanupSessionRow> simulateSessions(std::span<const CleanupSessionRow> sessions,
                                                const OverlapRemovalPlan& overlapPlan,
                                                const DurationClampPlan& clampPlan);
std::vector<ReadingEvent> simulateEvents(std::span<const ReadingEvent> events, const OverlapRemovalPlan& overlapPlan);
std::vector<CleanupArticleRow> simulateArticles(std::span<const CleanupArticleRow> articles,
                                                const CharacterRecountPlan& recountPlan);

struct ReadingStatsCleanupMetricsSnapshot {
  std::int64_t weekActiveMinutes = 0;  // the current week of the statistics' trend
  std::int64_t articlesCompleted = 0;
  std::int64_t averageSpeed = 0;
  friend bool operator==(const ReadingStatsCleanupMetricsSnapshot&,
                         const ReadingStatsCleanupMetricsSnapshot&) = default;
};

// The three headline statistics of the rows at the clock's time.
ReadingStatsCleanupMetricsSnapshot computeWeeklyMetricsSnapshot(std::span<const CleanupArticleRow> articles,
                                                                std::span<const CleanupSessionRow> sessions,
                                                                std::span<const ReadingEvent> events,
                                                                const Clock& clock, const ReadingCalendar& calendar);

}  // namespace ls
