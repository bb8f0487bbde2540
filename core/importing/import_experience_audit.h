#pragma once

// The import-experience audit: every stored article through the audit rules, the backlog of links
// left waiting for a browser tab, and one report of whether the library passed. Nothing in the
// application runs it; it serves maintenance tools that check a library, over the open database,
// over a library file opened read-only, or over rows the caller already holds. It never writes.

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_audit_rules.h"
#include "core/records/json_coding.h"

namespace ls {

class DatabaseWriter;

namespace ImportExperienceAudit {

inline constexpr std::string_view kind = "larkspan-native-import-experience-audit";
inline constexpr std::int64_t defaultQueueWarnThreshold = 0;
inline constexpr std::int64_t defaultQueueRedThreshold = 50;

// The statistics of one host.
struct SourceStat {
  std::int64_t articles = 0;
  std::int64_t violations = 0;

  bool operator==(const SourceStat&) const = default;
};

// The judgement of the waiting-link backlog.
struct QueueHealth {
  std::int64_t queuedStuckCount = 0;
  std::int64_t warnThreshold = defaultQueueWarnThreshold;
  std::int64_t redThreshold = defaultQueueRedThreshold;
  // "red" above the red line, else "warning" above the warning line, else "ok".
  std::string level = "ok";

  QueueHealth() = default;
  QueueHealth(std::int64_t queuedStuckCount, std::int64_t warnThreshold, std::int64_t redThreshold);

  bool operator==(const QueueHealth&) const = default;
};

struct Report {
  std::string kind{ImportExperienceAudit::kind};
  // True exactly when the report holds no violation.
  bool passed = true;
  // ISO 8601 in UTC to the second, for example 2026-05-01T08:30:00Z.
  std::string generatedAt;
  // The audited file; empty for the open database.
  std::string databasePath;
  std::int64_t articleCount = 0;
  // Keyed by the lower-cased host; articles without a host share the empty key.
  std::map<std::string, SourceStat> perSourceStats;
  QueueHealth queueHealth;
  // The articles' findings in article order, then the backlog finding, if any.
  std::vector<Violation> violations;

  // A copy that does not pass and ends with an "audit_error" violation carrying the message.
  Report failed(std::string_view message) const;
};

// JSON objects keyed as the fields ("perSourceStats" an object keyed by host); every key
// required when decoding (JsonError otherwise).
void to_json(Json& out, const SourceStat& stat);
void from_json(const Json& in, SourceStat& stat);
void to_json(Json& out, const QueueHealth& health);
void from_json(const Json& in, QueueHealth& health);
void to_json(Json& out, const Report& report);
void from_json(const Json& in, Report& report);

// The report of the given rows. Pure.
Report report(const std::vector<ArticleRow>& articles, std::int64_t queuedStuckCount, std::int64_t queueWarnThreshold,
              std::int64_t queueRedThreshold, std::string databasePath, std::string generatedAt);

// The report of the application's open database (DezavIdazirod::dbWriter()), in one read access.
// Throws the database's errors.
Report audit(DatabaseWriter& database, std::int64_t queueWarnThreshold, std::int64_t queueRedThreshold);
template <class Database>
  requires requires(const Database& database) {
    { *database.dbWriter() } -> std::convertible_to<DatabaseWriter&>;
  }
Report audit(const Database& database, std::int64_t queueWarnThreshold, std::int64_t queueRedThreshold) {
  return audit(*database.dbWriter(), queueWarnThreshold, queueRedThreshold);
}

// The report of a library file, opened read-only on a connection of its own (a name starting
// "file:" is a plain file name). Throws DatabaseError when there is no such file or it is not a
// readable database; never creates, migrates or changes the file.
Report auditDatabaseFile(const std::string& path, std::int64_t queueWarnThreshold, std::int64_t queueRedThreshold);

}  // namespace ImportExperienceAudit
}  // namespace ls
