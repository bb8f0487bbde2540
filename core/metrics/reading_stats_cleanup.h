#pragma once

// The versioned one-time repair of the data behind the reading statistics (the repairs are
// described in reading_stats_cleanup_plan.h). A dry run plans and simulates in one read. An apply
// run walks the articles forward by id a few dozen at a time: a batch's character counts are
// measured from a read of its articles' HTML outside any transaction; then its sessions and those
// sessions' events are loaded, planned and repaired in one short write, which also writes each
// count while the article still holds the HTML it was measured on; a pause comes before the next,
// so that a large library never keeps another writer waiting for long. The completion record is
// written after the last batch only, so after a failure or a crash the next run finishes the job.

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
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

// How an apply run shares the writer.
struct ReadingStatsCleanupPacing {
  int articlesPerWrite = 32;  // about 10 ms of measuring and writing each
  std::function<void()> pause;  // between two writes; empty: a millisecond's sleep
};

class ReadingStatsCleanup {
 public:
  explicit ReadingStatsCleanup(const DezavIdazirod& database,
                               std::shared_ptr<const Clock> clock = SystemClock::shared(),
                               ReadingCalendar calendar = ReadingCalendar::current(),
                               ReadingStatsCleanupPacing pacing = {});
  explicit ReadingStatsCleanup(std::shared_ptr<DatabaseWriter> dbWriter,
                               std::shared_ptr<const Clock> clock = SystemClock::shared(),
                               ReadingCalendar calendar = ReadingCalendar::current(),
                               ReadingStatsCleanupPacing pacing = {});

  // Whether the completion record lacks the current version exactly.
  bool isDue() const;
  // The largest article id now (0 for none).
  std::int64_t lastArticleId() const;
  // Runs in mode apply when due. Nothing either when a stop is asked for: the run then ends
  // after the batch under way, unrecorded. Given lastArticleId, the repairs stop at that article
  // (and its sessions), leaving those added after it alone.
  std::optional<ReadingStatsCleanupReport> runIfNeeded(std::string_view reason, std::stop_token stop = {},
                                                       std::optional<std::int64_t> lastArticleId = std::nullopt) const;
  // Throws the database's errors; an apply run that throws keeps the batches written before the
  // failing one and records no completion.
  ReadingStatsCleanupReport run(ReadingStatsCleanupMode mode, std::string_view reason) const;
  ReadingStatsCleanupReport preview(std::string_view reason) const { return run(ReadingStatsCleanupMode::dryRun, reason); }

 private:
  // False when stopped before the end.
  bool applyInBatches(ReadingStatsCleanupReport& report, std::stop_token stop,
                      std::optional<std::int64_t> lastArticleId) const;
  ReadingStatsCleanupMetricsSnapshot currentSnapshot() const;

  std::shared_ptr<DatabaseWriter> dbWriter_;
  std::shared_ptr<const Clock> clock_;
  ReadingCalendar calendar_;
  ReadingStatsCleanupPacing pacing_;
};

// runIfNeeded on a thread of its own, so that nobody waits for a first run over a large library.
// The gate and the last article id are read at once: the run repairs the articles there were
// then, as a run before anything else did, and never those added while it goes on. Destroying the
// job asks the run to stop after the batch under way and waits for that; the next start goes on
// with it.
class ReadingStatsCleanupJob {
 public:
  using FailureHandler = std::function<void(const std::exception&)>;
  ReadingStatsCleanupJob(ReadingStatsCleanup cleanup, std::string reason, FailureHandler onFailure = {});
  ~ReadingStatsCleanupJob();
  ReadingStatsCleanupJob(const ReadingStatsCleanupJob&) = delete;
  ReadingStatsCleanupJob& operator=(const ReadingStatsCleanupJob&) = delete;

  // Blocks until the run has ended: its report, or nothing when it was not due or was stopped;
  // throws what the run threw.
  std::optional<ReadingStatsCleanupReport> wait() const { return result_.get(); }

 private:
  std::shared_future<std::optional<ReadingStatsCleanupReport>> result_;
  std::jthread thread_;
};

std::optional<ReadingStatsCleanupReport> runReadingStatsCleanupIfNeeded(const DezavIdazirod& database,
                                                                        std::string_view reason);
ReadingStatsCleanupReport runReadingStatsCleanup(const DezavIdazirod& database, ReadingStatsCleanupMode mode,
                                                 std::string_view reason);
ReadingStatsCleanupReport previewReadingStatsCleanup(const DezavIdazirod& database, std::string_view reason);

}  // namespace ls
