/*
 * Turns a link into an import draft and, for a stored article, offers that draft to the store as
 * an update. The link's route and duplicate key are computed first; the key picks an open browser
 * tab, and the route decides whether a page without a tab may be fetched. Either way the HTML goes
 * through buildArticlePreview. Re-importing wraps this path so that a failure, a rejected update
 * and an accepted one each leave a diagnostic record.
 */
#include "app/services/article_reimport.h"

#include <chrono>

#include "app/services/article_preview.h"
#include "app/services/html_fetching.h"
#include "app/services/service_graph.h"
#include "core/importing/import_attempt_store.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/records/radov_iruzi.h"
#include "core/storage/article_store.h"
#include "core/text/text.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_capturing.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/chrome_capture_phase.h"
#include "import/runs/tab_html_reading.h"

namespace ls {

namespace {

// The override wins over the loader. This runs only once a tab has matched, so a fetched link
// works without any script.
std::string renderedContentScript(const ServiceGraph& graph) {
  if (graph.renderedContentScriptOverride) return *graph.renderedContentScriptOverride;
  if (!graph.renderedContentScriptLoader) throw RadovIruzi::badRequest("renderedContent.js 资源缺失");
  return graph.renderedContentScriptLoader();
}

// Also called from the catch block of reimportArticleResult, where an exception escaping from here
// would replace the import's own error.
void record(const ServiceGraph& graph, const ImportDiagnosticInput& input) {
  try {
    graph.importAttempts->record(makeImportDiagnosticEvent(input));
  } catch (...) {
    // Bookkeeping never fails an import.
  }
}

}  // namespace

ImportDraft makeImportDraftForUrl(const ServiceGraph& graph, const std::string& link, std::stop_token stop,
                                  std::optional<NetworkReach> reach) {
  const std::string url = text::trimWhitespace(link);
  ImportDraft draft;
  draft.route = resolveImportRoute(url);
  // Used only for comparing with tabs; the fetch and the preview get the trimmed link itself.
  const std::string key = normalizeImportUrlForDedup(url);

  // Stays empty when the bridge is unavailable, so the search below finds nothing and the route
  // decides.
  std::vector<ChromeCaptureWindowSnapshot> windows;
  try {
    windows = graph.capture->enumerateAllWindowTabs(stop);
  } catch (const ChromeCaptureError& error) {
    // Most links are imported without the browser extension: no bridge means no open tab, and
    // the page is fetched where its route allows it.
    if (!ChromeExtensionCapture::isBridgeUnavailable(error)) throw;
  }
  std::optional<ChromeCaptureTabSnapshot> match;
  for (const auto& window : windows) {
    for (const auto& tab : window.tabs) {
      if (normalizeImportUrlForDedup(tab.url) == key) {
        match = tab;
        break;
      }
    }
    // The inner break leaves only the tab loop; without this one a later window could replace the
    // first match.
    if (match) break;
  }

  std::string html;
  std::string titleHint;
  if (match) {
    draft.openTab = OpenTabMatch{true, graph.capture->resolvedBrowserAppName(), match->title, match->url,
                                 match->windowId, match->index};
    const std::string script = renderedContentScript(graph);
    // Text that the capture source did not encode is never decoded: a page's own "%41" stays.
    html = capturedHtmlText(readTabHtml(*graph.capture, *match, script, stop), graph.percentEncodedCapture);
    // The path depends on the route's strategy alone. Even when it is readabilityFallback,
    // usedFallback stays false, as the HTML came from the tab and not from a fetch.
    draft.capturePath = draft.route.domStrategy == DomStrategy::readability ? CapturePath::readabilityFallback
                                                                            : CapturePath::perHostRule;
    draft.usedFallback = false;
    // buildArticlePreview tries this title before the extracted one. A fetched page leaves it
    // empty, so its title comes from the extraction or the page.
    titleHint = match->title;
  } else if (draft.route.fallbackPolicy == FallbackPolicy::urlFetchAllowed) {
    html = graph.htmlFetcher->fetchHtml(url, stop, reach);
    draft.capturePath = CapturePath::fallbackUrlFetch;
    draft.usedFallback = true;
    draft.openTab = OpenTabMatch::unmatched();
  } else {
    throw RadovIruzi::conflict("needs_open_tab", {"该来源需要先在当前浏览器中打开对应标签页才能导入"});
  }
  // Passes the link and not the tab's address, which may differ while sharing the same key. The
  // link is thus the base for extraction and the source of the preview.
  draft.article = buildArticlePreview(graph, html, url, draft.route, titleHint, draft.usedFallback, stop);
  return draft;
}

SingleImportResult reimportArticleResult(const ServiceGraph& graph, std::int64_t id, std::stop_token stop) {
  // Both checks come before the try block, so a missing article or one without a source throws
  // without leaving a diagnostic record.
  const std::optional<Article> stored = graph.articles->get(id);
  if (!stored) throw RadovIruzi::notFound("article " + std::to_string(id));
  if (stored->sourceUrl.empty()) throw RadovIruzi::badRequest("没有来源 URL，无法重新导入");

  const auto start = std::chrono::steady_clock::now();
  // Measured anew at each call, so a record's duration runs up to the moment it is built,
  // including the store update if that was reached.
  const auto elapsed = [&] {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return ms > 0 ? ms : 0;
  };
  // Resolved outside the try block so that the failure record has a route even when drafting threw
  // and left the draft unassigned.
  const ImportRoute route = resolveImportRoute(stored->sourceUrl);

  ImportDraft draft;
  ArticleStore::ImportUpdateOutcome outcome;
  try {
    draft = makeImportDraftForUrl(graph, stored->sourceUrl, stop);
    const ArticleImportPreview& preview = draft.article;
    const ArticleStore::ImportUpdate update{preview.title,         preview.sourceUrl,      preview.content,
                                            preview.contentHtml,   preview.characterCount, preview.wordCount,
                                            preview.qualityStatus, preview.importWarnings};
    outcome = graph.articles->updateImportWithOutcome(id, update);
  } catch (...) {
    // Covers drafting and the store update alike. The draft may still be empty here, so the record
    // takes the stored source, an unknown path and zero counts instead of reading from it.
    record(graph, ImportDiagnosticInput(stored->sourceUrl, route, CapturePath::unknown, ImportAttemptResult::failed,
                                        ImportEntryPoint::articleLink, ImportSanitizationMode::notApplicable,
                                        ImportImageCounts(0, 0, 0), 0, elapsed(), {}, false, 0,
                                        importFailureReason(std::current_exception()), false, graph.clock->now()));
    throw;
  }

  const ArticleImportPreview& preview = draft.article;
  // A rejection is an ordinary result for the caller, not an exception, yet it is recorded as
  // failed. The record describes the draft that was turned down: its address, its warnings and its
  // length counted in graphemes.
  if (outcome.rejection) {
    record(graph, ImportDiagnosticInput(preview.sourceUrl, draft.route, draft.capturePath, ImportAttemptResult::failed,
                                        ImportEntryPoint::articleLink, preview.sanitizationMode, preview.imageCounts,
                                        preview.contentByteCount, elapsed(), preview.importWarnings,
                                        draft.usedFallback,
                                        static_cast<std::int64_t>(text::graphemeCount(preview.content)),
                                        outcome.rejection->diagnosticReason(), false, graph.clock->now()));
    return {std::move(outcome.article), false, true};
  }
  const Article& updated = outcome.article;
  // For an accepted update the address, quality, warnings and length come from the article the
  // store returned, while the sanitising mode, image counts and byte count come from the preview.
  // This must precede the return, because `updated` refers to the article that is moved out there.
  record(graph, ImportDiagnosticInput(
                    updated.sourceUrl, draft.route, draft.capturePath,
                    updated.qualityStatus == ImportQualityStatus::needsReview ? ImportAttemptResult::needsReview
                                                                              : ImportAttemptResult::ok,
                    ImportEntryPoint::articleLink, preview.sanitizationMode, preview.imageCounts,
                    preview.contentByteCount, elapsed(), updated.importWarnings, draft.usedFallback,
                    updated.contentLength, "", false, graph.clock->now()));
  return {std::move(outcome.article), false, false};
}

}  // namespace ls
