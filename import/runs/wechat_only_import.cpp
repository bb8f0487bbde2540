/*
 * Takes WeChat article candidates through import one at a time and collects the results in a
 * single ImportResult. Closed-window candidates are turned into skips first; the others go through
 * a check against the keys seen so far, a library lookup and the draft pipeline before an article
 * is created or refreshed. Lookup, fetching, storing and recording are callbacks of the
 * environment, while local lambdas keep the counters, result lists and diagnostic rows in step. A
 * separate function adds source failures gathered elsewhere to a finished result.
 */
#include "import/runs/wechat_only_import.h"

#include <algorithm>

#include "core/importing/article_readable_length.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/text/text.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/chrome_import_batch_state.h"
#include "import/runs/wechat_import_rules.h"

namespace ls {

// Works on a copy of the result's failures and compares at the end. A failure is recorded before
// merging, so one that the merge then drops as a duplicate still gets its record.
ImportResult withExtraSourceFailures(ImportResult result,
                                     const std::vector<std::optional<BrowserSourceFailure>>& extraFailures,
                                     const std::function<void(const BrowserSourceFailure&)>& record) {
  std::vector<BrowserSourceFailure> merged = result.sourceFailures;
  for (const auto& failure : extraFailures) {
    if (!failure) continue;
    if (record) record(*failure);
    merged.push_back(*failure);
    // Merging inside the loop means that a list with no present extra failure is not merged at
    // all, and the result's own failures keep their form.
    merged = mergedSourceFailures(merged);
  }
  if (merged != result.sourceFailures) result.sourceFailures = std::move(merged);
  return result;
}

ImportResult runWeChatCandidateLoop(const std::vector<WeChatArticleCandidate>& candidates,
                                    const std::vector<WeChatArticleCandidate>& closedWindowCandidates,
                                    std::set<std::string> alreadySeenKeys,
                                    const WeChatCandidateLoopEnvironment& environment, std::stop_token stop) {
  ImportResult result;
  // Only the callback runs inside the try. Callers build the attempt beforehand, so an exception
  // from building it, or from environment.now(), is not caught here.
  const auto record = [&](const ImportAttempt& attempt) {
    if (!environment.recordAttempt) return;
    try {
      environment.recordAttempt(attempt);
    } catch (...) {
      // Bookkeeping never fails an import.
    }
  };
  // `reason` goes into the result's skipped item and `rowReason` into the diagnostic row; they
  // differ for a refused refresh, which is existingInLibrary in the result but carries the store's
  // own reason in the row. The defaults fit skips that have no draft to describe.
  const auto skip = [&](const std::string& url, const std::string& title, ChromeSkipReason reason,
                        const std::string& rowReason, std::optional<std::int64_t> matchedId,
                        std::optional<Timestamp> completedAt, std::vector<ImportWarning> warnings = {},
                        std::int64_t contentLength = 0) {
    ++result.skipped;
    result.skippedItems.push_back({title, url, reason, matchedId, completedAt});
    record(makeImportSkipDiagnosticEvent(ImportSkipDiagnosticInput(
        url, resolveImportRoute(url), CapturePath::fallbackUrlFetch, ImportEntryPoint::appleScript,
        ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, rowReason, std::move(warnings), false,
        contentLength, matchedId, false, environment.now())));
  };
  const auto fail = [&](const std::string& url, const std::string& reason) {
    record(makeImportDiagnosticEvent(ImportDiagnosticInput(
        url, resolveImportRoute(url), CapturePath::fallbackUrlFetch, ImportAttemptResult::failed,
        ImportEntryPoint::appleScript, ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, {},
        false, 0, reason, false, environment.now())));
    result.failed.push_back(url + ": " + reason);
  };
  // Sets the fields that depend on how the loop ended, so normal exits must return through it. The
  // WeChat count covers `imported` alone: 3 imported and 2 needing review give 3.
  const auto finish = [&](bool cancelled) {
    result.cancelled = cancelled;
    result.weChatImportedCount = static_cast<std::int64_t>(result.imported.size());
    return result;
  };

  // These links are not added to alreadySeenKeys, so a candidate with the same link in the other
  // list can still be imported.
  for (const auto& candidate : closedWindowCandidates) {
    if (stop.stop_requested()) return finish(true);
    skip(candidate.redactedURL.string(), "微信文章", ChromeSkipReason::closedWeChatWindow, "closed_wechat_window",
         std::nullopt, std::nullopt);
  }
  for (const auto& candidate : candidates) {
    if (stop.stop_requested()) return finish(true);
    const std::string url = candidate.redactedURL.string();
    const std::string key = normalizeImportUrlForDedup(url);
    // A link that normalizes to an empty key is reported as a duplicate too, and so does not reach
    // the library lookup.
    if (key.empty() || alreadySeenKeys.contains(key)) {
      skip(url, "微信文章", ChromeSkipReason::duplicateInBatch, "duplicate_in_batch", std::nullopt, std::nullopt);
      continue;
    }
    // Inserted before the lookup and the import, so a second candidate with the same key is
    // skipped even when the first one fails.
    alreadySeenKeys.insert(key);
    const std::optional<Article> found = environment.findArticle(key);
    // An article that allows a refresh goes on to the pipeline. `found` is used again below, where
    // it decides between creating and updating.
    if (found && !allowsRefresh(*found)) {
      skip(url, found->title, ChromeSkipReason::existingInLibrary, "existing_in_library", found->id, found->completedAt);
      continue;
    }
    const WeChatArticleImportOutcome outcome = environment.importDraft(candidate, stop);
    if (const auto* failure = outcome.failure()) {
      fail(url, failure->errorDescription);
      continue;
    }
    const WeChatArticleImportDraft& draft = *outcome.draft();
    const auto characters = static_cast<std::int64_t>(text::graphemeCount(draft.content));
    Article stored;
    try {
      if (!found) {
        StoredArticle created = environment.createArticle(draft, candidate);
        if (!created.created) {
          // Another import stored this link after the run looked in the library.
          const Article& existing = created.article;
          skip(url, existing.title, ChromeSkipReason::existingInLibrary, "existing_in_library", existing.id,
               existing.completedAt);
          continue;
        }
        stored = std::move(created.article);
        ++result.newArticleCount;
      } else {
        // The readable length is measured on the draft's HTML, not on its plain content, and is
        // passed along with the new text so that both change in one update.
        const ArticleReadableLength length = ArticleReadableLengthPolicy::measure(draft.contentHtml);
        const ArticleStore::ImportUpdate update{draft.title,         draft.sourceUrl,       draft.content,
                                                draft.contentHtml,   length.characterCount, length.wordCount,
                                                draft.qualityStatus, draft.importWarnings};
        auto updated = environment.updateImport(found->id, update);
        // A rejection is an answer, not an error: the stored article stays and the candidate
        // counts as skipped. Exceptions from the store go to the handler below and count as
        // failed.
        if (updated.rejection) {
          skip(url, found->title, ChromeSkipReason::existingInLibrary, updated.rejection->diagnosticReason(), found->id,
               found->completedAt, draft.importWarnings, characters);
          continue;
        }
        ++result.updatedArticleCount;
        stored = std::move(updated.article);
      }
    } catch (...) {
      // A store error fails this candidate; what the run stored before stays reported.
      result.storageFailures.push_back(std::current_exception());
      fail(url, importFailureReason(std::current_exception()));
      continue;
    }
    // Judged by the article the store returned, not by the draft; the same flag picks the recorded
    // result and the list the article ends in.
    const bool needsReview = stored.qualityStatus == ImportQualityStatus::needsReview;
    record(makeImportDiagnosticEvent(ImportDiagnosticInput(
        stored.sourceUrl, resolveImportRoute(stored.sourceUrl), CapturePath::fallbackUrlFetch,
        needsReview ? ImportAttemptResult::needsReview : ImportAttemptResult::ok, ImportEntryPoint::appleScript,
        draft.sanitizationMode, draft.imageCounts, std::max<std::int64_t>(0, draft.contentByteCount),
        std::max(0.0, draft.durationMilliseconds), stored.importWarnings, false, stored.contentLength, "", false,
        environment.now())));
    // This switch covers the rows for single images only; the attempt above is recorded either
    // way.
    if (environment.persistsArtifacts) {
      for (const auto& imageFailure : draft.imageLocalization.failures) {
        record(makeArticleImageLocalizationDiagnosticEvent(imageFailure, resolveImportRoute(url).sourceKind,
                                                          CapturePath::fallbackUrlFetch, ImportEntryPoint::appleScript,
                                                          environment.now()));
      }
    }
    // With 5 remote images and 3 localized this adds 2; the lower bound keeps a localized count
    // above the remote one from reducing the total. `stored` is moved away right after, so code
    // that reads it belongs above.
    result.failedImageCount +=
        std::max<std::int64_t>(0, draft.imageLocalization.remoteCount - draft.imageLocalization.localizedCount);
    (needsReview ? result.needsReview : result.imported).push_back(std::move(stored));
  }
  return finish(false);
}

}  // namespace ls
