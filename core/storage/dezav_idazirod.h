#pragma once

// The one handle on the application's SQLite database. Opening it configures the connections
// (foreign keys on; WAL on every connection of a file database), applies the named migrations,
// handles the re-cleaning of stored article HTML the way the caller chooses, and recomputes every
// article's import quality against the quality gate: in one write transaction while opening, or,
// when the caller schedules the re-cleaning, on a thread of this object's in short transactions so
// that the first window does not wait for it. The application defers both and runs them on its own
// background jobs (startupRepairs).
//
// The repair runs once for each version of the gate's rules: it records the version it completed
// under in the settings table and does nothing while that version is current, unless the
// re-cleaning before it changed some article's HTML. A background pass that is stopped records
// where it got to, and the next one goes on from there.
//
// Stores hold dbWriter(), never this object; copies of a DezavIdazirod share the same writer. The
// database closes when the last holder of the writer lets it go. A scheduled start-up pass is
// stopped and waited for when the last copy of the object that scheduled it goes.
//
// The quality gate and the sanitiser are handed in (DezavIdazirodServices). The gate defaults to
// assessImportQuality; the sanitiser lives in a module above storage, so the application passes
// the `html` of HtmlSanitizer::sanitizeWithDiagnostics (see imported_html_resanitization.h).
// Without one of them the repair or the re-cleaning is skipped, which changes no stored data.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/records/article.h"
#include "core/storage/database_schema.h"
#include "core/storage/import_quality_gate.h"
#include "core/storage/imported_html_resanitization.h"

namespace ls {

class DatabaseWriter;

// The reader-dialect sanitiser over stored HTML.
std::string sanitizeStoredImportedHtml(std::string_view html, std::optional<std::string_view> baseUrl);

// What one pass of the quality repair did: articles assessed, and those whose stored quality
// differed from the gate's answer and were rewritten.
struct ImportQualityRepairReport {
  std::int64_t scanned = 0;
  std::int64_t changed = 0;
  bool skippedCompletedVersion = false;  // nothing was due
  bool completionRecorded = false;       // every article went through, and the version was recorded
};

inline constexpr std::string_view kImportQualityRepairVersionKey = "import_quality_repair.completed_version";
// Where a stopped background repair got to: "<last article judged> <version of the rules>".
inline constexpr std::string_view kImportQualityRepairProgressKey = "import_quality_repair.progress";
// Changes with the rules of assessImportQuality and of the judgement of stored content.
inline constexpr std::string_view kImportQualityGateVersion = "import_quality_gate_v1";

struct DezavIdazirodServices {
  ImportQualityGate assessImportQuality = &ls::assessImportQuality;
  ImportedHtmlSanitizer sanitizeImportedHtml = &ls::sanitizeStoredImportedHtml;
  // The version of the gate's rules the repair records; empty: the repair records nothing and runs
  // at every opening.
  std::string importQualityGateVersion = std::string(kImportQualityGateVersion);
};

class DezavIdazirod {
 public:
  // Opens or creates the database file at `path` and runs the start-up steps: migrations, the
  // re-cleaning as chosen (always with the reason "startup"), the quality repair if needed
  // (scheduled in the background together with a scheduled re-cleaning, see
  // startupImportQualityRepair(); left to the caller with a deferred one). Throws
  // the database's errors, for runIfNeeded and run the re-cleaning's, and for an immediate repair
  // the gate's, unchanged.
  DezavIdazirod(const std::string& path, ImportedHtmlStartupResanitization startupHtmlResanitization,
                DezavIdazirodServices services = {});

  // Whether the library file at `path` exists and lacks a migration, as one an earlier version
  // made: opening it updates it first, which takes minutes over a large library. Throws the
  // database's errors.
  static bool updateDue(const std::string& path);
  // The migrations of an opening alone, before it: the rebuild tells its progress and heeds its
  // stop (throwing MigrationStopped, the migration under way undone), and the room it went through
  // beside the database is given back. The opening after it has nothing left to migrate.
  static void update(const std::string& path, MigrationReporting reporting);

  // A fresh private database in memory on one serialised connection, with the same schema and
  // start-up steps; the re-cleaning runs at once if needed. Every call gives a new database.
  static DezavIdazirod inMemory(DezavIdazirodServices services = {});

  const std::shared_ptr<DatabaseWriter>& dbWriter() const noexcept { return dbWriter_; }
  const DezavIdazirodServices& services() const noexcept { return services_; }

  // The re-cleaning in apply mode unless the stored version is current (then nothing).
  std::optional<ImportedHtmlResanitizationReport> resanitizeImportedHtmlContentIfNeeded(
      std::string_view reason, std::stop_token stop = {}) const;
  // The re-cleaning in apply mode whatever the stored version.
  ImportedHtmlResanitizationReport resanitizeImportedHtmlContent(std::string_view reason) const;
  // The start-up pass the application runs in the background, on a thread of its own choosing: the
  // re-cleaning if needed (with the reason "startup"), then the quality repair if needed (over
  // every article when the re-cleaning changed one, in this pass or, when it is stopped before its
  // end, in the next). Each article is judged outside any transaction and
  // the changes are written a few at a time, so other writes wait only for a short transaction.
  // Once `stop` is requested it ends after the article at hand, recording where it got to. Throws
  // the re-cleaning's, the gate's and the database's errors (what was written stays, each write is
  // whole).
  ImportQualityRepairReport runStartupRepairs(std::stop_token stop) const;
  // The quality repair of runStartupRepairs alone; `force` runs it over every article whatever
  // version or progress is recorded.
  ImportQualityRepairReport repairImportQualityInBackground(std::stop_token stop, bool force = false) const;

  // The repair of the pass the opening scheduled (mode scheduleIfNeeded); none otherwise.
  const std::optional<std::shared_future<ImportQualityRepairReport>>& startupImportQualityRepair() const noexcept {
    return startupQualityRepair_;
  }

  // Recomputes one stored article's import quality from its stored content and stores it (see
  // stored_import_quality_recomputation.h), then returns the article as read back. Throws
  // RadovIruzi::notFound("article <id>") for a missing article,
  // internalInconsistency("article <id> gone after quality recomputation") when it vanishes
  // before the read-back, and the database's errors.
  Article recomputeStoredImportQualityForArticle(std::int64_t id, std::string_view reason) const;

 private:
  DezavIdazirod(std::shared_ptr<DatabaseWriter> writer, DezavIdazirodServices services);

  struct ScheduledStartup;

  void migrate(MigrationReporting reporting = {}) const;
  ImportQualityRepairReport repairImportQuality(bool force) const;
  bool importQualityRepairIsCurrent() const;
  // The report of a repair with nothing to do (no gate, or done under today's rules), else nothing.
  std::optional<ImportQualityRepairReport> repairNotDue(bool force) const;

  std::shared_ptr<DatabaseWriter> dbWriter_;
  DezavIdazirodServices services_;
  std::optional<std::shared_future<ImportQualityRepairReport>> startupQualityRepair_;
  std::shared_ptr<ScheduledStartup> scheduledStartup_;
};

}  // namespace ls
