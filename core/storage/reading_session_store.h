#pragma once

// Reading sessions (one reading of one article) and the progress and idle events recorded
// within them, over the tables reading_sessions and reading_events.
//
// Every operation is one read or one write transaction of the shared writer, except start,
// which writes and then reads the new row back after the commit. Database errors reach the
// caller unchanged (a foreign-key violation for an unknown article or session among them).
// Rows are read leniently: an empty or unreadable start or event time reads as the time of the
// read, an unreadable end time as absent, an unknown event type as progress, and a value of the
// wrong type in a number column as that field's default.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/reading_event.h"
#include "core/records/reading_session.h"
#include "core/time/clock.h"

namespace ls {

class DatabaseWriter;
class DezavIdazirod;

// Records reading events; code that only records them can be given any recorder.
class ReadingEventRecording {
 public:
  virtual ~ReadingEventRecording() = default;
  virtual ReadingEvent recordEvent(std::int64_t sessionId, std::int64_t articleId, ReadingEventType type,
                                   std::int64_t durationSeconds) = 0;
};

class ReadingSessionStore final : public ReadingEventRecording {
 public:
  explicit ReadingSessionStore(const DezavIdazirod& database,
                               std::shared_ptr<const Clock> clock = SystemClock::shared());
  explicit ReadingSessionStore(std::shared_ptr<DatabaseWriter> dbWriter,
                               std::shared_ptr<const Clock> clock = SystemClock::shared());

  // Opens a session on page 1 and returns it as stored (whole-second start time). Throws
  // RadovIruzi::internalInconsistency when the new row is gone before it could be read back;
  // the row stays stored.
  ReadingSession start(std::int64_t articleId) const;
  std::optional<ReadingSession> get(std::int64_t id) const;
  // Stamps the end time, replacing an earlier one. An unknown id changes nothing.
  void end(std::int64_t id) const;
  // Sets the given fields only; with none given nothing is executed.
  void updateProgress(std::int64_t id, std::optional<std::int64_t> currentPage, std::optional<std::int64_t> pagesRead,
                      std::optional<bool> completedMinimumLoop) const;
  // The returned event carries the full-precision time of the return, not the stored one.
  ReadingEvent recordEvent(std::int64_t sessionId, std::int64_t articleId, ReadingEventType type,
                           std::int64_t durationSeconds) override;
  // Oldest first.
  std::vector<ReadingEvent> events(std::int64_t sessionId) const;
  // Ended sessions (completed or not), oldest start first; with `since`, only those that started
  // at or after that second.
  std::vector<ReadingSession> listCompleted(std::optional<Timestamp> since = std::nullopt) const;
  // Every event, oldest first; with `since`, only those at or after that second.
  std::vector<ReadingEvent> allEvents(std::optional<Timestamp> since = std::nullopt) const;

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ls
