#pragma once

// Sessions an earlier run left open (ended_at NULL) are ended at their last reading event, or
// at their own start when they have none. All of them are sealed in one write transaction, so a
// crash leaves either every orphan open or every one sealed; afterwards the reading-statistics
// clean-up runs once if it is due (at start-up as a job of its own, so as not to hold the start).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/metrics/reading_calendar.h"
#include "core/metrics/reading_stats_cleanup.h"
#include "core/records/json_coding.h"
#include "core/time/clock.h"

namespace ls {

class DezavIdazirod;
class DatabaseWriter;

struct ReadingSessionOrphanSealingReport {
  std::string reason;
  std::string generatedAt;  // when the sealing finished, stored timestamp text
  std::int64_t totalOrphanSessions = 0;  // open sessions found, the spared one not counted
  std::vector<std::int64_t> sealedSessionIds;  // in the order found

  friend bool operator==(const ReadingSessionOrphanSealingReport&, const ReadingSessionOrphanSealingReport&) = default;
};

void to_json(Json& json, const ReadingSessionOrphanSealingReport& value);
void from_json(const Json& json, ReadingSessionOrphanSealingReport& value);

struct OrphanSealingAndCleanup {
  ReadingSessionOrphanSealingReport sealing;
  std::optional<ReadingStatsCleanupReport> cleanup;
};

class ReadingSessionOrphanSealer {
 public:
  explicit ReadingSessionOrphanSealer(const DezavIdazirod& database,
                                      std::shared_ptr<const Clock> clock = SystemClock::shared(),
                                      ReadingCalendar calendar = ReadingCalendar::current());

  // Throws the database's errors (nothing is sealed then) or the clean-up's (the seals stay).
  ReadingSessionOrphanSealingReport seal(std::optional<std::int64_t> excludingSessionId, std::string_view reason) const;
  // The sealing without the clean-up after it.
  ReadingSessionOrphanSealingReport sealOnly(std::optional<std::int64_t> excludingSessionId,
                                             std::string_view reason) const;
  // The clean-up's gate and apply run in the background (see ReadingStatsCleanupJob).
  std::unique_ptr<ReadingStatsCleanupJob> startCleanup(std::string reason,
                                                       ReadingStatsCleanupJob::FailureHandler onFailure = {}) const;
  // The sealing, then the clean-up gate once more (which then finds its completion record).
  OrphanSealingAndCleanup sealAndCleanupMetrics(std::optional<std::int64_t> excludingSessionId,
                                                std::string_view reason) const;

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<const Clock> clock_;
  ReadingCalendar calendar_;
};

ReadingSessionOrphanSealingReport sealOrphanReadingSessions(const DezavIdazirod& database,
                                                            std::optional<std::int64_t> excludingSessionId,
                                                            std::string_view reason);
OrphanSealingAndCleanup sealOrphanReadingSessionsAndCleanupMetrics(const DezavIdazirod& database,
                                                                   std::optional<std::int64_t> excludingSessionId,
                                                                   std::string_view reason);

struct StartupOrphanSealing {
  std::optional<ReadingSessionOrphanSealingReport> sealing;  // nothing when the sealing failed
  // The clean-up under way; null when the sealing failed, as the clean-up then waits for the next start.
  std::unique_ptr<ReadingStatsCleanupJob> cleanup;
};

// The start-up step: seals with the reason "app_startup" and logs under
// "reading-session-orphan-sealing" the failure, or the count when there were orphans; then starts
// the clean-up in the background, whose failure is logged as the sealing's. Never throws.
StartupOrphanSealing sealOrphanReadingSessionsAtStartup(const ReadingSessionOrphanSealer& sealer);

}  // namespace ls
