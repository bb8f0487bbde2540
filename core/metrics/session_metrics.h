#pragma once

// A summary of one reading session: its length, active time, interruptions, interruptions per
// active minute (`bounceRate`, not the statistics' abandoned articles) and a speed label.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/article.h"
#include "core/records/reading_event.h"
#include "core/records/reading_session.h"
#include "core/time/timestamp.h"

namespace ls {

struct SessionMetricInput {
  ArticleKind articleKind = ArticleKind::text;
  Timestamp startedAt{};
  std::optional<Timestamp> endedAt;  // absent while the session is open
  std::int64_t pagesRead = 0;
  std::int64_t characterCount = 0;
  std::int64_t wordCount = 0;  // 0 or less: the article has none
  std::vector<ReadingEvent> events;
  bool articleCompleted = false;  // without it the label is a placeholder

  static SessionMetricInput from(const ReadingSession& session, std::vector<ReadingEvent> events,
                                 ArticleKind articleKind, std::int64_t characterCount, std::int64_t wordCount,
                                 bool articleCompleted);
};

struct SessionSummary {
  std::int64_t totalSeconds = 0;
  std::int64_t activeSeconds = 0;
  std::int64_t interruptions = 0;
  double bounceRate = 0;  // interruptions per active minute
  std::string speedLabel;
  bool wasSanityClamped = false;

  friend bool operator==(const SessionSummary&, const SessionSummary&) = default;
};

struct SessionMetrics {
  static SessionSummary summarize(const SessionMetricInput& input);
};

// The error line written under "session-sanity-clamp" whenever a session's active time was
// clamped: "sanity clamp hit sessionId=<id> totalSeconds=<total> clampedActiveSeconds=<active>".
void logSessionSanityClamp(std::int64_t sessionId, std::int64_t totalSeconds, std::int64_t clampedActiveSeconds);

}  // namespace ls
