/*
 * Imports one link into the library, or previews it without storing anything itself. Both entry
 * points trim the link and look up its normalised form in the library first, and build a draft
 * through the environment only when the stored article does not settle the matter. An import then
 * creates a new article or offers the draft as an update to the existing one, and records a
 * diagnostic attempt for the outcome. The two converters at the end bring stored articles and
 * WeChat drafts into the same preview shape.
 */
#include "import/runs/single_link_import.h"

#include <algorithm>

#include "core/html/document.h"
#include "core/importing/article_readable_length.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/text/text.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/chrome_import_batch_state.h"

namespace ls {
namespace {

// Counts graphemes rather than bytes, so an accented letter stored as two UTF-8 bytes counts as
// one.
std::int64_t characters(const std::string& text) { return static_cast<std::int64_t>(text::graphemeCount(text)); }

// Returns 0 both when nothing matches and when the HTML cannot be parsed or queried, so a zero
// does not prove that the elements are absent. Each call parses the whole text again.
std::int64_t countMatching(const std::string& html, std::string_view css) {
  try {
    const auto document = html::Document::parse(html);
    return document ? static_cast<std::int64_t>(document->select(css).size()) : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Throws when drafting or storing fails, after recording the failure; a refused update is returned
// as a normal result instead. The override flag is only passed on to the diagnostics and changes
// no decision here.
SingleImportResult importUrlResult(const std::string& link, bool manualFunctionalSurfaceOverride,
                                   const SingleLinkImportEnvironment& environment) {
  const auto start = environment.monotonic();
  const auto elapsed = [&] {
    const double ms = std::chrono::duration<double, std::milli>(environment.monotonic() - start).count();
    // A zero or negative difference is reported as 0.
    return ms > 0 ? ms : 0;
  };
  const auto record = [&](const ImportDiagnosticInput& input) {
    if (!environment.recordAttempt) return;
    try {
      environment.recordAttempt(makeImportDiagnosticEvent(input));
    } catch (...) {
      // Bookkeeping never fails an import.
    }
  };
  const std::string url = text::trimWhitespace(link);
  // The normalised form serves only as the lookup key; the draft is fetched from the trimmed
  // address.
  std::optional<Article> found = environment.findArticle(normalizeImportUrlForDedup(url));
  // An article that may not be refreshed ends the import before any page is fetched, and no
  // attempt is recorded.
  if (found && !allowsRefresh(*found)) return {*found, true, false};

  const ImportRoute route = resolveImportRoute(url);
  // Relies on the trimmed address and its own route, because the draft may not exist yet when the
  // error is raised.
  const auto recordError = [&](const std::exception_ptr& error) {
    record(ImportDiagnosticInput(url, route, CapturePath::unknown, ImportAttemptResult::failed,
                                 ImportEntryPoint::articleLink, ImportSanitizationMode::notApplicable,
                                 ImportImageCounts(0, 0, 0), 0, elapsed(), {}, false, 0, importFailureReason(error),
                                 manualFunctionalSurfaceOverride, environment.now()));
  };

  // Declared outside the try because the diagnostics after it still read the draft.
  ImportDraft draft;
  Article stored;
  bool retainedOriginal = false;
  try {
    draft = environment.makeDraft(url);
    const ArticleImportPreview& preview = draft.article;
    if (!found) {
      StoredArticle created = environment.createArticle(preview);
      // Another import stored the link after the look-up above: that article is the result.
      if (!created.created) return {std::move(created.article), true, false};
      stored = std::move(created.article);
    } else {
      const ArticleStore::ImportUpdate update{preview.title,         preview.sourceUrl,      preview.content,
                                              preview.contentHtml,   preview.characterCount, preview.wordCount,
                                              preview.qualityStatus, preview.importWarnings};
      auto outcome = environment.updateImport(found->id, update);
      // A refused update is recorded as failed with the figures of the new draft, yet the call
      // returns the article from the outcome. A queue entry imported through this function is
      // therefore marked imported, not failed.
      if (outcome.rejection) {
        record(ImportDiagnosticInput(preview.sourceUrl, draft.route, draft.capturePath, ImportAttemptResult::failed,
                                     ImportEntryPoint::articleLink, preview.sanitizationMode, preview.imageCounts,
                                     std::max<std::int64_t>(0, preview.contentByteCount), elapsed(),
                                     preview.importWarnings, draft.usedFallback, characters(preview.content),
                                     outcome.rejection->diagnosticReason(), manualFunctionalSurfaceOverride,
                                     environment.now()));
        return {std::move(outcome.article), true, true};
      }
      // Without a rejection the update may still leave the stored article as it was; this flag
      // tells the caller so.
      retainedOriginal = !outcome.replacementAccepted;
      stored = std::move(outcome.article);
    }
  } catch (...) {
    // Rethrown after recording, so that the caller can react; the queue driver, for example, marks
    // its entry as failed.
    recordError(std::current_exception());
    throw;
  }

  const ArticleImportPreview& preview = draft.article;
  // Quality, warnings and length come from the stored article, not the draft, so they describe
  // what the library now holds. If a draft needing review was not accepted over a stored article
  // with quality ok, the attempt is recorded as ok. Route, image counts and byte count still
  // describe the draft.
  record(ImportDiagnosticInput(
      stored.sourceUrl, draft.route, draft.capturePath,
      stored.qualityStatus == ImportQualityStatus::needsReview ? ImportAttemptResult::needsReview
                                                               : ImportAttemptResult::ok,
      ImportEntryPoint::articleLink, preview.sanitizationMode, preview.imageCounts,
      std::max<std::int64_t>(0, preview.contentByteCount), elapsed(), stored.importWarnings, draft.usedFallback,
      stored.contentLength, "", manualFunctionalSurfaceOverride, environment.now()));
  if (environment.persistsArtifacts && environment.recordAttempt) {
    for (const auto& failure : preview.imageLocalization.failures) {
      // Each failure has its own try, so one that cannot be recorded does not keep the rest from
      // being recorded.
      try {
        environment.recordAttempt(makeArticleImageLocalizationDiagnosticEvent(
            failure, draft.route.sourceKind, draft.capturePath, ImportEntryPoint::articleLink, environment.now()));
      } catch (...) {
      }
    }
  }
  // The second value is also true for an article that was just refreshed, since it only says that
  // the link was found beforehand.
  return {std::move(stored), found.has_value(), retainedOriginal};
}

SingleUrlImportPreview previewImportUrl(const std::string& link, const SingleLinkImportEnvironment& environment) {
  const std::string url = text::trimWhitespace(link);
  const std::optional<Article> found = environment.findArticle(normalizeImportUrlForDedup(url));
  // Unlike an import, a preview does not ask whether the found article may be refreshed: a stored
  // article is always shown from the library, even where an import would fetch the page again.
  if (!found) {
    ImportDraft draft = environment.makeDraft(url);
    return {draft.route, draft.usedFallback, draft.openTab, std::move(draft.article), false};
  }
  // The route follows the stored address, which can differ from the typed one; the typed one is
  // used only when none is stored.
  const std::string source = found->sourceUrl.empty() ? url : found->sourceUrl;
  return {resolveImportRoute(source), false, OpenTabMatch::unmatched(), articleImportPreview(*found), true};
}

// Rebuilds a preview from stored fields. Image and link counts are taken anew from the HTML, while
// the byte count is the size of the plain text. Duration, author and publication date are not
// filled from the article.
ArticleImportPreview articleImportPreview(const Article& article) {
  const std::int64_t images = countMatching(article.contentHtml, "img");
  ArticleImageLocalizationReport report;
  report.html = article.contentHtml;
  return ArticleImportPreview(article.title, article.sourceUrl, article.content, article.contentHtml,
                              article.characterCount, article.wordCount, article.qualityStatus, article.importWarnings,
                              images, countMatching(article.contentHtml, "a[href]"),
                              ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, images), report,
                              static_cast<std::int64_t>(article.content.size()), 0, "", std::nullopt);
}

ArticleImportPreview articleImportPreview(const WeChatArticleImportDraft& draft) {
  // Character and word counts are measured from the draft's HTML, not its plain text.
  const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(draft.contentHtml);
  return ArticleImportPreview(draft.title, draft.sourceUrl, draft.content, draft.contentHtml, length.characterCount,
                              length.wordCount, draft.qualityStatus, draft.importWarnings,
                              draft.imageCounts.retained(), countMatching(draft.contentHtml, "a[href]"),
                              draft.sanitizationMode, draft.imageCounts, draft.imageLocalization,
                              draft.contentByteCount, draft.durationMilliseconds, "", std::nullopt);
}

}  // namespace ls
