#pragma once

// The one handle on the application's SQLite database. Opening it configures the connections
// (foreign keys on; WAL on every connection of a file database), applies the named migrations,
// handles the re-cleaning of stored article HTML the way the caller chooses, and recomputes every
// article's import quality against the quality gate: in one write transaction while opening, or,
// when the caller schedules the re-cleaning (the application's start-up), on a background thread
// in short transactions so that the first window does not wait for it.
//
// Stores hold dbWriter(), never this object; copies of a DezavIdazirod share the same writer. The
// database closes when the last holder of the writer lets it go (a scheduled re-cleaning holds
// it until it ends).
//
// The quality gate and the sanitiser are handed in (DezavIdazirodServices). The gate defaults to
// assessImportQuality; the sanitiser lives in a module above storage, so the application passes
// the `html` of HtmlSanitizer::sanitizeWithDiagnostics (see imported_html_resanitization.h).
// Without one of them the repair or the re-cleaning is skipped, which changes no stored data.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/article.h"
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
};

struct DezavIdazirodServices {
  ImportQualityGate assessImportQuality = &ls::assessImportQuality;
  ImportedHtmlSanitizer sanitizeImportedHtml = &ls::sanitizeStoredImportedHtml;
};

class DezavIdazirod {
 public:
  // Opens or creates the database file at `path` and runs the start-up steps: migrations, the
  // re-cleaning as chosen (always with the reason "startup"), the quality repair (scheduled in the
  // background together with a scheduled re-cleaning, see startupImportQualityRepair(); left to
  // the caller with a deferred one). Throws
  // the database's errors, for runIfNeeded and run the re-cleaning's, and for an immediate repair
  // the gate's, unchanged.
  DezavIdazirod(const std::string& path, ImportedHtmlStartupResanitization startupHtmlResanitization,
                DezavIdazirodServices services = {});

  // A fresh private database in memory on one serialised connection, with the same schema and
  // start-up steps; the re-cleaning runs at once if needed. Every call gives a new database.
  static DezavIdazirod inMemory(DezavIdazirodServices services = {});

  const std::shared_ptr<DatabaseWriter>& dbWriter() const noexcept { return dbWriter_; }
  const DezavIdazirodServices& services() const noexcept { return services_; }

  // The re-cleaning in apply mode unless the stored version is current (then nothing).
  std::optional<ImportedHtmlResanitizationReport> resanitizeImportedHtmlContentIfNeeded(
      std::string_view reason) const;
  // The re-cleaning in apply mode whatever the stored version.
  ImportedHtmlResanitizationReport resanitizeImportedHtmlContent(std::string_view reason) const;
  // Runs resanitizeImportedHtmlContentIfNeeded on a detached background thread and returns at
  // once; the future gives its report or rethrows its error.
  std::shared_future<std::optional<ImportedHtmlResanitizationReport>>
  scheduleImportedHtmlResanitizationIfNeeded(std::string reason) const;

  // Runs the quality repair on a detached background thread in transactions of a few hundred
  // articles and returns at once; the future gives its report or rethrows the gate's or the
  // database's error (the chunks already written stay, each one is whole).
  std::shared_future<ImportQualityRepairReport> scheduleImportQualityRepair() const;
  // The repair the opening scheduled; none when it ran while opening.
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

  void migrate() const;
  ImportQualityRepairReport repairImportQuality() const;

  std::shared_ptr<DatabaseWriter> dbWriter_;
  DezavIdazirodServices services_;
  std::optional<std::shared_future<ImportQualityRepairReport>> startupQualityRepair_;
};

}  // namespace ls
