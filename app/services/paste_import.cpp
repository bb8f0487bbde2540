/*
 * Carries a paste from raw clipboard text to a stored article. preparePaste() converts, sanitises
 * and assesses it without touching the store; importPastedContent() then creates an article from
 * the result, while repairArticle() writes it over an existing one. Both read the clock first,
 * pick a title through a chain of fallbacks, and log the outcome through recordPasteDiagnostic().
 * Only the import goes on to schedule AI rescoring and translation. Failures in preparing for
 * complexity or in writing are logged and rethrown.
 */
#include "app/services/paste_import.h"

#include <exception>

#include "app/services/paste_markup_converter.h"
#include "app/services/ai_rescoring.h"
#include "app/services/article_creation.h"
#include "app/services/service_graph.h"
#include "app/services/translation_scheduling.h"
#include "core/cleaning/html_sanitizer.h"
#include "core/importing/assess_import_quality.h"
#include "core/importing/import_source_definition.h"
#include "core/importing/page_shape.h"
#include "core/storage/article_store.h"
#include "core/text/text.h"
#include "import/runs/batch_import_rules.h"

namespace ls {

PreparedPaste preparePaste(std::string_view pasted, const std::string& sourceUrl) {
  PreparedPaste paste;
  const std::string converted = PasteMarkupConverter::htmlForImport(pasted);
  // Called for its refusal alone; it has to stand before the title and sanitising steps, which
  // work through the whole markup.
  judgePageShape(converted);
  // Read before sanitising, which drops a title element.
  paste.provisionalTitle = deriveTitle(converted, "");
  // An empty source URL is passed as absent, not as an empty address.
  HtmlSanitizationResult sanitized = HtmlSanitizer::sanitizeWithDiagnostics(
      converted, sourceUrl.empty() ? std::nullopt : std::optional<std::string_view>(sourceUrl));
  paste.sanitizedHtml = std::move(sanitized.html);
  paste.sanitizationMode = sanitized.mode;
  paste.imageCounts = sanitized.imageCounts;
  // Taken from the sanitised HTML rather than the paste, so that the text, the HTML and the
  // quality check below describe the same content.
  paste.articleText = articleTextOfSanitizedHtml(paste.sanitizedHtml);
  QualityAssessmentInput quality;
  quality.text = paste.articleText;
  quality.html = paste.sanitizedHtml;
  quality.sourceUrl = sourceUrl;
  paste.quality = assessImportQuality(quality);
  paste.route = resolveImportRoute(sourceUrl);
  return paste;
}

void recordPasteDiagnostic(const ServiceGraph& graph, const PreparedPaste& paste, const std::string& sourceUrl,
                           Timestamp started, ImportAttemptResult result, std::vector<ImportWarning> warnings,
                           std::int64_t contentLength, std::string failureReason) {
  // Milliseconds since the caller's start, which is read before the paste is prepared, so
  // conversion and sanitising are counted too.
  const double elapsed = std::chrono::duration<double, std::milli>(graph.clock->now() - started).count();
  // The text size is a count of bytes, so a Chinese character in UTF-8 adds three; contentLength
  // is the caller's own figure, 0 for a failed try.
  ImportDiagnosticInput input(sourceUrl, paste.route, CapturePath::clipboard, result, ImportEntryPoint::clipboard,
                              paste.sanitizationMode, paste.imageCounts,
                              static_cast<std::int64_t>(paste.articleText.size()), elapsed, std::move(warnings), false,
                              contentLength, std::move(failureReason), false, Timestamp{});
  recordImportDiagnostic(*graph.importAttempts, std::move(input), *graph.clock);
}

namespace {

// Content too complex to parse is refused before anything parses it, and the try logged.
PreparedPaste preparePasteLoggingRefusal(const ServiceGraph& graph, std::string_view pasted,
                                         const std::string& sourceUrl, Timestamp started) {
  try {
    return preparePaste(pasted, sourceUrl);
  } catch (const PageTooComplexError& error) {
    // Only the route can be known at this point; the other fields keep their defaults, so the log
    // entry shows an empty text and the mode notApplicable.
    PreparedPaste refused;
    refused.route = resolveImportRoute(sourceUrl);
    recordPasteDiagnostic(graph, refused, sourceUrl, started, ImportAttemptResult::failed, {}, 0, error.what());
    throw;
  }
}

}  // namespace

Article importPastedContent(const ServiceGraph& graph, const std::set<std::string>& vaultTopics,
                            std::string_view title, std::string_view pasted, std::string_view rawSourceUrl) {
  const Timestamp started = graph.clock->now();
  const std::string sourceUrl = text::trimWhitespace(rawSourceUrl);
  // Stands outside the try block below: inside it, a refusal already logged here would be logged a
  // second time as a store failure.
  const PreparedPaste paste = preparePasteLoggingRefusal(graph, pasted, sourceUrl, started);

  std::string resolvedTitle = cleanImportTitle(title);
  if (resolvedTitle.empty()) {
    const std::string fallback = !paste.provisionalTitle.empty() ? paste.provisionalTitle
                                 : !sourceUrl.empty()            ? sourceUrl
                                                                 : std::string("粘贴文章");
    resolvedTitle = deriveTitle(paste.sanitizedHtml, fallback);
  }

  NewArticleFields fields;
  fields.title = resolvedTitle;
  fields.sourceUrl = sourceUrl;
  fields.content = paste.articleText;
  fields.contentHtml = paste.sanitizedHtml;
  fields.qualityStatus = paste.quality.qualityStatus;
  fields.importWarnings = paste.quality.importWarnings;
  Article article;
  try {
    article = graph.articles->create(makeScoredCreateInput(fields, vaultTopics));
  } catch (const std::exception& error) {
    recordPasteDiagnostic(graph, paste, sourceUrl, started, ImportAttemptResult::failed, {}, 0,
                          importFailureReason(error));
    throw;
  }
  // Both schedules need the id that the store returned, so they come after create(); a failed
  // create leaves by the rethrow and schedules nothing.
  scheduleAIRelevanceRescore(graph, article.id, article.title, article.content, article.sourceUrl);
  scheduleTranslationIfNeeded(graph, article.id, article.title, article.content);
  // Status, warnings and length are read from the article the store returned, not from the
  // prepared paste.
  recordPasteDiagnostic(graph, paste, sourceUrl, started,
                        article.qualityStatus == ImportQualityStatus::needsReview ? ImportAttemptResult::needsReview
                                                                                  : ImportAttemptResult::ok,
                        article.importWarnings, article.contentLength, "");
  return article;
}

Article repairArticle(const ServiceGraph& graph, std::int64_t id, std::string_view title, std::string_view pasted) {
  const Timestamp started = graph.clock->now();
  // An id without an article is no error yet: the work goes on with an empty source URL, and the
  // title fallback below allows for it.
  const std::optional<Article> stored = graph.articles->get(id);
  const std::string sourceUrl = stored ? stored->sourceUrl : std::string();
  const PreparedPaste paste = preparePasteLoggingRefusal(graph, pasted, sourceUrl, started);

  std::string resolvedTitle = cleanImportTitle(title);
  if (resolvedTitle.empty()) {
    // Here the article's present title takes the place that the source URL has in an import, and
    // the fixed text remains for an id that was not found.
    const std::string fallback = !paste.provisionalTitle.empty() ? paste.provisionalTitle
                                 : stored                        ? stored->title
                                                                 : std::string("粘贴补全");
    resolvedTitle = deriveTitle(paste.sanitizedHtml, fallback);
  }
  Article updated;
  try {
    // The source URL is not among the values written; it only guided the sanitising, the quality
    // check and the log.
    updated = graph.articles->setManualContent(id, resolvedTitle, paste.articleText, paste.sanitizedHtml,
                                               paste.quality.qualityStatus, paste.quality.importWarnings);
  } catch (const std::exception& error) {
    recordPasteDiagnostic(graph, paste, sourceUrl, started, ImportAttemptResult::failed, {}, 0,
                          importFailureReason(error));
    throw;
  }
  recordPasteDiagnostic(graph, paste, sourceUrl, started,
                        updated.qualityStatus == ImportQualityStatus::needsReview ? ImportAttemptResult::needsReview
                                                                                  : ImportAttemptResult::ok,
                        updated.importWarnings, updated.contentLength, "");
  return updated;
}

}  // namespace ls
