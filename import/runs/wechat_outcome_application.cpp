/*
 * Applies the captured outcomes of a browser batch's WeChat candidates to the library and to the
 * shared batch state, one after the other. An item without an outcome or with a failure is
 * reported as such; a draft creates a new article or repairs the one chosen earlier. The branches
 * leave their verdict in `article`, `kept`, `title` and `itemOutcome`, which the common end of the
 * loop uses for counts, progress and the timing sample. The stop token and state.isCurrent() are
 * checked before an item and again before its draft is stored; what was applied by then stays in
 * the state.
 */
#include "import/runs/wechat_outcome_application.h"

#include <algorithm>

#include "core/importing/article_readable_length.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_domain.h"
#include "core/importing/import_source_definition.h"
#include "core/text/text.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/text_measures.h"

namespace ls {
namespace {

// Counts grapheme clusters, not bytes: "微信" is 2 although it takes 6 bytes in UTF-8.
std::int64_t characters(const std::string& text) { return static_cast<std::int64_t>(text::graphemeCount(text)); }

}  // namespace

bool applyWeChatCandidates(ChromeImportBatchState& state, const std::vector<CapturedWeChatCandidate>& captured,
                           const WeChatOutcomeEnvironment& environment, std::int64_t& organizedCount,
                           std::stop_token stop) {
  const auto record = [&](const ImportAttempt& attempt) {
    if (!environment.recordAttempt) return;
    try {
      environment.recordAttempt(attempt);
    } catch (...) {
      // Bookkeeping never fails an import.
    }
  };
  // Tabs and WeChat candidates share one progress scale. With 8 tabs and 3 candidates the total is
  // 11, and if organizedCount comes in as 8, the first candidate reports 9 of 11.
  const auto organizeTotal =
      static_cast<std::int64_t>(state.pendingTabs.size() + state.pendingWeChatCandidates.size());
  for (const auto& item : captured) {
    if (stop.stop_requested() || !state.isCurrent()) return false;
    const std::string url = item.pending.candidate.redactedURL.string();
    // Covers the work in this loop only; the time spent capturing comes with the item and is
    // reported separately in the timing sample.
    const auto start = state.monotonicNow();
    // A placeholder for the progress report, replaced once a stored article supplies its title. A
    // candidate that timed out or brought no draft is reported under it.
    std::string title = "微信文章";
    ImportTimingOutcome itemOutcome = ImportTimingOutcome::failed;

    // The diagnostic row says `failed` in either case; `outcome` only lets the timing sample tell
    // a timeout from another failure.
    const auto fail = [&](const std::string& reason, ImportTimingOutcome outcome) {
      record(makeImportDiagnosticEvent(ImportDiagnosticInput(
          url, resolveImportRoute(url), CapturePath::fallbackUrlFetch, ImportAttemptResult::failed,
          ImportEntryPoint::appleScript, ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, {},
          false, 0, reason, false, environment.now())));
      state.failed.push_back(url + ": " + reason);
      itemOutcome = outcome;
    };

    // A missing outcome means the candidate did not answer within the watchdog's limit, so the
    // reason is built from that limit.
    if (!item.outcome) {
      fail(ChromeImportItemWatchdogTimeoutError::diagnosticReason(environment.itemTimeout), ImportTimingOutcome::timedOut);
    } else if (const auto* failure = item.outcome->failure()) {
      fail(failure->errorDescription, ImportTimingOutcome::failed);
    } else {
      // Asked again just before storing, so that a batch no longer current writes no further
      // article. The item left here gets no count, progress report or timing sample.
      if (stop.stop_requested() || !state.isCurrent()) return false;
      const WeChatArticleImportDraft& draft = *item.outcome->draft();
      // Stays empty when the stored article is kept, which makes the success part below pass over
      // the item.
      std::optional<Article> article;
      bool kept = false;
      // The stored article stays as it is; the candidate counts as already in the library.
      const auto keep = [&](const Article& existing, const ImportSkipDiagnosticInput& row) {
        kept = true;
        ++state.skippedCount;
        state.skippedItems.push_back(
            {existing.title, url, ChromeSkipReason::existingInLibrary, existing.id, existing.completedAt});
        record(makeImportSkipDiagnosticEvent(row));
        itemOutcome = ImportTimingOutcome::skipped;
        title = existing.title;
      };
      try {
        // Whether to create or repair was settled when the candidate became pending; the library
        // is not searched again here. createArticle can still find that the link has been stored
        // meanwhile.
        if (!item.pending.repairExisting) {
          StoredArticle stored = environment.createArticle(draft, item.pending.candidate.sourceModifiedAt);
          if (!stored.created) {
            // Another import stored this link after the batch looked in the library.
            const Article& existing = stored.article;
            keep(existing, ImportSkipDiagnosticInput(
                               url, resolveImportRoute(url), CapturePath::fallbackUrlFetch,
                               ImportEntryPoint::appleScript, ImportSanitizationMode::notApplicable,
                               ImportImageCounts(0, 0, 0), 0, 0,
                               std::string(toRaw(ChromeSkipReason::existingInLibrary)), {}, false,
                               existing.contentLength, existing.id, false, environment.now()));
          } else {
            article = std::move(stored.article);
            ++state.newArticleCount;
            // Tags go to articles created here; a repaired or kept article does not reach this
            // call.
            if (environment.applySourceTags)
              environment.applySourceTags(article->id, item.pending.candidate.sourceFilePath);
          }
        } else {
          const Article& existing = *item.pending.repairExisting;
          const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(draft.contentHtml);
          const ArticleStore::ImportUpdate update{draft.title,         draft.sourceUrl,       draft.content,
                                                  draft.contentHtml,   length.characterCount, length.wordCount,
                                                  draft.qualityStatus, draft.importWarnings};
          auto updated = environment.updateImport(existing.id, update);
          // Unlike the row for a link stored meanwhile, this one describes the fetched draft: its
          // images, size, duration, warnings and character count, with the store's reason for
          // refusing.
          if (updated.rejection) {
            keep(existing, ImportSkipDiagnosticInput(
                               url, resolveImportRoute(url), CapturePath::fallbackUrlFetch,
                               ImportEntryPoint::appleScript, draft.sanitizationMode, draft.imageCounts,
                               draft.contentByteCount, draft.durationMilliseconds,
                               updated.rejection->diagnosticReason(), draft.importWarnings, false,
                               characters(draft.content), existing.id, false, environment.now()));
          } else {
            article = std::move(updated.article);
            ++state.updatedArticleCount;
          }
        }
      } catch (...) {
        // One candidate's store error fails that candidate; what the batch stored stays reported.
        state.storageFailures.push_back(std::current_exception());
        fail(importFailureReason(std::current_exception()), ImportTimingOutcome::failed);
      }
      if (article && !kept) {
        const bool needsReview = article->qualityStatus == ImportQualityStatus::needsReview;
        record(makeImportDiagnosticEvent(ImportDiagnosticInput(
            article->sourceUrl, resolveImportRoute(article->sourceUrl), CapturePath::fallbackUrlFetch,
            needsReview ? ImportAttemptResult::needsReview : ImportAttemptResult::ok, ImportEntryPoint::appleScript,
            draft.sanitizationMode, draft.imageCounts, draft.contentByteCount, draft.durationMilliseconds,
            article->importWarnings, false, article->contentLength, "", false, environment.now())));
        // The shortfall is counted even when artifacts are not persisted; only the rows for single
        // images depend on that switch. For example, 4 remote and 1 localized add 3.
        const auto& images = draft.imageLocalization;
        state.failedImageCount += std::max<std::int64_t>(0, images.remoteCount - images.localizedCount);
        if (environment.persistsArtifacts) {
          for (const auto& failure : images.failures) {
            record(makeArticleImageLocalizationDiagnosticEvent(failure, resolveImportRoute(url).sourceKind,
                                                              CapturePath::fallbackUrlFetch,
                                                              ImportEntryPoint::appleScript, environment.now()));
          }
        }
        // Must be read before the article is moved into one of the lists below.
        title = article->title;
        if (needsReview) {
          state.needsReview.push_back(std::move(*article));
        } else {
          state.imported.push_back(std::move(*article));
          // Articles that need review are left out of this count, as in the WeChat-only loop.
          ++state.weChatImportedCount;
        }
        itemOutcome = ImportTimingOutcome::succeeded;
      }
    }

    const double milliseconds = state.millisecondsSince(start);
    // Failed and skipped items advance both counters too, so progress can reach its total when
    // some candidates bring no article.
    ++state.analyzedCount;
    ++organizedCount;
    const std::string domain = ImportDomain::normalize(url);
    state.reportEstimatedProgress(ImportProgressPhase::organizing, organizedCount, organizeTotal,
                                  ImportWorkItem{"wechat", domain}, milliseconds, title, url);
    state.itemOutcomes.push_back(itemOutcome);
    if (environment.persistsArtifacts && environment.recordItem) {
      // The sample is built inside the try as well, so an error while building it is swallowed
      // along with one from the callback.
      try {
        environment.recordItem(ImportTimingItemSample(0, state.runID, "wechat", domain, CapturePath::fallbackUrlFetch,
                                                      item.captureMilliseconds, milliseconds, 0, itemOutcome,
                                                      environment.now()));
      } catch (...) {
        // Bookkeeping never fails an import.
      }
    }
  }
  // Reached once the captured items have been gone through; it says nothing about their success,
  // which is in the state.
  return true;
}

}  // namespace ls
