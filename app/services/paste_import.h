#pragma once

// Pasted HTML, Markdown or plain text as a stored article, and the reader's paste repair of a
// stored one: converted, sanitised, titled and checked by the quality gate the same way, each
// try logged. Plain C++; blocking.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_quality_assessment.h"
#include "core/importing/import_route.h"
#include "core/records/article.h"

namespace ls {

struct ServiceGraph;

// Pasted content made ready for storing: converted to HTML, sanitised against the source URL,
// its text, and the title its HTML suggests before sanitising. Throws PageTooComplexError for
// content too complex to parse.
struct PreparedPaste {
  std::string provisionalTitle;
  std::string sanitizedHtml;
  ImportSanitizationMode sanitizationMode = ImportSanitizationMode::notApplicable;
  ImportImageCounts imageCounts;
  std::string articleText;
  ImportQualityAssessment quality;
  ImportRoute route;
};
PreparedPaste preparePaste(std::string_view pasted, const std::string& sourceUrl);
// Logs one clipboard import try of prepared content.
void recordPasteDiagnostic(const ServiceGraph& graph, const PreparedPaste& paste, const std::string& sourceUrl,
                           Timestamp started, ImportAttemptResult result, std::vector<ImportWarning> warnings,
                           std::int64_t contentLength, std::string failureReason);

// Pasted HTML, Markdown or plain text as a stored article, with its import logged. Throws the
// article store's error, or PageTooComplexError, after logging the failed try.
Article importPastedContent(const ServiceGraph& graph, const std::set<std::string>& vaultTopics,
                            std::string_view title, std::string_view pasted, std::string_view sourceUrl);

// Replaces the article's title, text and HTML with pasted content through the paste import's
// rules; logs the try. Throws the read error unlogged, the write error and PageTooComplexError
// logged.
Article repairArticle(const ServiceGraph& graph, std::int64_t id, std::string_view title, std::string_view pasted);

}  // namespace ls
