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
      break;
    case ImportedHtmlStartupResanitization::runIfNeeded:
      resanitizeImportedHtmlContentIfNeeded(kStartupReason);
      break;
    case ImportedHtmlStartupResanitization::run:
      resanitizeImportedHtmlContent(kStartupReason);
      break;
    case ImportedHtmlStartupResanitization::skip:
      break;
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

void DezavIdazirod::migrate() const { makeDatabaseMigrator().migrate(*dbWriter_); }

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

void DezavIdazirod::repairImportQuality() const {
  const ImportQualityGate& gate = services_.assessImportQuality;
  if (!gate) {
    log().notice("import quality repair skipped: no quality gate");
    return;
  }
  dbWriter_->write([&gate](Connection& db) {
    std::vector<QualityRewrite> rewrites;
    {
      auto rows = db.cachedStatement(
          "SELECT id, source_url AS sourceUrl, content, content_html AS contentHtml,\n"
          "       import_warnings AS importWarnings\n"
          "FROM articles");
      // The gate's answers are gathered first and written after the scan, so that the scan never
      // walks rows it has just changed; only ids and short texts are kept meanwhile.
      while (rows->step()) {
        const auto warnings = assessStoredImportQuality(
            gate, storage::lenientText(rows->value(2)), storage::lenientText(rows->value(3)),
            storage::lenientText(rows->value(1)),
            decodeImportWarnings(storage::lenientText(rows->value(4))));
        rewrites.push_back({rows->get<std::int64_t>(0), toRaw(qualityStatusForWarnings(warnings)),
                            encodeImportWarnings(warnings)});
      }
    }
    for (const auto& rewrite : rewrites)
      db.execute("UPDATE articles\nSET quality_status = ?, import_warnings = ?\nWHERE id = ?",
                 {rewrite.status, rewrite.warnings, rewrite.id});
  });
}

}  // namespace ls
