/*
 * Builds the records the metrics code takes from a few arguments, so a test spells out just the
 * values it is about. Times pass through one parsing helper, and idle events through the general
 * event builder.
 */
#pragma once

// Small builders for the metrics tests: times from stored-form texts, events and sessions.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/records/reading_event.h"
#include "core/records/reading_session.h"
#include "core/time/timestamp.h"

namespace ls::metrics_test {

// Throws on unparsable text, so a mistyped test time stops the test instead of passing as some
// other instant.
inline Timestamp t(const std::string& iso) {
  auto parsed = parseTimestamp(iso);
  if (!parsed) throw std::invalid_argument("bad test time " + iso);
  return *parsed;
}

inline ReadingEvent event(ReadingEventType type, Timestamp at, std::int64_t seconds = 0, std::int64_t sessionId = 1,
                          std::int64_t articleId = 1) {
  return ReadingEvent{0, sessionId, articleId, type, at, seconds};
}

inline ReadingEvent idle(Timestamp at, std::int64_t seconds, std::int64_t sessionId = 1, std::int64_t articleId = 1) {
  return event(ReadingEventType::idle, at, seconds, sessionId, articleId);
}

// An empty end leaves the session open.
inline ReadingSession session(std::int64_t id, std::int64_t articleId, Timestamp start,
                              std::optional<Timestamp> end) {
  ReadingSession s;
  s.id = id;
  s.articleId = articleId;
  s.startedAt = start;
  s.endedAt = end;
  return s;
}

}  // namespace ls::metrics_test
