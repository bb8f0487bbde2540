#pragma once

// The versioned one-time repair of the data behind the reading statistics (the repairs are
// described in reading_stats_cleanup_plan.h). A dry run plans and simulates; an apply run loads,
// plans and writes every repair and the completion record in one write transaction, so a failure
// or a crash leaves the statistics as they were or wholly repaired.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/metrics/reading_calendar.h"
#include "core/metrics/reading_stats_cleanup_plan.h"
#include "core/records/json_coding.h"
#include "core/time/clock.h"

namespace ls {

class DezavIdazirod;
class DatabaseWriter;

enum class ReadingStatsCleanupMode { dryRun, apply };

std::string_view toRaw(ReadingStatsCleanupMode mode);
// "dry_run" or "apply"; nothing for any other text.
std::optional<ReadingStatsCleanupMode> readingStatsCleanupModeFromRaw(std::string_view raw);

struct ReadingStatsCleanupProgress {
  static constexpr std::string_view completedVersionKey = "reading_stats_cleanup.completed_version";
  static constexpr std::string_view currentVersion = "u104_w28_character_recount_v2";
  friend bool operator==(const ReadingStatsCleanupProgress&, const ReadingStatsCleanupProgress&) = default;
};

struct ReadingStatsCleanupReport {
  ReadingStatsCleanupMode mode = ReadingStatsCleanupMode::dryRun;
  std::string reason;
  std::string generatedAt;  // stored timestamp text
  ReadingStatsCleanupMetricsSnapshot before;
  ReadingStatsCleanupMetricsSnapshot after;
  std::int64_t overlappingSessionsRemoved = 0;
  std::int64_t abnormalDurationsClamped = 0;
  std::int64_t characterCountsRecalculated = 0;
  std::vector<std::int64_t> removedSessionIds;  // merged into the session covering them
  std::vector<std::int64_t> clampedSessionIds;
  std::vector<std::int64_t> recalculatedArticleIds;
  std::int64_t overlappingSessionsTrimmed = 0;
  std::vector<std::int64_t> trimmedSessionIds;  // start moved to the end of the time covered before

  friend bool operator==(const ReadingStatsCleanupReport&, const ReadingStatsCleanupReport&) = default;
};

void to_json(Json& json, ReadingStatsCleanupMode value);
void from_json(const Json& json, ReadingStatsCleanupMode& value);
void to_json(Json& json, const ReadingStatsCleanupProgress& value);
void from_json(const Json& json, ReadingStatsCleanupProgress& value);
void to_json(Json& json, const ReadingStatsCleanupMetricsSnapshot& value);
void from_json(const Json& json, ReadingStatsCleanupMetricsSnapshot& value);
// Keys are the field names, all required.
void to_json(Json& json, const ReadingStatsCleanupReport& value);
void from_json(const Json& json, ReadingStatsCleanupReport& value);

class ReadingStatsCleanup {
 public:
  explicit ReadingStatsCleanup(const DezavIdazirod& database,
                               std::shared_ptr<const Clock> clock = SystemClock::shared(),
                               ReadingCalendar calendar = ReadingCalendar::current());
  explicit ReadingStatsCleanup(std::shared_ptr<DatabaseWriter> dbWriter,
                               std::shared_ptr<const Clock> clock = SystemClock::shared(),
                               ReadingCalendar calendar = ReadingCalendar::current());

  // Runs in mode apply unless the completion record holds the current version exactly.
  std::optional<ReadingStatsCleanupReport> runIfNeeded(std::string_view reason) const;
  // Throws the database's errors; an apply run that throws has written nothing.
  ReadingStatsCleanupReport run(ReadingStatsCleanupMode mode, std::string_view reason) const;
  ReadingStatsCleanupReport preview(std::string_view reason) const { return run(ReadingStatsCleanupMode::dryRun, reason); }

 private:
  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<const Clock> clock_;
  ReadingCalendar calendar_;
};

std::optional<ReadingStatsCleanupReport> runReadingStatsCleanupIfNeeded(const DezavIdazirod& database,
                                                                        std::string_view reason);
ReadingStatsCleanupReport runReadingStatsCleanup(const DezavIdazirod& database, ReadingStatsCleanupMode mode,
                                                 std::string_view reason);
ReadingStatsCleanupReport previewReadingStatsCleanup(const DezavIdazirod& database, std::string_view reason);

}  // namespace ls
