#pragma once

// Re-cleaning of the article HTML already in the library, so that articles imported under older
// cleaning rules read like new ones. It runs the sanitiser again over each stored article's HTML
// and writes back what changed. It is a versioned one-time job: the version of the cleaning
// rules it last completed under is kept in the settings table, and the "if needed" form does
// nothing while that version is current.
//
// Articles are re-cleaned one by one, each written in a transaction of its own and only while its
// HTML is still the text that was cleaned, so the job can run in the background beside imports
// and edits without overwriting them. An article whose HTML the sanitiser turns into nothing is
// left as it was; the run then ends with RadovIruzi::internalInconsistency("sanitizer returned
// empty imported HTML") after the other articles, and the version is not recorded, so the next
// start tries again.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ls {

class DatabaseWriter;

// What the database opener does with the re-cleaning at start-up. deferred: neither the re-cleaning
// nor the quality repair runs while opening; the caller schedules both when it suits it (the app
// once its window has shown).
enum class ImportedHtmlStartupResanitization { scheduleIfNeeded, runIfNeeded, run, skip, deferred };

enum class ImportedHtmlResanitizationMode { dryRun, apply };

// The cleaned HTML of `html` for a page at `baseUrl` (nothing for pasted content): the wiring
// passes [](auto html, auto baseUrl) { return HtmlSanitizer::sanitizeWithDiagnostics(html,
// baseUrl).html; }. Thread-safe; must not throw. An empty function means the sanitiser is not
// available, and the job then changes nothing and records nothing.
using ImportedHtmlSanitizer =
    std::function<std::string(std::string_view html, std::optional<std::string_view> baseUrl)>;

inline constexpr std::string_view kImportedHtmlResanitizationVersionKey =
    "imported_html_resanitization.completed_version";
inline constexpr std::string_view kImportedHtmlResanitizationVersion =
    "s16_content_html_resanitization_v3";
// Where a stopped "if needed" run got to: "<last article cleaned> <version>"; the next one goes on
// from there.
inline constexpr std::string_view kImportedHtmlResanitizationProgressKey = "imported_html_resanitization.progress";

struct ImportedHtmlResanitizationReport {
  ImportedHtmlResanitizationMode mode = ImportedHtmlResanitizationMode::apply;
  std::string reason;
  bool sanitizerAvailable = true;
  std::int64_t totalArticles = 0;      // articles looked at
  std::int64_t candidateArticles = 0;  // articles with stored HTML
  // Articles whose cleaned HTML differs from the stored one (rewritten in apply mode).
  std::vector<std::int64_t> changedArticleIds;
  // Articles changed by someone else while being cleaned; left to the newer writer.
  std::vector<std::int64_t> staleArticleIds;
  // Articles whose HTML the sanitiser emptied; left as they were.
  std::vector<std::int64_t> emptiedArticleIds;
  bool completionRecorded = false;
  bool stopped = false;  // ended early on a stop request

  friend bool operator==(const ImportedHtmlResanitizationReport&,
                         const ImportedHtmlResanitizationReport&) = default;
};

// Re-cleans every stored article's HTML; in apply mode writes the changes and, when every article
// went through, records the current version. Once `stop` is requested it ends after the article at
// hand and records nothing. Throws the database's errors and the internalInconsistency described
// above.
ImportedHtmlResanitizationReport resanitizeImportedHtml(DatabaseWriter& writer,
                                                        const ImportedHtmlSanitizer& sanitizer,
                                                        ImportedHtmlResanitizationMode mode,
                                                        std::string_view reason, std::stop_token stop = {});

// Nothing when the stored version is already current; otherwise the apply run above, over the
// articles after those a stopped run under the same version had done.
std::optional<ImportedHtmlResanitizationReport> resanitizeImportedHtmlIfNeeded(
    DatabaseWriter& writer, const ImportedHtmlSanitizer& sanitizer, std::string_view reason,
    std::stop_token stop = {});

}  // namespace ls
