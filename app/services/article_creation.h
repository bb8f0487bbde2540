#pragma once

// What every import road shares when it stores an article: the title rules, the text of
// sanitised HTML, the create input with its counts, relevance and score columns, and the import
// log entry. Plain C++.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_quality_assessment.h"
#include "core/importing/import_route.h"
#include "core/records/article.h"
#include "core/storage/article_store.h"
#include "core/time/clock.h"

namespace ls {

namespace html {
class Document;
}

class ImportAttemptStore;
struct ServiceGraph;
struct WrappedHtml;

// Drops control and format characters, zero-width and bidirectional controls, soft hyphens,
// byte-order marks and U+2060…U+206F, then trims.
std::string cleanImportTitle(std::string_view title);
// The cleaned text of the first h1, else of the first title element, else the cleaned fallback.
std::string deriveTitle(std::string_view html, std::string_view fallback);
std::string deriveTitle(const html::Document& page, std::string_view fallback);
// The whole document's whitespace-normalised text with no-break spaces as spaces.
std::string articleTextOfSanitizedHtml(const std::string& sanitizedHtml);
// The same from the sanitised HTML as parseWrappedHtml read it.
std::string articleTextOfSanitizedHtml(const WrappedHtml& parsed, const std::string& sanitizedHtml);

// The fields a new article takes besides its content.
struct NewArticleFields {
  std::string title;
  std::string sourceUrl;
  std::string content;
  std::string contentHtml;
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  std::vector<ImportWarning> importWarnings;
  std::optional<Timestamp> publishedAt;
  std::string author;
};
// Counts, relevance, duplicate key and score columns computed from the fields.
ArticleStore::CreateInput makeScoredCreateInput(const NewArticleFields& fields,
                                                const std::set<std::string>& vaultTopics);

// Writes one import-attempt row at the clock's now; negative counts and durations become 0;
// a failed write is ignored.
void recordImportDiagnostic(const ImportAttemptStore& store, ImportDiagnosticInput input, const Clock& clock);

}  // namespace ls
