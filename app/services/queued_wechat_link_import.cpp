/*
 * Takes one queued link to a stored article in stages, any of which may finish the job. A lookup
 * by the deduplication key may show that the stored copy suffices; then a browser tab is tried if
 * there is a capturer, and failing that the WeChat pipeline. Both ways end in
 * persistWeChatLinkPreview, which creates or refreshes the article. Errors in writing attempt rows
 * are swallowed, whereas the queue entry is marked imported or failed before each return and so
 * carries the outcome.
 */
#include "app/services/queued_wechat_link_import.h"

#include <algorithm>

#include "app/services/article_preview.h"
#include "app/services/import_wiring.h"
#include "app/services/service_graph.h"
#include "core/importing/import_attempt_store.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/linkimport/link_import_queue.h"
#include "core/storage/article_store.h"
#include "core/text/text.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/rendered_tab_capturing.h"
#include "import/images/article_image_localization.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/library_lookup.h"
#include "import/runs/single_link_import.h"
#include "import/runs/wechat_import_rules.h"
#include "import/wechat/wechat_article_import_pipeline.h"

namespace ls {

namespace {

// Inclusive lower bound: a tab preview of 79 characters is dropped, one of 80 is kept.
constexpr std::int64_t kMinimumRenderedCharacters = 80;
constexpr std::string_view kNeedsOpenTab = "needs_open_tab";

// Building the event sits inside the try too, so neither a bad input nor a store error reaches the
// caller.
void record(const ServiceGraph& graph, const ImportDiagnosticInput& input) {
  try {
    graph.importAttempts->record(makeImportDiagnosticEvent(input));
  } catch (...) {
    // Bookkeeping never fails an import.
  }
}

// A failed row for an attempt that ended before there was a preview, hence the zero counts and
// sizes and no warnings.
ImportDiagnosticInput bareRow(const std::string& url, CapturePath path, ImportEntryPoint entry, std::string reason,
                              Timestamp now) {
  return ImportDiagnosticInput(url, resolveImportRoute(url), path, ImportAttemptResult::failed, entry,
                               ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, {}, false, 0,
                               std::move(reason), false, now);
}

ArticleLinkImportProcessingResult failed(const ServiceGraph& graph, const QueuedArticleLinkImport& entry,
                                         const std::string& reason) {
  graph.linkImportQueue->markFailed(entry.request.id, reason, graph.clock->now());
  return {entry.request, std::nullopt, false, reason};
}

// The capture path and entry point are parameters because both the tab and the pipeline end here.
// With refreshExisting the stored article is updated under its own id; without it a new one is
// created.
ArticleLinkImportProcessingResult persistWeChatLinkPreview(const ServiceGraph& graph,
                                                           const std::set<std::string>& vaultTopics,
                                                           const ArticleImportPreview& preview,
                                                           const QueuedArticleLinkImport& entry,
                                                           const std::optional<Article>& refreshExisting,
                                                           CapturePath capturePath, ImportEntryPoint entryPoint) {
  // Negative sizes and durations are raised to 0. The URL is a parameter because the failure rows
  // name the preview's and the final row the stored article's.
  const auto previewRow = [&](ImportAttemptResult result, std::vector<ImportWarning> warnings,
                              std::int64_t contentLength, std::string reason, const std::string& url) {
    return ImportDiagnosticInput(url, resolveImportRoute(url), capturePath, result, entryPoint,
                                 preview.sanitizationMode, preview.imageCounts,
                                 std::max<std::int64_t>(0, preview.contentByteCount),
                                 std::max(0.0, preview.durationMilliseconds), std::move(warnings), false,
                                 contentLength, std::move(reason), false, graph.clock->now());
  };
  Article article;
  // A refresh counts as a duplicate from the start; for a new link the store's answer decides
  // below.
  bool deduplicated = refreshExisting.has_value();
  try {
    if (!refreshExisting) {
      StoredArticle stored = createArticleFromPreview(graph, vaultTopics, preview);
      deduplicated = !stored.created;  // stored meanwhile by another import
      article = std::move(stored.article);
    } else {
      const ArticleStore::ImportUpdate update{preview.title,         preview.sourceUrl,      preview.content,
                                              preview.contentHtml,   preview.characterCount, preview.wordCount,
                                              preview.qualityStatus, preview.importWarnings};
      // A rejection is no exception: the store hands back an article along with it. The attempt
      // row says failed with the rejection's reason, yet the queue entry is marked imported and
      // the result carries that article as a duplicate with no failure reason.
      auto outcome = graph.articles->updateImportWithOutcome(refreshExisting->id, update);
      if (outcome.rejection) {
        record(graph, previewRow(ImportAttemptResult::failed, preview.importWarnings,
                                 static_cast<std::int64_t>(text::graphemeCount(preview.content)),
                                 outcome.rejection->diagnosticReason(), preview.sourceUrl));
        graph.linkImportQueue->markImported(entry.request.id, outcome.article.id, graph.clock->now());
        return {entry.request, std::move(outcome.article), true, ""};
      }
      article = std::move(outcome.article);
    }
  } catch (...) {
    const std::string reason = importFailureReason(std::current_exception());
    record(graph, previewRow(ImportAttemptResult::failed, {}, 0, reason, preview.sourceUrl));
    return failed(graph, entry, reason);
  }
  // Status, warnings and length come from the article as stored, not from the preview; any status
  // but ok is recorded as needing review.
  record(graph, previewRow(article.qualityStatus == ImportQualityStatus::ok ? ImportAttemptResult::ok
                                                                            : ImportAttemptResult::needsReview,
                           article.importWarnings, article.contentLength, "", article.sourceUrl));
  if (graph.persistsChromeImportArtifacts) {
    const ImportSourceKind kind = resolveImportRoute(preview.sourceUrl).sourceKind;
    // Each failure has its own try, so one row that cannot be written does not keep the next from
    // being recorded.
    for (const auto& failure : preview.imageLocalization.failures) {
      try {
        graph.importAttempts->record(
            makeArticleImageLocalizationDiagnosticEvent(failure, kind, capturePath, entryPoint, graph.clock->now()));
      } catch (...) {
      }
    }
  }
  graph.linkImportQueue->markImported(entry.request.id, article.id, graph.clock->now());
  return {entry.request, std::move(article), deduplicated, ""};
}

}  // namespace

// Sorts failures by whether the caller has to stop. needsOpenTab, with a reason, stands for a
// script that cannot be loaded or a browser that is not running or cannot be automated. The
// default outcome, without a reason, stands for other capture errors, a verification page, a
// failed extraction or too little text.
WeChatChromeTabCaptureOutcome captureWeChatLinkViaChromeTab(const ServiceGraph& graph,
                                                            const WeChatArticleCandidate& candidate,
                                                            ChromeTabRenderCapturing& capture) {
  using Kind = WeChatChromeTabCaptureOutcome::Kind;
  // The signed URL is used only to load the page; the redacted one picks the route and goes to the
  // preview builder as the source.
  const std::string sourceUrl = candidate.redactedURL.string();
  std::string script;
  try {
    script = graph.renderedContentScriptOverride ? *graph.renderedContentScriptOverride
                                                 : graph.renderedContentScriptLoader();
  } catch (...) {
    return {Kind::needsOpenTab, std::nullopt, importFailureReason(std::current_exception())};
  }
  std::string html;
  try {
    html = capture.captureRenderedContent(candidate.signedURL.string(), script);
  } catch (const ChromeCaptureError& error) {
    if (error.kind() == ChromeCaptureError::Kind::browserAutomationUnavailable ||
        error.kind() == ChromeCaptureError::Kind::browserNotRunning) {
      return {Kind::needsOpenTab, std::nullopt, error.acceptanceFailureDescription()};
    }
    return {};
  } catch (...) {
    return {};
  }
  if (isLikelyWeChatVerificationHtml(html)) return {};
  std::optional<ArticleImportPreview> preview;
  try {
    preview = buildArticlePreview(graph, html, sourceUrl, resolveImportRoute(sourceUrl), "", false);
  } catch (...) {
    return {};
  }
  // The verification test runs a second time, now on the extracted HTML, because the first saw
  // only the raw page.
  if (isLikelyWeChatVerificationHtml(preview->contentHtml) || preview->characterCount < kMinimumRenderedCharacters) {
    return {};
  }
  return {Kind::captured, std::move(preview), ""};
}

ArticleLinkImportProcessingResult processQueuedWeChatArticleLinkImportItem(const ServiceGraph& graph,
                                                                           const std::set<std::string>& vaultTopics,
                                                                           const QueuedArticleLinkImport& entry,
                                                                           const WeChatArticleCandidate& candidate) {
  const std::string link = candidate.redactedURL.string();
  const std::string key = normalizeImportUrlForDedup(link);
  std::optional<Article> existing;
  // An empty key skips the lookup, and the link is then imported as new.
  if (!key.empty()) {
    try {
      existing = findArticleBySourceUrl(*graph.articles, key);
    } catch (...) {
      const std::string reason = importFailureReason(std::current_exception());
      record(graph, bareRow(link, CapturePath::fallbackUrlFetch, ImportEntryPoint::articleLink, reason,
                            graph.clock->now()));
      return failed(graph, entry, reason);
    }
  }
  // Both rules must decline a refresh for the stored copy to stand. If either asks for one,
  // existing is carried on, so that its article is updated instead of a second one being created.
  if (existing && duplicateImportDisposition(*existing) != DuplicateImportDisposition::refreshExisting &&
      !shouldRefreshExistingWeChatImport(*existing)) {
    graph.linkImportQueue->markImported(entry.request.id, existing->id, graph.clock->now());
    return {entry.request, std::move(existing), true, ""};
  }

  if (graph.tabRenderCapture) {
    WeChatChromeTabCaptureOutcome tab = captureWeChatLinkViaChromeTab(graph, candidate, *graph.tabRenderCapture);
    if (tab.kind == WeChatChromeTabCaptureOutcome::Kind::captured) {
      return persistWeChatLinkPreview(graph, vaultTopics, *tab.preview, entry, existing, CapturePath::perHostRule,
                                      ImportEntryPoint::appleScript);
    }
    // Ends the import without trying the pipeline. The attempt row keeps the detail after the
    // code, while the queue entry gets the bare code, needs_open_tab.
    if (tab.kind == WeChatChromeTabCaptureOutcome::Kind::needsOpenTab) {
      record(graph, bareRow(link, CapturePath::perHostRule, ImportEntryPoint::appleScript,
                            std::string(kNeedsOpenTab) + ": " + tab.reason, graph.clock->now()));
      return failed(graph, entry, std::string(kNeedsOpenTab));
    }
  }

  // Reached without a capturer, or when the tab gave neither an article nor needsOpenTab.
  const WeChatArticleImportOutcome outcome = graph.weChatArticleImporter->importDraft(candidate);
  if (const auto* failure = outcome.failure()) {
    // The outcome is const, so the diagnostic is copied to set the entry point to the queued
    // link's before it is recorded.
    ImportAttempt attempt = failure->diagnostic;
    attempt.entryPoint = ImportEntryPoint::articleLink;
    try {
      graph.importAttempts->record(attempt);
    } catch (...) {
    }
    return failed(graph, entry, failure->errorDescription);
  }
  return persistWeChatLinkPreview(graph, vaultTopics, articleImportPreview(*outcome.draft()), entry, existing,
                                  CapturePath::fallbackUrlFetch, ImportEntryPoint::articleLink);
}

}  // namespace ls
