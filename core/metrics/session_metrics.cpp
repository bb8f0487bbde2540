/*
 * Turns one session and its events into a summary of times, interruptions and a speed label.
 * summarize takes the total length first, since the active-time clamp needs it, and derives the
 * rate and the label from the clamped active time.
 */
#include "core/metrics/session_metrics.h"

#include <cmath>
#include <charconv>
#include <system_error>
#include <utility>

#include "core/log/log.h"
#include "core/metrics/reading_metrics_policy.h"

namespace ls {

SessionMetricInput SessionMetricInput::from(const ReadingSession& session, std::vector<ReadingEvent> events,
                                            ArticleKind articleKind, std::int64_t characterCount,
                                            std::int64_t wordCount, bool articleCompleted) {
  // The order must match the fields of SessionMetricInput: the three counts share a type, so
  // swapped ones would still compile.
  return {articleKind, session.startedAt, session.endedAt, session.pagesRead,
          characterCount, wordCount, std::move(events), articleCompleted};
}

namespace {

std::string speedLabel(const SessionMetricInput& input, double activeMinutes) {
  const bool pdf = input.articleKind == ArticleKind::pdf;
  if (!input.articleCompleted) return pdf ? "— 页/分" : "— 字/分";
  // Also keeps the divisions below from dividing by zero.
  if (activeMinutes <= 0) return pdf ? "0 页/分" : "0 字/分";
  if (pdf) {
    // to_chars rather than printf: the decimal point must not follow the process's locale.
    char buffer[64];
    // 5 pages in 2 active minutes give 2.50.
    const double perMinute = static_cast<double>(input.pagesRead) / activeMinutes;
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, perMinute, std::chars_format::fixed, 2);
    if (error != std::errc()) return "0 页/分";
    return std::string(buffer, end) + " 页/分";
  }
  // A word count of at least 1 wins over characters: 900 words in 4 minutes give 225 per minute.
  const bool words = input.wordCount >= 1;
  const double perMinute = static_cast<double>(words ? input.wordCount : input.characterCount) / activeMinutes;
  return std::to_string(std::llround(perMinute)) + (words ? " 词/分" : " 字/分");
}

}  // namespace

SessionSummary SessionMetrics::summarize(const SessionMetricInput& input) {
  SessionSummary summary;
  summary.totalSeconds = ReadingMetricsPolicy::secondsBetween(input.startedAt, input.endedAt);
  const auto clamped =
      ReadingMetricsPolicy::sanityClampedActiveSeconds(input.startedAt, summary.totalSeconds, input.events);
  summary.activeSeconds = clamped.activeSeconds;
  summary.wasSanityClamped = clamped.wasClamped;
  summary.interruptions = ReadingMetricsPolicy::interruptionCount(input.events);
  const double activeMinutes = summary.activeSeconds > 0 ? static_cast<double>(summary.activeSeconds) / 60.0 : 0;
  // 90 active seconds are 1.5 minutes, so 3 interruptions give a rate of 2.
  summary.bounceRate = activeMinutes > 0 ? static_cast<double>(summary.interruptions) / activeMinutes : 0;
  summary.speedLabel = speedLabel(input, activeMinutes);
  return summary;
}

// summarize only sets wasSanityClamped; writing this line is left to whoever reads the flag.
void logSessionSanityClamp(std::int64_t sessionId, std::int64_t totalSeconds, std::int64_t clampedActiveSeconds) {
  logger("session-sanity-clamp")
      .error("sanity clamp hit sessionId=" + std::to_string(sessionId) + " totalSeconds=" + std::to_string(totalSeconds) +
             " clampedActiveSeconds=" + std::to_string(clampedActiveSeconds));
}

}  // namespace ls
