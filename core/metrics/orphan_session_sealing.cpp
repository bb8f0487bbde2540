/*
 * Closes reading sessions that have no end by writing one taken from their stored events, then
 * hands on to the statistics clean-up. Finding the ids, choosing each end time and updating the
 * rows all happen inside one dbWriter_ write, and the clean-up is begun only after that write has
 * returned. The start-up path splits the two: sealOnly runs in the caller's thread and
 * startCleanup gives the rest to a job. The report converts to JSON and back under the same keys.
 */
#include "core/metrics/orphan_session_sealing.h"

#include <exception>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/records/json_fields.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {
namespace {

// The ids are fetched as a list before the first update, so sealing rows cannot disturb the query
// that finds them. Without an excluded id every open session counts as an orphan, so a caller with
// a session in progress must pass its id.
std::vector<std::int64_t> loadOrphanReadingSessionIds(Connection& db, std::optional<std::int64_t> excluding) {
  if (excluding)
    return db.fetchColumn<std::int64_t>("SELECT id FROM reading_sessions WHERE ended_at IS NULL AND id != ?",
                                        {*excluding});
  return db.fetchColumn<std::int64_t>("SELECT id FROM reading_sessions WHERE ended_at IS NULL");
}

// The descending order yields the latest event only while stored times sort as text in time order.
// A session started at 10:00 with its last event at 10:12 ends at 10:12; without events it ends at
// 10:00, and its zero length keeps it out of the statistics records.
std::optional<std::string> lastReadingEventOrStartTimestamp(Connection& db, std::int64_t sessionId) {
  if (auto last = db.fetchScalar<std::string>(
          "SELECT occurred_at FROM reading_events WHERE session_id = ? ORDER BY occurred_at DESC LIMIT 1",
          {sessionId}))
    return last;
  return db.fetchScalar<std::string>("SELECT started_at FROM reading_sessions WHERE id = ?", {sessionId});
}

// Repeating the ended_at IS NULL test means an end already written is not replaced; the call then
// returns false. The change count speaks of the UPDATE just run, so it has to be read before
// another statement.
bool sealOrphanReadingSession(Connection& db, std::int64_t sessionId, const std::string& endedAt) {
  db.execute("UPDATE reading_sessions SET ended_at = ? WHERE id = ? AND ended_at IS NULL", {endedAt, sessionId});
  return db.changesCount() > 0;
}

}  // namespace

ReadingSessionOrphanSealer::ReadingSessionOrphanSealer(const DezavIdazirod& database,
                                                       std::shared_ptr<const Clock> clock, ReadingCalendar calendar)
    : dbWriter_(database.dbWriter()), clock_(std::move(clock)), calendar_(std::move(calendar)) {}

ReadingSessionOrphanSealingReport ReadingSessionOrphanSealer::seal(std::optional<std::int64_t> excludingSessionId,
                                                                   std::string_view reason) const {
  ReadingSessionOrphanSealingReport report = sealOnly(excludingSessionId, reason);
  // If this throws, the caller gets no report although the seals are already committed.
  ReadingStatsCleanup(dbWriter_, clock_, calendar_).runIfNeeded(reason);
  return report;
}

ReadingSessionOrphanSealingReport ReadingSessionOrphanSealer::sealOnly(std::optional<std::int64_t> excludingSessionId,
                                                                       std::string_view reason) const {
  ReadingSessionOrphanSealingReport report;
  report.reason = std::string(reason);
  dbWriter_->write([&](Connection& db) {
    const std::vector<std::int64_t> ids = loadOrphanReadingSessionIds(db, excludingSessionId);
    report.totalOrphanSessions = static_cast<std::int64_t>(ids.size());
    for (std::int64_t id : ids) {
      const std::optional<std::string> endedAt = lastReadingEventOrStartTimestamp(db, id);
      // An id enters the list only when its row changed, so the list can be shorter than
      // totalOrphanSessions.
      if (endedAt && sealOrphanReadingSession(db, id, *endedAt)) report.sealedSessionIds.push_back(id);
    }
  });
  report.generatedAt = lsIso(clock_->now());
  return report;
}

std::unique_ptr<ReadingStatsCleanupJob> ReadingSessionOrphanSealer::startCleanup(
    std::string reason, ReadingStatsCleanupJob::FailureHandler onFailure) const {
  return std::make_unique<ReadingStatsCleanupJob>(ReadingStatsCleanup(dbWriter_, clock_, calendar_), std::move(reason),
                                                  std::move(onFailure));
}

OrphanSealingAndCleanup ReadingSessionOrphanSealer::sealAndCleanupMetrics(
    std::optional<std::int64_t> excludingSessionId, std::string_view reason) const {
  OrphanSealingAndCleanup result;
  // seal drops the report of the clean-up it runs, so result.cleanup comes from the second call
  // and tells of that one alone.
  result.sealing = seal(excludingSessionId, reason);
  result.cleanup = ReadingStatsCleanup(dbWriter_, clock_, calendar_).runIfNeeded(reason);
  return result;
}

ReadingSessionOrphanSealingReport sealOrphanReadingSessions(const DezavIdazirod& database,
                                                            std::optional<std::int64_t> excludingSessionId,
                                                            std::string_view reason) {
  return ReadingSessionOrphanSealer(database).seal(excludingSessionId, reason);
}

OrphanSealingAndCleanup sealOrphanReadingSessionsAndCleanupMetrics(const DezavIdazirod& database,
                                                                   std::optional<std::int64_t> excludingSessionId,
                                                                   std::string_view reason) {
  return ReadingSessionOrphanSealer(database).sealAndCleanupMetrics(excludingSessionId, reason);
}

StartupOrphanSealing sealOrphanReadingSessionsAtStartup(const ReadingSessionOrphanSealer& sealer) {
  // Captures nothing, so the background job can still call it after this function has returned.
  const auto logFailure = [](const std::exception& error) {
    logger("reading-session-orphan-sealing").error(std::string("startup orphan sealing failed error=") + error.what());
  };
  StartupOrphanSealing result;
  // A failure here returns with both fields empty, so no clean-up starts while orphans may still
  // be open.
  try {
    ReadingSessionOrphanSealingReport report = sealer.sealOnly(std::nullopt, "app_startup");
    if (report.totalOrphanSessions > 0)
      logger("reading-session-orphan-sealing")
          .info("startup orphan sealing sealed=" + std::to_string(report.sealedSessionIds.size()) + "/" +
                std::to_string(report.totalOrphanSessions));
    // Moved only after the log line above has read the counts.
    result.sealing = std::move(report);
  } catch (const std::exception& error) {
    logFailure(error);
    return result;
  }
  try {
    result.cleanup = sealer.startCleanup("app_startup", logFailure);
  } catch (const std::exception& error) {
    logFailure(error);  // no thread to be had: the clean-up waits for the next start
  }
  return result;
}

void to_json(Json& json, const ReadingSessionOrphanSealingReport& value) {
  json = Json::object();
  json["reason"] = value.reason;
  json["generatedAt"] = value.generatedAt;
  json["totalOrphanSessions"] = value.totalOrphanSessions;
  json["sealedSessionIds"] = value.sealedSessionIds;
}

void from_json(const Json& json, ReadingSessionOrphanSealingReport& value) {
  using namespace json_fields;
  requireObject(json, "orphan sealing report");
  // Filled aside and assigned last, so a field that fails to read leaves value as it was.
  ReadingSessionOrphanSealingReport out;
  out.reason = readString(json, "reason");
  out.generatedAt = readString(json, "generatedAt");
  out.totalOrphanSessions = readInt64(json, "totalOrphanSessions");
  const Json& ids = required(json, "sealedSessionIds");
  if (!ids.is_array()) fail("sealedSessionIds", "is not a list");
  for (const Json& id : ids) out.sealedSessionIds.push_back(toInt64(id, "sealedSessionIds"));
  value = std::move(out);
}

}  // namespace ls
