/*
 * Builds the values that carry a batch import's results, progress and previews, and reduces a
 * finished result to the figures of its closing summary. The make functions and the preview
 * constructor fill in defaults derived from other arguments and raise certain negative numbers to
 * 0. A progress report made without a snapshot gets one from legacySnapshot, and summarize reads
 * an ImportResult, sorting its skipped items by reason.
 */
#include "import/runs/import_run_types.h"

#include <algorithm>
#include <cmath>

namespace ls {

// Several neighbouring parameters share the type std::int64_t, so swapped arguments would compile
// without an error.
ImportResult ImportResult::make(std::vector<Article> imported, std::vector<Article> needsReview, std::int64_t skipped,
                                std::vector<ChromeSkippedItem> skippedItems, std::vector<std::string> failed,
                                std::vector<BrowserSourceFailure> sourceFailures, bool cancelled,
                                ImportTimingSummary timings, std::optional<std::int64_t> newArticleCount,
                                std::int64_t updatedArticleCount, std::int64_t queuedLinkImportCount,
                                std::int64_t failedImageCount, std::int64_t weChatImportedCount) {
  ImportResult result;
  // Taken before the two vectors are moved from, since their sizes cannot be relied on afterwards.
  const auto stored = static_cast<std::int64_t>(imported.size() + needsReview.size());
  result.imported = std::move(imported);
  result.needsReview = std::move(needsReview);
  result.skipped = skipped;
  result.skippedItems = std::move(skippedItems);
  result.failed = std::move(failed);
  result.sourceFailures = std::move(sourceFailures);
  result.cancelled = cancelled;
  result.timings = timings;
  // Without a count, each stored article is taken as new: 3 imported and 2 needing review give 5.
  // A caller that also refreshed articles must pass its own count, or the refreshed ones are
  // included. An explicit 0 stays 0.
  result.newArticleCount = newArticleCount.value_or(stored);
  result.updatedArticleCount = updatedArticleCount;
  result.queuedLinkImportCount = queuedLinkImportCount;
  result.failedImageCount = std::max<std::int64_t>(0, failedImageCount);
  result.weChatImportedCount = weChatImportedCount;
  return result;
}

ChromeImportProgress ChromeImportProgress::make(std::string browserAppName, std::int64_t scannedTabCount,
                                                std::int64_t processedTabCount, std::int64_t importableCandidateCount,
                                                ChromeImportPhase phase, std::optional<std::int64_t> totalCandidates,
                                                std::int64_t skippedFast, std::optional<std::int64_t> analyzed,
                                                std::string currentTitle, std::string currentUrl,
                                                std::int64_t importedCount, std::int64_t needsReviewCount,
                                                std::int64_t skippedCount, std::int64_t failedCount,
                                                std::optional<ImportProgressSnapshot> snapshot) {
  ChromeImportProgress progress;
  progress.browserAppName = std::move(browserAppName);
  progress.scannedTabCount = scannedTabCount;
  progress.processedTabCount = processedTabCount;
  progress.importableCandidateCount = importableCandidateCount;
  progress.phase = phase;
  progress.totalCandidates = totalCandidates.value_or(scannedTabCount);
  progress.skippedFast = skippedFast;
  // Without a given value, fast skips are taken off the processed tabs: 12 processed with 5
  // skipped gives 7, and 3 with 5 gives 0 rather than -2.
  progress.analyzed = analyzed.value_or(std::max<std::int64_t>(0, processedTabCount - skippedFast));
  progress.currentTitle = std::move(currentTitle);
  progress.currentUrl = std::move(currentUrl);
  progress.importedCount = importedCount;
  progress.needsReviewCount = needsReviewCount;
  progress.skippedCount = skippedCount;
  progress.failedCount = failedCount;
  // Uses the total resolved above, so the fallback to scannedTabCount also applies to the
  // snapshot. This line must stay after that assignment.
  progress.snapshot = snapshot ? *snapshot : legacySnapshot(phase, progress.totalCandidates, processedTabCount);
  return progress;
}

ImportProgressSnapshot ChromeImportProgress::legacySnapshot(ChromeImportPhase phase, std::int64_t total,
                                                            std::int64_t processed) {
  ImportProgressSnapshot snapshot;
  snapshot.phase = legacyProgressPhase(phase);
  snapshot.phaseCompleted = std::max<std::int64_t>(0, processed);
  snapshot.phaseTotal = std::max<std::int64_t>(0, total);
  double fraction = 0;
  // Only the done phase reaches 1, and it does so even when there was nothing to import.
  if (phase == ChromeImportPhase::done) {
    fraction = 1;
  } else if (total >= 1) {
    // Capped so that 200 of 200 shows 0.99 until the phase is done. A total below 1 skips this
    // branch, which avoids dividing by zero and leaves the fraction at 0.
    fraction = std::min(static_cast<double>(processed) / static_cast<double>(total), 0.99);
  }
  // Catches a negative processed count: -1 of 4 would give -0.25 and becomes 0.
  snapshot.overallFraction = std::clamp(fraction, 0.0, 1.0);
  return snapshot;
}

// isSelfOwnedUrl may be null, in which case no self-owned addresses are listed. Items skipped for
// reasons not tested below, such as duplicateInBatch or deferredDomain, add to none of the counts,
// so these can sum to less than the number of skipped items.
ChromeImportRunState::Done ChromeImportRunState::summarize(const ImportResult& result, bool weChatVisible,
                                                           bool (*isSelfOwnedUrl)(std::string_view url)) {
  Done done;
  done.importedCount = result.newArticleCount;
  done.includesWeChat = result.weChatImportedCount > 0 && weChatVisible;
  done.updatedCount = result.updatedArticleCount;
  done.queuedCount = result.queuedLinkImportCount;
  done.failedImageCount = result.failedImageCount;
  done.sourceFailures = result.sourceFailures;
  done.failedPageCount = static_cast<std::int64_t>(result.failed.size());
  for (const auto& item : result.skippedItems) {
    if (item.reason == ChromeSkipReason::existingInLibrary) ++done.existingCount;
    if (item.reason == ChromeSkipReason::sourceUnresponsive) ++done.unresponsiveSkippedCount;
    // Two reasons share one count, so the summary cannot tell account pages from other pages that
    // are not articles.
    if (item.reason == ChromeSkipReason::nonArticleSurface || item.reason == ChromeSkipReason::sensitiveAccountPage)
      ++done.notArticleSkippedCount;
    if (item.reason == ChromeSkipReason::shortText) ++done.tooShortSkippedCount;
    // The null test must precede the call. The search compares whole strings and keeps each
    // address once, in the order first met; it is linear, which suits a short list.
    if (item.reason == ChromeSkipReason::localAppUrl && isSelfOwnedUrl && isSelfOwnedUrl(item.url) &&
        std::find(done.selfOwnedSkippedUrls.begin(), done.selfOwnedSkippedUrls.end(), item.url) ==
            done.selfOwnedSkippedUrls.end()) {
      done.selfOwnedSkippedUrls.push_back(item.url);
    }
  }
  return done;
}

// Orders by the raw text of the source kind, not by its enum position, so renaming a raw text can
// change the order. Items of the same kind keep their relative order.
void sortRouteBreakdown(std::vector<ChromeImportRouteBreakdownItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return toRaw(a.sourceKind) < toRaw(b.sourceKind);
  });
}

// Each initializer reads the parameter, not the member of the same name, so the order in which the
// fields are declared does not affect the values. Apart from contentByteCount and
// durationMilliseconds, the numbers are stored as given, negative ones included.
ArticleImportPreview::ArticleImportPreview(std::string title, std::string sourceUrl, std::string content,
                                           std::string contentHtml, std::int64_t characterCount,
                                           std::int64_t wordCount, ImportQualityStatus qualityStatus,
                                           std::vector<ImportWarning> importWarnings, std::int64_t imageCount,
                                           std::int64_t linkCount, ImportSanitizationMode sanitizationMode,
                                           ImportImageCounts imageCounts,
                                           ArticleImageLocalizationReport imageLocalization,
                                           std::int64_t contentByteCount, double durationMilliseconds,
                                           std::string author, std::optional<Timestamp> publishedAt)
    : title(std::move(title)),
      sourceUrl(std::move(sourceUrl)),
      content(std::move(content)),
      contentHtml(std::move(contentHtml)),
      characterCount(characterCount),
      wordCount(wordCount),
      qualityStatus(qualityStatus),
      importWarnings(std::move(importWarnings)),
      imageCount(imageCount),
      linkCount(linkCount),
      sanitizationMode(sanitizationMode),
      imageCounts(imageCounts),
      imageLocalization(std::move(imageLocalization)),
      contentByteCount(std::max<std::int64_t>(0, contentByteCount)),
      // `>=` is false for NaN, which therefore becomes 0 too.
      durationMilliseconds(durationMilliseconds >= 0 ? durationMilliseconds : 0),
      author(std::move(author)),
      publishedAt(publishedAt) {}

}  // namespace ls
