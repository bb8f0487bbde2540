#include "core/storage/dezav_idazirod.h"

#include "core/cleaning/html_sanitizer.h"

#include <filesystem>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "core/db/connection.h"
#include "core/db/database_pool.h"
#include "core/db/database_queue.h"
#include "core/log/log.h"
#include "core/storage/database_schema.h"
#include "core/storage/job_progress.h"
#include "core/storage/settings_store.h"
#include "core/storage/stored_import_quality_recomputation.h"
#include "core/storage/stored_quality_assessment.h"
#include "core/storage/stored_values.h"

namespace ls {

namespace {

constexpr std::string_view kStartupReason = "startup";

const Logger& log() {
  static const Logger instance = logger("database");
  return instance;
}

DatabaseConfiguration baseConfiguration() {
  DatabaseConfiguration configuration;
  configuration.foreignKeysEnabled = true;
  return configuration;
}

DatabaseConfiguration fileConfiguration() {
  DatabaseConfiguration configuration = baseConfiguration();
  configuration.prepareDatabase = [](Connection& db) { db.execute("PRAGMA journal_mode = WAL"); };
  return configuration;
}

void lowerThreadPriority() {
#if defined(__linux__)
  // Per-thread nice value on Linux: the re-cleaning should yield to the interface and imports.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#endif
}

// Changed articles written per transaction by the background repair.
constexpr std::size_t kQualityRewritesPerTransaction = 32;

// The judgement of every article after `afterId` in id order, at most `limit` of them, inside the
// caller's transaction; rewrites those whose stored quality differs. Returns the last id seen, or
// none when no article was left.
std::optional<std::int64_t> repairImportQualityChunk(Connection& db, const ImportQualityGate& gate,
                                                     std::int64_t afterId, std::int64_t limit,
                                                     ImportQualityRepairReport& report) {
  struct Rewrite {
    std::int64_t id;
    std::string_view status;
    std::string warnings;
  };
  std::vector<Rewrite> rewrites;
  std::optional<std::int64_t> last;
  {
    auto rows = db.cachedStatement(
        "SELECT id, source_url AS sourceUrl, content, content_html AS contentHtml,\n"
        "       import_warnings AS importWarnings, quality_status AS qualityStatus\n"
        "FROM articles\n"
        "WHERE id > ?\n"
        "ORDER BY id\n"
        "LIMIT ?");
    rows->setArguments({afterId, limit});
    // The gate's answers are gathered first and written after the scan, so that the scan never
    // walks rows it has just changed; only ids and short texts are kept meanwhile.
    while (rows->step()) {
      const std::string storedWarnings = storage::lenientText(rows->value(4));
      const auto warnings = assessStoredImportQuality(
          gate, storage::lenientText(rows->value(2)), storage::lenientText(rows->value(3)),
          storage::lenientText(rows->value(1)), decodeImportWarnings(storedWarnings));
      const std::int64_t id = rows->get<std::int64_t>(0);
      last = id;
      ++report.scanned;
      Rewrite rewrite{id, toRaw(qualityStatusForWarnings(warnings)), encodeImportWarnings(warnings)};
      if (rewrite.warnings == storedWarnings && rewrite.status == storage::lenientText(rows->value(5))) continue;
      rewrites.push_back(std::move(rewrite));
    }
  }
  for (const auto& rewrite : rewrites)
    db.execute("UPDATE articles\nSET quality_status = ?, import_warnings = ?\nWHERE id = ?",
               {rewrite.status, rewrite.warnings, rewrite.id});
  report.changed += static_cast<std::int64_t>(rewrites.size());
  return last;
}

// Every article judged anew under the gate's rules of `version`: the stored-quality recomputation,
// which judges every article the same way, is done too.
void recordImportQualityRepair(Connection& db, std::string_view version) {
  writeSetting(db, kImportQualityRepairVersionKey, version);
  db.execute("DELETE FROM settings WHERE key = ?", {kImportQualityRepairProgressKey});
  writeSetting(db, kStoredImportQualityRecomputationVersionKey, kStoredImportQualityRecomputationVersion);
}

// Small enough that the opening's one transaction reads a few hundred rows at a time.
constexpr std::int64_t kQualityRepairChunk = 256;

}  // namespace

std::string sanitizeStoredImportedHtml(std::string_view html, std::optional<std::string_view> baseUrl) {
  return HtmlSanitizer::sanitizeWithDiagnostics(html, baseUrl).html;
}

DezavIdazirod::DezavIdazirod(std::shared_ptr<DatabaseWriter> writer, DezavIdazirodServices services)
    : dbWriter_(std::move(writer)), services_(std::move(services)) {}

// The start-up pass of a database opened with scheduleIfNeeded: a thread of the object's, stopped
// and joined when the last copy of the object goes.
struct DezavIdazirod::ScheduledStartup {
  std::jthread thread;
};

DezavIdazirod::DezavIdazirod(const std::string& path,
                             ImportedHtmlStartupResanitization startupHtmlResanitization,
                             DezavIdazirodServices services)
    : DezavIdazirod(std::make_shared<DatabasePool>(path, fileConfiguration()), std::move(services)) {
  migrate();
  switch (startupHtmlResanitization) {
    case ImportedHtmlStartupResanitization::scheduleIfNeeded: {
      // The repair reads every article's text through the gate; at start-up it would hold the
      // first window back by about 50 ms per thousand articles.
      std::packaged_task<ImportQualityRepairReport(std::stop_token)> task(
          [database = DezavIdazirod(dbWriter_, services_)](std::stop_token stop) {
            lowerThreadPriority();
            return database.runStartupRepairs(std::move(stop));
          });
      startupQualityRepair_ = task.get_future().share();
      scheduledStartup_ = std::make_shared<ScheduledStartup>();
      scheduledStartup_->thread = std::jthread(std::move(task));
      return;
    }
    case ImportedHtmlStartupResanitization::runIfNeeded: {
      const auto cleaning = resanitizeImportedHtmlContentIfNeeded(kStartupReason);
      // What the re-cleaning changed is judged again whatever version is recorded.
      repairImportQuality(cleaning && !cleaning->changedArticleIds.empty());
      return;
    }
    case ImportedHtmlStartupResanitization::run:
      repairImportQuality(!resanitizeImportedHtmlContent(kStartupReason).changedArticleIds.empty());
      return;
    case ImportedHtmlStartupResanitization::skip:
      repairImportQuality(false);
      return;
    case ImportedHtmlStartupResanitization::deferred:
      return;
  }
}

DezavIdazirod DezavIdazirod::inMemory(DezavIdazirodServices services) {
  DezavIdazirod database(std::make_shared<DatabaseQueue>(":memory:", baseConfiguration()),
                         std::move(services));
  database.migrate();
  const auto cleaning = database.resanitizeImportedHtmlContentIfNeeded(kStartupReason);
  database.repairImportQuality(cleaning && !cleaning->changedArticleIds.empty());
  return database;
}

void DezavIdazirod::migrate(MigrationReporting reporting) const {
  const DatabaseMigrator migrator = makeDatabaseMigrator(std::move(reporting));
  const bool current = migrator.hasCompletedMigrations(*dbWriter_);
  migrator.migrate(*dbWriter_);
  // A rebuild of the articles table goes through the write-ahead log whole (as large as the
  // library); its room is given back at once rather than kept beside the database.
  if (!current)
    dbWriter_->writeWithoutTransaction([](Connection& db) { db.fetchAll("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

bool DezavIdazirod::updateDue(const std::string& path) {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(path, missing)) return false;
  DatabaseQueue queue(path, baseConfiguration());
  return !makeDatabaseMigrator().hasCompletedMigrations(queue);
}

void DezavIdazirod::update(const std::string& path, MigrationReporting reporting) {
  DezavIdazirod(std::make_shared<DatabasePool>(path, fileConfiguration()), {}).migrate(std::move(reporting));
}

std::optional<ImportedHtmlResanitizationReport>
DezavIdazirod::resanitizeImportedHtmlContentIfNeeded(std::string_view reason, std::stop_token stop) const {
  return resanitizeImportedHtmlIfNeeded(*dbWriter_, services_.sanitizeImportedHtml, reason, std::move(stop));
}

ImportedHtmlResanitizationReport DezavIdazirod::resanitizeImportedHtmlContent(
    std::string_view reason) const {
  return resanitizeImportedHtml(*dbWriter_, services_.sanitizeImportedHtml,
                                ImportedHtmlResanitizationMode::apply, reason);
}

bool DezavIdazirod::importQualityRepairIsCurrent() const {
  if (services_.importQualityGateVersion.empty()) return false;
  const auto stored = dbWriter_->read([](Connection& db) {
    return db.fetchScalar<std::string>("SELECT value FROM settings WHERE key = ?", {kImportQualityRepairVersionKey});
  });
  return stored == services_.importQualityGateVersion;
}

std::optional<ImportQualityRepairReport> DezavIdazirod::repairNotDue(bool force) const {
  ImportQualityRepairReport report;
  if (!services_.assessImportQuality) {
    log().notice("import quality repair skipped: no quality gate");
    return report;
  }
  if (!force && importQualityRepairIsCurrent()) {
    report.skippedCompletedVersion = true;
    return report;
  }
  return std::nullopt;
}

ImportQualityRepairReport DezavIdazirod::repairImportQuality(bool force) const {
  if (auto notDue = repairNotDue(force)) return *notDue;
  ImportQualityRepairReport report;
  const ImportQualityGate& gate = services_.assessImportQuality;
  // One transaction: a failing gate leaves every article as it was.
  dbWriter_->write([&](Connection& db) {
    std::int64_t after = 0;
    while (auto last = repairImportQualityChunk(db, gate, after, kQualityRepairChunk, report)) after = *last;
    if (!services_.importQualityGateVersion.empty()) recordImportQualityRepair(db, services_.importQualityGateVersion);
  });
  report.completionRecorded = !services_.importQualityGateVersion.empty();
  return report;
}

ImportQualityRepairReport DezavIdazirod::repairImportQualityInBackground(std::stop_token stop, bool force) const {
  if (auto notDue = repairNotDue(force)) return *notDue;
  ImportQualityRepairReport report;
  const ImportQualityGate& gate = services_.assessImportQuality;
  // A pass stopped earlier under the same rules goes on after the last article it judged.
  const std::string& version = services_.importQualityGateVersion;
  const std::int64_t resumeAfter =
      force || version.empty() ? 0 : readJobProgress(*dbWriter_, kImportQualityRepairProgressKey, version);
  log().info("import quality repair started" +
             (resumeAfter > 0 ? " after article " + std::to_string(resumeAfter) : std::string()));
  const auto ids = dbWriter_->read([resumeAfter](Connection& db) {
    return db.fetchColumn<std::int64_t>("SELECT id FROM articles WHERE id > ? ORDER BY id", {resumeAfter});
  });
  std::vector<StoredQualityRewrite> pending;
  const auto flush = [&] {
    report.changed += static_cast<std::int64_t>(applyStoredQualityRewrites(*dbWriter_, pending).size());
    pending.clear();
  };
  std::int64_t lastJudged = resumeAfter;
  for (std::int64_t id : ids) {
    if (stop.stop_requested()) {
      flush();
      if (!version.empty())
        dbWriter_->write([&](Connection& db) { writeJobProgress(db, kImportQualityRepairProgressKey, lastJudged, version); });
      log().info("import quality repair stopped after " + std::to_string(report.scanned) + " of " +
                 std::to_string(ids.size()) + " articles");
      return report;
    }
    StoredQualityJudgement judgement = judgeStoredArticleQuality(*dbWriter_, gate, id);
    lastJudged = id;
    if (!judgement.found) continue;
    ++report.scanned;
    if (!judgement.rewrite) continue;
    pending.push_back(std::move(*judgement.rewrite));
    if (pending.size() >= kQualityRewritesPerTransaction) {
      flush();
      pauseBetweenWrites();
    }
  }
  flush();
  if (!version.empty()) {
    dbWriter_->write([&](Connection& db) { recordImportQualityRepair(db, version); });
    report.completionRecorded = true;
  }
  log().info("import quality repair rewrote " + std::to_string(report.changed) + " of " +
             std::to_string(report.scanned) + " articles");
  return report;
}

ImportQualityRepairReport DezavIdazirod::runStartupRepairs(std::stop_token stop) const {
  try {
    const auto cleaning = resanitizeImportedHtmlContentIfNeeded(kStartupReason, stop);
    // Articles whose HTML changed are judged again, wherever they are and even when this pass ends
    // first: the repair's record and progress go, and the next pass starts from the first article.
    if (cleaning && !cleaning->changedArticleIds.empty()) {
      dbWriter_->write([](Connection& db) {
        db.execute("DELETE FROM settings WHERE key IN (?, ?)",
                   {kImportQualityRepairVersionKey, kImportQualityRepairProgressKey});
      });
    }
    if (stop.stop_requested()) return {};
    return repairImportQualityInBackground(stop);
  } catch (const std::exception& error) {
    log().error(std::string("start-up repairs failed error=") + error.what());
    throw;
  }
}

}  // namespace ls
