#pragma once

// The longest stretch of uninterrupted reading of each completed article, and the statistics
// summary extended with those spans. A stretch ends where an interruption (an idle event of at
// least 30 s) begins and the next starts where it ends. An idle event is recorded when the
// reader comes back, so its time is the end of the idle interval, which began durationSeconds
// earlier: the interval is taken out once, from the stretch before it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/metrics/reading_stats.h"
#include "core/records/json_coding.h"

namespace ls {

enum class LongestFocusComputationSource { eventDriven, sessionFallback };

std::string_view toRaw(LongestFocusComputationSource value);
std::optional<LongestFocusComputationSource> longestFocusComputationSourceFromRaw(std::string_view raw);
void to_json(Json& json, LongestFocusComputationSource value);
void from_json(const Json& json, LongestFocusComputationSource& value);

struct ArticleLongestFocusSpan {
  ArticleLongestFocusSpan() = default;
  // A negative length becomes 0.
  ArticleLongestFocusSpan(std::int64_t articleId, std::int64_t longestContinuousActiveSeconds,
                          LongestFocusComputationSource source);

  std::int64_t id() const { return articleId; }

  std::int64_t articleId = 0;
  std::int64_t longestContinuousActiveSeconds = 0;
  LongestFocusComputationSource source = LongestFocusComputationSource::sessionFallback;

  friend bool operator==(const ArticleLongestFocusSpan&, const ArticleLongestFocusSpan&) = default;
};

struct ReadingStatsExtended {
  ReadingStatsExtended() = default;
  // The overall longest span is computed from the list.
  ReadingStatsExtended(ReadingStatsSummary summary, std::vector<ArticleLongestFocusSpan> longestFocusSpans);

  ReadingStatsSummary summary;
  std::vector<ArticleLongestFocusSpan> longestFocusSpans;  // longest first
  std::int64_t longestContinuousFocusSeconds = 0;

  friend bool operator==(const ReadingStatsExtended&, const ReadingStatsExtended&) = default;
};

struct ArticleLongestFocusSpanPolicy {
  struct SessionSpan {
    std::int64_t seconds = 0;
    bool eventDriven = false;
    friend bool operator==(const SessionSpan&, const SessionSpan&) = default;
  };

  // Pass the session's events. 0 for an open, empty or implausible session.
  static SessionSpan longestContinuousSpanInSession(Timestamp startedAt, std::optional<Timestamp> endedAt,
                                                    std::span<const ReadingEvent> events);
  static ArticleLongestFocusSpan longestSpan(std::int64_t articleId, std::span<const ReadingSession> sessions,
                                             std::span<const ReadingEvent> events);
  // Spans of 0 seconds are left out; the rest longest first, ties in the order of `articleIds`.
  static std::vector<ArticleLongestFocusSpan> longestSpans(std::span<const std::int64_t> articleIds,
                                                           std::span<const ReadingSession> sessions,
                                                           std::span<const ReadingEvent> events);
};

// The summary of ReadingStats::summarize and the spans of the completed articles.
ReadingStatsExtended summarizeExtended(const ReadingStatsInput& input, const Clock& clock,
                                       const ReadingCalendar& calendar);

}  // namespace ls
