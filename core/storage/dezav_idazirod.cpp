#include "core/storage/dezav_idazirod.h"

#include "core/cleaning/html_sanitizer.h"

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

struct QualityRewrite {
  std::int64_t id;
  std::string_view status;
  std::string warnings;
};

// Small enough that a background chunk holds the write lock for a few milliseconds.
constexpr std::int64_t kQualityRepairChunk = 256;

// Assesses the articles after `afterId` in id order, at most `limit` of them, and rewrites those
// whose stored quality differs. Returns the last id seen, or none when no article was left.
std::optional<std::int64_t> repairImportQualityChunk(Connection& db, const ImportQualityGate& gate,
                                                     std::int64_t afterId, std::int64_t limit,
                                                     ImportQualityRepairReport& report) {
  std::vector<QualityRewrite> rewrites;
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
      QualityRewrite rewrite{id, toRaw(qualityStatusForWarnings(warnings)), encodeImportWarnings(warnings)};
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

}  // namespace

std::string sanitizeStoredImportedHtml(std::string_view html, std::optional<std::string_view> baseUrl) {
  return HtmlSanitizer::sanitizeWithDiagnostics(html, baseUrl).html;
}

DezavIdazirod::DezavIdazirod(std::shared_ptr<DatabaseWriter> writer, DezavIdazirodServices services)
    : dbWriter_(std::move(writer)), services_(std::move(services)) {}

DezavIdazirod::DezavIdazirod(const std::string& path,
                             ImportedHtmlStartupResanitization startupHtmlResanitization,
                             DezavIdazirodServices services)
    : DezavIdazirod(std::make_shared<DatabasePool>(path, fileConfiguration()), std::move(services)) {
  migrate();
  switch (startupHtmlResanitization) {
    case ImportedHtmlStartupResanitization::scheduleIfNeeded:
      // Detached: its report and error are dropped.
      scheduleImportedHtmlResanitizationIfNeeded(std::string(kStartupReason));
      // The repair reads every article's text through the gate; at start-up it would hold the
      // first window back by about 50 ms per thousand articles.
      startupQualityRepair_ = scheduleImportQualityRepair();
      return;
    case ImportedHtmlStartupResanitization::runIfNeeded:
      resanitizeImportedHtmlContentIfNeeded(kStartupReason);
      break;
    case ImportedHtmlStartupResanitization::run:
      resanitizeImportedHtmlContent(kStartupReason);
      break;
    case ImportedHtmlStartupResanitization::skip:
      break;
    case ImportedHtmlStartupResanitization::deferred:
      return;
  }
  repairImportQuality();
}

DezavIdazirod DezavIdazirod::inMemory(DezavIdazirodServices services) {
  DezavIdazirod database(std::make_shared<DatabaseQueue>(":memory:", baseConfiguration()),
                         std::move(services));
  database.migrate();
  database.resanitizeImportedHtmlContentIfNeeded(kStartupReason);
  database.repairImportQuality();
  return database;
}

void DezavIdazirod::migrate() const {
  const DatabaseMigrator migrator = makeDatabaseMigrator();
  const bool current = migrator.hasCompletedMigrations(*dbWriter_);
  migrator.migrate(*dbWriter_);
  // A rebuild of the articles table goes through the write-ahead log whole (as large as the
  // library); its room is given back at once rather than kept beside the database.
  if (!current)
    dbWriter_->writeWithoutTransaction([](Connection& db) { db.fetchAll("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

std::optional<ImportedHtmlResanitizationReport>
DezavIdazirod::resanitizeImportedHtmlContentIfNeeded(std::string_view reason) const {
  return resanitizeImportedHtmlIfNeeded(*dbWriter_, services_.sanitizeImportedHtml, reason);
}

ImportedHtmlResanitizationReport DezavIdazirod::resanitizeImportedHtmlContent(
    std::string_view reason) const {
  return resanitizeImportedHtml(*dbWriter_, services_.sanitizeImportedHtml,
                                ImportedHtmlResanitizationMode::apply, reason);
}

std::shared_future<std::optional<ImportedHtmlResanitizationReport>>
DezavIdazirod::scheduleImportedHtmlResanitizationIfNeeded(std::string reason) const {
  // The task owns what it needs (the writer keeps the database open), so it may outlive this
  // object and its caller.
  std::packaged_task<std::optional<ImportedHtmlResanitizationReport>()> task(
      [writer = dbWriter_, sanitizer = services_.sanitizeImportedHtml, reason = std::move(reason)] {
        lowerThreadPriority();
        try {
          return resanitizeImportedHtmlIfNeeded(*writer, sanitizer, reason);
        } catch (const std::exception& error) {
          log().error("scheduled resanitization failed reason=" + reason + " error=" + error.what());
          throw;
        }
      });
  std::shared_future<std::optional<ImportedHtmlResanitizationReport>> result =
      task.get_future().share();
  std::thread(std::move(task)).detach();
  return result;
}

ImportQualityRepairReport DezavIdazirod::repairImportQuality() const {
  ImportQualityRepairReport report;
  const ImportQualityGate& gate = services_.assessImportQuality;
  if (!gate) {
    log().notice("import quality repair skipped: no quality gate");
    return report;
  }
  // One transaction: a failing gate leaves every article as it was.
  dbWriter_->write([&](Connection& db) {
    std::int64_t after = 0;
    while (auto last = repairImportQualityChunk(db, gate, after, kQualityRepairChunk, report)) after = *last;
  });
  return report;
}

std::shared_future<ImportQualityRepairReport> DezavIdazirod::scheduleImportQualityRepair() const {
  std::packaged_task<ImportQualityRepairReport()> task([writer = dbWriter_, gate = services_.assessImportQuality] {
    ImportQualityRepairReport report;
    if (!gate) {
      log().notice("import quality repair skipped: no quality gate");
      return report;
    }
    lowerThreadPriority();
    try {
      std::int64_t after = 0;
      while (auto last = writer->write([&](Connection& db) {
               return repairImportQualityChunk(db, gate, after, kQualityRepairChunk, report);
             })) {
        after = *last;
        pauseBetweenWrites();
      }
    } catch (const std::exception& error) {
      log().error(std::string("scheduled import quality repair failed error=") + error.what());
      throw;
    }
    if (report.changed > 0)
      log().notice("import quality repair rewrote " + std::to_string(report.changed) + " of " +
                   std::to_string(report.scanned) + " articles");
    return report;
  });
  std::shared_future<ImportQualityRepairReport> result = task.get_future().share();
  std::thread(std::move(task)).detach();
  return result;
}

}  // namespace ls
