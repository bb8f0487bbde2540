/*
 * Reads article rows and a count of stuck import attempts from a database, then turns them into
 * one pass-or-fail report. audit and auditDatabaseFile differ just in how they reach the database:
 * both fetch the articles first and the stuck count second, then hand plain values to report,
 * which does the judging without touching the database. A missing table counts as no rows, so a
 * library without either table passes unless the red threshold is negative. The JSON functions at
 * the end write the report and its nested parts and read them back.
 */
#include "core/importing/import_experience_audit.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "core/db/connection.h"
#include "core/db/database_configuration.h"
#include "core/db/database_error.h"
#include "core/db/database_writer.h"
#include "core/db/row.h"
#include "core/db/transaction.h"
#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/time/timestamp.h"

namespace ls::ImportExperienceAudit {
namespace {

// Set by Report::failed and not by a check on an article, so a reader of the violations can tell
// an audit that broke from a finding about content.
constexpr std::string_view kAuditErrorRule = "audit_error";
constexpr std::string_view kArticlesQuery = "SELECT id, source_url, title, content_html FROM articles";
// The trailing % accepts reasons that carry more text after the prefix. A row whose failure_reason
// is NULL is not counted, because LIKE on NULL is not true.
constexpr std::string_view kQueuedStuckQuery =
    "SELECT COUNT(*) FROM import_attempts\nWHERE failure_reason LIKE 'needs_open_tab%'";

// Compares without regard to ASCII case because SQLite treats table names that way too. Asking
// first lets the fetch functions return nothing for a missing table, where a direct SELECT would
// be an error.
bool tableExists(Connection& db, std::string_view table) {
  return db.fetchScalar<std::int64_t>(
               "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", {table})
             .value_or(0) > 0;
}

// Text and blobs read as text; NULL, and a number where text belongs, as the empty text.
std::string lenientText(const Row& row, std::string_view column) {
  const DatabaseValue& value = row.value(column);
  if (const std::string* text = value.text()) return *text;
  if (const Blob* blob = value.blob()) return blob->bytes;
  return {};
}

// Rows come in the order SQLite yields them, since the query has no ORDER BY, and the report's
// findings follow that order. An id that reads as NULL becomes 0, the same id the violations use
// that belong to no article.
std::vector<ArticleRow> fetchArticles(Connection& db) {
  if (!tableExists(db, "articles")) return {};
  std::vector<ArticleRow> articles;
  for (const Row& row : db.fetchAll(kArticlesQuery)) {
    articles.push_back(ArticleRow{row.get<std::optional<std::int64_t>>("id").value_or(0),
                                  lenientText(row, "source_url"), lenientText(row, "title"),
                                  lenientText(row, "content_html")});
  }
  return articles;
}

std::int64_t fetchQueuedStuckCount(Connection& db) {
  if (!tableExists(db, "import_attempts")) return 0;
  return db.fetchScalar<std::int64_t>(kQueuedStuckQuery).value_or(0);
}

std::string now() { return lsIso(std::chrono::system_clock::now()); }

}  // namespace

// The red line is tested first, and both comparisons are strict. With thresholds 0 and 50, a count
// of 0 gives "ok", 1 and 50 give "warning", and 51 gives "red".
QueueHealth::QueueHealth(std::int64_t queuedStuckCount, std::int64_t warnThreshold, std::int64_t redThreshold)
    : queuedStuckCount(queuedStuckCount),
      warnThreshold(warnThreshold),
      redThreshold(redThreshold),
      level(queuedStuckCount > redThreshold ? "red" : queuedStuckCount > warnThreshold ? "warning" : "ok") {}

// Works on a copy, so the counts, host statistics and earlier violations survive and the original
// report stays as it was. Article id 0 and the empty second field mark a violation tied to no
// article.
Report Report::failed(std::string_view message) const {
  Report copy = *this;
  copy.passed = false;
  copy.violations.push_back(Violation{0, "", std::string(kAuditErrorRule), std::string(message)});
  return copy;
}

Report report(const std::vector<ArticleRow>& articles, std::int64_t queuedStuckCount, std::int64_t queueWarnThreshold,
              std::int64_t queueRedThreshold, std::string databasePath, std::string generatedAt) {
  Report result;
  for (const ArticleRow& article : articles) {
    auto found = violations(article);
    // The lookup creates the host's entry on first sight, so a host whose articles have no
    // findings still appears, with its article count and 0 violations.
    SourceStat& stat = result.perSourceStats[auditHost(article.sourceUrl)];
    stat.articles += 1;
    stat.violations += static_cast<std::int64_t>(found.size());
    result.violations.insert(result.violations.end(), std::make_move_iterator(found.begin()),
                             std::make_move_iterator(found.end()));
  }
  // The same strict comparison as the "red" level in QueueHealth; keep the two in step, or the
  // level and the finding will disagree. A backlog at "warning" adds no violation: 1 stuck link
  // with thresholds 0 and 50 can still pass.
  const bool backlogRed = queuedStuckCount > queueRedThreshold;
  if (backlogRed) {
    result.violations.push_back(Violation{0, "", std::string(Rule::queueBacklogRed),
                                          "采集队列滞留 " + std::to_string(queuedStuckCount) + " 条（> 红线 " +
                                              std::to_string(queueRedThreshold) + "）"});
  }
  // Must come after the backlog finding is added, since that finding alone is enough to fail the
  // report.
  result.passed = result.violations.empty();
  result.generatedAt = std::move(generatedAt);
  result.databasePath = std::move(databasePath);
  result.articleCount = static_cast<std::int64_t>(articles.size());
  result.queueHealth = QueueHealth(queuedStuckCount, queueWarnThreshold, queueRedThreshold);
  return result;
}

Report audit(DatabaseWriter& database, std::int64_t queueWarnThreshold, std::int64_t queueRedThreshold) {
  // Both queries run inside one read call, so the articles and the backlog count are taken under
  // the same access.
  return database.read([&](Connection& db) {
    const auto articles = fetchArticles(db);
    const std::int64_t stuck = fetchQueuedStuckCount(db);
    return report(articles, stuck, queueWarnThreshold, queueRedThreshold, "", now());
  });
}

Report auditDatabaseFile(const std::string& path, std::int64_t queueWarnThreshold, std::int64_t queueRedThreshold) {
  // SQLite would quietly open a fresh empty database for "" or ":memory:", and that would pass the
  // audit; a library the user names must be a file that is there.
  std::error_code error;
  // The overload with an error code reports a file system failure as false instead of throwing, so
  // callers get a DatabaseError here rather than a filesystem_error.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
    throw DatabaseError(SQLITE_CANTOPEN, "no library file at this path (" + path + ")");
  }
  // A real file may be named ":memory:", but SQLite reserves that bare name for an in-memory
  // database. The "./" prefix makes it an ordinary path; the report still shows the path as the
  // caller gave it.
  const std::string name = path == ":memory:" ? "./" + path : path;
  auto connection = openConnection(name, DatabaseConfiguration{}, OpenMode::ReadOnly);
  // A deferred SQLite transaction takes its snapshot at the first read, so both fetches see the
  // same state of the file even if another process writes between them.
  Transaction readAccess(*connection, TransactionKind::Deferred);
  const auto articles = fetchArticles(*connection);
  const std::int64_t stuck = fetchQueuedStuckCount(*connection);
  // Ends the read before the rules run over the articles, so the snapshot is not held during that
  // work.
  readAccess.commit();
  return report(articles, stuck, queueWarnThreshold, queueRedThreshold, path, now());
}

void to_json(Json& out, const SourceStat& stat) {
  out = Json::object();
  out["articles"] = stat.articles;
  out["violations"] = stat.violations;
}

// Both numbers are read before the assignment, so a bad field throws and leaves stat as it was.
void from_json(const Json& in, SourceStat& stat) {
  using namespace json_fields;
  requireObject(in, "a source statistic");
  stat = SourceStat{readInt64(in, "articles"), readInt64(in, "violations")};
}

void to_json(Json& out, const QueueHealth& health) {
  out = Json::object();
  out["queuedStuckCount"] = health.queuedStuckCount;
  out["warnThreshold"] = health.warnThreshold;
  out["redThreshold"] = health.redThreshold;
  out["level"] = health.level;
}

void from_json(const Json& in, QueueHealth& health) {
  using namespace json_fields;
  requireObject(in, "a queue health");
  health.queuedStuckCount = readInt64(in, "queuedStuckCount");
  health.warnThreshold = readInt64(in, "warnThreshold");
  health.redThreshold = readInt64(in, "redThreshold");
  // The level is taken as stored, not worked out again from the count and the thresholds.
  health.level = readString(in, "level");
}

void to_json(Json& out, const Report& report) {
  out = Json::object();
  out["kind"] = report.kind;
  out["passed"] = report.passed;
  out["generatedAt"] = report.generatedAt;
  out["databasePath"] = report.databasePath;
  out["articleCount"] = report.articleCount;
  // Starts as an object so that a report without articles writes {} here; from_json rejects
  // anything but an object under this key.
  Json stats = Json::object();
  for (const auto& [host, stat] : report.perSourceStats) stats[host] = stat;
  out["perSourceStats"] = std::move(stats);
  out["queueHealth"] = report.queueHealth;
  out["violations"] = report.violations;
}

void from_json(const Json& in, Report& report) {
  using namespace json_fields;
  requireObject(in, "an import experience audit report");
  // Decodes into a local report and moves it out at the end, so an error halfway leaves the
  // caller's report unchanged.
  Report decoded;
  decoded.kind = readString(in, "kind");
  decoded.passed = readBool(in, "passed");
  decoded.generatedAt = readString(in, "generatedAt");
  decoded.databasePath = readString(in, "databasePath");
  decoded.articleCount = readInt64(in, "articleCount");
  const Json& stats = required(in, "perSourceStats");
  if (!stats.is_object()) fail("perSourceStats", "is not an object");
  for (const auto& [host, stat] : stats.items()) decoded.perSourceStats[host] = stat.get<SourceStat>();
  decoded.queueHealth = required(in, "queueHealth").get<QueueHealth>();
  decoded.violations = readList<Violation>(in, "violations");
  report = std::move(decoded);
}

}  // namespace ls::ImportExperienceAudit
