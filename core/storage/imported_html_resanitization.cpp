/*
 * Runs the sanitiser again over stored article HTML and writes back what differs. Both entry
 * points lead to one loop, which takes the list of article ids first and then reads, cleans and
 * conditionally writes each article in separate database calls. The conditional entry first
 * compares the completed version in the settings and picks the article to go on after. The
 * settings rows tie runs together: a stopped run may leave its progress there, and a finished
 * apply run replaces that with the completed version.
 */
#include "core/storage/imported_html_resanitization.h"

#include <string>

#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/importing/import_source_hosts.h"
#include "core/log/log.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/job_progress.h"
#include "core/storage/settings_store.h"
#include "core/storage/stored_values.h"
#include "core/text/text.h"

namespace ls {

namespace {

const Logger& log() {
  static const Logger instance = logger("imported-html-resanitization");
  return instance;
}

struct StoredHtml {
  std::string sourceUrl;
  std::string html;
};

std::optional<StoredHtml> readStoredHtml(DatabaseWriter& writer, std::int64_t id) {
  return writer.read([id](Connection& db) -> std::optional<StoredHtml> {
    auto row = db.fetchOne("SELECT source_url, content_html FROM articles WHERE id = ?", {id});
    if (!row) return std::nullopt;
    return StoredHtml{storage::lenientText(row->value(0)), storage::lenientText(row->value(1))};
  });
}

std::string cleanedHtml(const ImportedHtmlSanitizer& sanitizer, const StoredHtml& stored) {
  // The view points into stored.sourceUrl, which outlives the sanitiser call. A blank address is
  // passed as no base at all rather than as an empty one.
  std::optional<std::string_view> baseUrl;
  if (!text::isBlank(stored.sourceUrl)) baseUrl = stored.sourceUrl;
  // Stored X articles no longer carry the capture's markup that tells the sanitiser what they
  // are, so they are marked the way the capture marks them.
  if (isXUrl(stored.sourceUrl))
    return sanitizer("<main data-larkspan-source=\"x\">" + stored.html + "</main>", baseUrl);
  return sanitizer(stored.html, baseUrl);
}

// Writes only over the HTML that was cleaned: a newer import or edit wins.
bool writeCleanedHtml(DatabaseWriter& writer, std::int64_t id, const std::string& expected,
                      const std::string& cleaned) {
  return writer.write([&](Connection& db) {
    // The old text in the WHERE clause makes the comparison and the write one step: if the article
    // was edited or deleted since it was read, no row matches and the change count is 0.
    // html_length counts graphemes, not bytes, and has to be updated together with the HTML.
    db.execute("UPDATE articles SET content_html = ?, html_length = ? WHERE id = ? AND content_html = ?",
               {cleaned, static_cast<std::int64_t>(text::graphemeCount(cleaned)), id, expected});
    return db.changesCount() > 0;
  });
}

void recordCompletedVersion(DatabaseWriter& writer) {
  // One transaction covers both statements, so a recorded completion never stands beside leftover
  // progress of the same job.
  writer.write([](Connection& db) {
    writeSetting(db, kImportedHtmlResanitizationVersionKey, kImportedHtmlResanitizationVersion);
    db.execute("DELETE FROM settings WHERE key = ?", {kImportedHtmlResanitizationProgressKey});
  });
}

// The run over the articles after `afterId`; a stopped apply run records where it got to when
// `keepProgress` is set.
ImportedHtmlResanitizationReport run(DatabaseWriter& writer, const ImportedHtmlSanitizer& sanitizer,
                                     ImportedHtmlResanitizationMode mode, std::string_view reason,
                                     std::stop_token stop, std::int64_t afterId, bool keepProgress) {
  ImportedHtmlResanitizationReport report;
  report.mode = mode;
  report.reason = std::string(reason);
  // Returns before any database access, so a missing sanitiser leaves both the completed version
  // and earlier progress untouched.
  if (!sanitizer) {
    report.sanitizerAvailable = false;
    log().notice("resanitization skipped reason=" + report.reason + ": no sanitizer");
    return report;
  }

  // The ids are fixed here, so articles added during the run are not visited. Ascending order is
  // what lets a single id describe how far the run got.
  const auto ids = writer.read([afterId](Connection& db) {
    return db.fetchColumn<std::int64_t>("SELECT id FROM articles WHERE id > ? ORDER BY id", {afterId});
  });
  // Starting at afterId means that a stop before the first article records the same position again
  // instead of going back to 0.
  std::int64_t lastDone = afterId;
  for (std::int64_t id : ids) {
    // A stop is noticed only between articles. With ids 4, 7 and 9 and a stop seen before 9, the
    // progress holds 7, and the next run selects ids above 7.
    if (stop.stop_requested()) {
      report.stopped = true;
      if (mode == ImportedHtmlResanitizationMode::apply && keepProgress) {
        writer.write([&](Connection& db) {
          writeJobProgress(db, kImportedHtmlResanitizationProgressKey, lastDone, kImportedHtmlResanitizationVersion);
        });
      }
      break;
    }
    // Set before the read, so that an article skipped below as deleted, blank, unchanged or stale
    // also counts as done.
    lastDone = id;
    // Read one article at a time: the library's HTML together can be far larger than memory
    // should hold, and the writer stays free for the application between articles.
    auto stored = readStoredHtml(writer, id);
    if (!stored) continue;  // deleted meanwhile
    ++report.totalArticles;
    if (text::isBlank(stored->html)) continue;
    ++report.candidateArticles;

    const std::string cleaned = cleanedHtml(sanitizer, *stored);
    if (text::isBlank(cleaned)) {
      report.emptiedArticleIds.push_back(id);
      continue;
    }
    if (cleaned == stored->html) continue;
    // In a dry run the first condition is false, so nothing is written and the article still lands
    // in changedArticleIds.
    if (mode == ImportedHtmlResanitizationMode::apply &&
        !writeCleanedHtml(writer, id, stored->html, cleaned)) {
      report.staleArticleIds.push_back(id);
      continue;
    }
    report.changedArticleIds.push_back(id);
  }

  log().info("resanitization reason=" + report.reason + " mode=" +
             (mode == ImportedHtmlResanitizationMode::apply ? "apply" : "dry_run") +
             " articles=" + std::to_string(report.totalArticles) +
             " changed=" + std::to_string(report.changedArticleIds.size()) +
             " stale=" + std::to_string(report.staleArticleIds.size()) +
             " emptied=" + std::to_string(report.emptiedArticleIds.size()) + (report.stopped ? " stopped" : ""));
  // Thrown only after the log line, because the report is lost with the exception and the counts
  // survive only in the log. It also has to come before the completion is recorded.
  if (!report.emptiedArticleIds.empty())
    throw RadovIruzi::internalInconsistency("sanitizer returned empty imported HTML");
  if (mode == ImportedHtmlResanitizationMode::apply && !report.stopped) {
    recordCompletedVersion(writer);
    report.completionRecorded = true;
  }
  return report;
}

}  // namespace

ImportedHtmlResanitizationReport resanitizeImportedHtml(DatabaseWriter& writer,
                                                        const ImportedHtmlSanitizer& sanitizer,
                                                        ImportedHtmlResanitizationMode mode,
                                                        std::string_view reason, std::stop_token stop) {
  // Starts before id 1 and keeps no progress, so this form ignores and leaves alone the position
  // of a stopped conditional run.
  return run(writer, sanitizer, mode, reason, std::move(stop), 0, false);
}

std::optional<ImportedHtmlResanitizationReport> resanitizeImportedHtmlIfNeeded(
    DatabaseWriter& writer, const ImportedHtmlSanitizer& sanitizer, std::string_view reason,
    std::stop_token stop) {
  const auto completed = writer.read([](Connection& db) {
    auto row = db.fetchOne("SELECT value FROM settings WHERE key = ?",
                           {kImportedHtmlResanitizationVersionKey});
    return row ? std::optional<std::string>(storage::lenientText(row->value(0))) : std::nullopt;
  });
  // An absent settings row gives an empty optional, which compares unequal to the version, so a
  // library without a recorded completion is processed.
  if (completed == kImportedHtmlResanitizationVersion) return std::nullopt;
  return run(writer, sanitizer, ImportedHtmlResanitizationMode::apply, reason, std::move(stop),
             readJobProgress(writer, kImportedHtmlResanitizationProgressKey, kImportedHtmlResanitizationVersion), true);
}

}  // namespace ls
