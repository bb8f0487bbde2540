/*
 * Turns the outcomes waiting in the in-order buffer into stored articles, skipped items and
 * failure lines on the shared batch state. Outcomes and per-tab times are filed under one sequence
 * number through the accessors; flushAvailableOutcomes then drains the buffer up to the first gap
 * and passes processed tabs to applyProcessingOutcome. Both methods check isCurrent, so a batch
 * that has ended stops adding results, and neither takes a lock of its own. With persistsArtifacts
 * off, articles come from dryRunArticle and no attempts or timing samples are written.
 */
#include "import/runs/chrome_outcome_application.h"

#include <algorithm>
#include <cmath>

#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_domain.h"
#include "core/records/radov_iruzi.h"
#include "core/text/text.h"
#include "import/runs/batch_import_rules.h"

namespace ls {
namespace {

// Counts graphemes rather than bytes, so for non-ASCII text the result differs from a byte count
// such as contentByteCount.
std::int64_t characters(const std::string& text) { return static_cast<std::int64_t>(text::graphemeCount(text)); }

bool hasWarning(const std::vector<ImportWarning>& warnings, ImportWarning warning) {
  return std::find(warnings.begin(), warnings.end(), warning) != warnings.end();
}

}  // namespace

// Gives all three timestamps the same moment. contentLength is counted afresh from the content,
// while characterCount is taken over from the preview, so the two need not agree.
Article dryRunArticle(const ArticleImportPreview& preview, Timestamp now) {
  Article article;
  article.title = preview.title;
  article.sourceUrl = preview.sourceUrl;
  article.content = preview.content;
  article.contentHtml = preview.contentHtml;
  article.characterCount = preview.characterCount;
  article.wordCount = preview.wordCount;
  article.qualityStatus = preview.qualityStatus;
  article.importWarnings = preview.importWarnings;
  article.kind = ArticleKind::text;
  // Pages of 1500 characters, rounded up and at least one: 0 and 1500 give 1, 1501 gives 2.
  // Without the cast to double, integer division would drop the remainder before ceil sees it.
  article.pageCount =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(static_cast<double>(preview.characterCount) / 1500)));
  article.createdAt = article.updatedAt = now;
  article.lastImportedAt = now;
  article.contentLength = characters(preview.content);
  article.htmlLength = characters(preview.contentHtml);
  return article;
}

// The state is held by reference and must outlive the applier.
ChromeOutcomeApplier::ChromeOutcomeApplier(ChromeImportBatchState& state, ChromeOutcomeEnvironment environment)
    : state_(state), environment_(std::move(environment)) {}

void ChromeOutcomeApplier::recordAttempt(const ImportAttempt& attempt) const {
  if (!environment_.recordAttempt) return;
  try {
    environment_.recordAttempt(attempt);
  } catch (...) {
    // Bookkeeping never fails an import.
  }
}

// Touches only the list of failed items. The import attempt is recorded separately by the caller,
// so a batch that persists nothing still lists its failures.
void ChromeOutcomeApplier::listFailure(const ChromeCaptureTabSnapshot& tab, const std::string& reason) {
  state_.failed.push_back(failedItemText(tab.title, tab.url, reason));
}

// With outcomes 0, 1 and 3 filed, this applies 0 and 1 and leaves 3 until 2 has arrived and a
// later call is made.
void ChromeOutcomeApplier::flushAvailableOutcomes() {
  if (!state_.isCurrent()) return;
  while (auto outcome = outcomes_.takeNext()) {
    // takeNext has already moved on to the following number, so one is subtracted to get back to
    // this outcome's own key in the two time maps.
    const std::int64_t sequence = outcomes_.nextSequence() - 1;
    const auto start = state_.monotonicNow();
    bool storageFailed = false;
    // The kind decides which optional member is dereferenced, so an outcome must carry the member
    // that matches its kind.
    switch (outcome->kind) {
      case ChromeTabBatchOutcome::Kind::skip: state_.applySkip(*outcome->skipOutcome); break;
      case ChromeTabBatchOutcome::Kind::processed: storageFailed = applyProcessingOutcome(*outcome->processed); break;
      case ChromeTabBatchOutcome::Kind::sourceFailure:
        if (environment_.recordSourceFailure) environment_.recordSourceFailure(*outcome->sourceFailure);
        break;
    }
    // Read before progress is reported and the sample is written, so neither counts as persistence
    // time.
    const double applyMilliseconds = state_.millisecondsSince(start);
    state_.timings.persistenceMilliseconds += applyMilliseconds;
    ++state_.analyzedCount;
    ++organizedCount_;
    const auto& tab = outcome->tab();
    const std::string domain = ImportDomain::normalize(tab.url);
    state_.reportEstimatedProgress(
        ImportProgressPhase::organizing, organizedCount_,
        static_cast<std::int64_t>(state_.pendingTabs.size() + state_.pendingWeChatCandidates.size()),
        ImportWorkItem{"chrome_extension", domain}, std::nullopt, tab.title.empty() ? tab.url : tab.title, tab.url);
    // A page can be prepared well and still fail to be stored. Only the return value above tells,
    // so it overrides the outcome's own classification.
    const ImportTimingOutcome itemOutcome =
        storageFailed ? ImportTimingOutcome::failed : ChromeImportBatchState::timingOutcome(*outcome);
    state_.itemOutcomes.push_back(itemOutcome);
    if (environment_.persistsArtifacts && environment_.recordItem) {
      // A tab without an entry, such as one that was never processed, reads as 0, and a negative
      // time is raised to 0. Using find keeps the lookup from adding entries to the map.
      const auto time = [](const std::map<std::int64_t, double>& map, std::int64_t key) {
        const auto found = map.find(key);
        return found == map.end() ? 0.0 : std::max(0.0, found->second);
      };
      try {
        environment_.recordItem(ImportTimingItemSample(0, state_.runID, "chrome_extension", domain,
                                                       outcome->timingCapturePath(), time(captureTimes_, sequence),
                                                       time(processingTimes_, sequence), applyMilliseconds, itemOutcome,
                                                       environment_.now()));
      } catch (...) {
        // Bookkeeping never fails an import.
      }
    }
    // Checked before the next takeNext, so outcomes not yet applied stay in the buffer when the
    // batch has ended.
    if (!state_.isCurrent()) return;
  }
}

// Returns true only from the catch block around the store calls. A tab that arrived as failed, a
// short page and a link already stored return false, because they are not storage failures.
bool ChromeOutcomeApplier::applyProcessingOutcome(const ChromeTabProcessingOutcome& outcome) {
  if (!state_.isCurrent()) return false;
  const CapturedChromeTabCandidate& candidate = outcome.candidate;
  const auto& tab = candidate.tab;
  const CapturePath capturePath = processedTimingCapturePath(candidate.route);

  // Must come before the preview is dereferenced below. No page was prepared here, so the attempt
  // carries zero counts and no sanitization mode.
  if (outcome.kind == ChromeTabProcessingOutcome::Kind::failed) {
    if (environment_.persistsArtifacts) {
      recordAttempt(makeImportDiagnosticEvent(ImportDiagnosticInput(
          tab.url, candidate.route, capturePath, ImportAttemptResult::failed, ImportEntryPoint::chromeExtension,
          ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, {}, false, 0,
          outcome.failureReason, false, environment_.now())));
    }
    listFailure(tab, outcome.failureReason);
    return false;
  }

  const ArticleImportPreview& preview = *outcome.preview;
  // Only a page that would become a new article is dropped for being short; a refresh of a stored
  // article goes on to the update.
  if (hasWarning(preview.importWarnings, ImportWarning::shortText) && !candidate.refreshExisting) {
    ++state_.skippedCount;
    state_.skippedItems.push_back({tab.title, tab.url, ChromeSkipReason::shortText, std::nullopt, std::nullopt});
    if (environment_.persistsArtifacts) {
      recordAttempt(makeImportSkipDiagnosticEvent(ImportSkipDiagnosticInput(
          tab.url, candidate.route, capturePath, ImportEntryPoint::chromeExtension, preview.sanitizationMode,
          preview.imageCounts, preview.contentByteCount, preview.durationMilliseconds, "short_text",
          preview.importWarnings, false, characters(preview.content), false, environment_.now())));
    }
    return false;
  }
  // The last check before the store. Past this point the article is written and counted even if
  // the batch ends meanwhile.
  if (!state_.isCurrent()) return false;

  Article article;
  if (!environment_.persistsArtifacts) {
    article = dryRunArticle(preview, environment_.now());
  } else {
    try {
      if (!candidate.refreshExisting) {
        StoredArticle stored = environment_.createArticle(preview);
        if (!stored.created) {
          // Another import stored this link after the batch looked in the library.
          const Article& existing = stored.article;
          state_.applySkip({tab, ChromeSkipReason::existingInLibrary, candidate.route, capturePath, {},
                            existing.contentLength, existing.id, existing.completedAt, false});
          return false;
        }
        article = std::move(stored.article);
        ++state_.newArticleCount;
      } else {
        const ArticleStore::ImportUpdate update{preview.title,          preview.sourceUrl,     preview.content,
                                                preview.contentHtml,    preview.characterCount, preview.wordCount,
                                                preview.qualityStatus,  preview.importWarnings};
        auto updated = environment_.updateImport(candidate.refreshExisting->id, update);
        // A rejection arrives as a value, not an exception. Throwing it sends it through the same
        // catch as a store error and keeps it out of updatedArticleCount.
        if (updated.rejection) throw RadovIruzi::conflict(updated.rejection->diagnosticReason());
        article = std::move(updated.article);
        ++state_.updatedArticleCount;
      }
    } catch (...) {
      // The counters are raised only after a store call succeeds, so they need no undoing here.
      // The exception itself is kept besides its text.
      state_.storageFailures.push_back(std::current_exception());
      const std::string reason = importFailureReason(std::current_exception());
      recordAttempt(makeImportDiagnosticEvent(ImportDiagnosticInput(
          tab.url, candidate.route, capturePath, ImportAttemptResult::failed, ImportEntryPoint::chromeExtension,
          ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, {}, false, 0, reason, false,
          environment_.now())));
      listFailure(tab, reason);
      return true;
    }
    const bool needsReview = article.qualityStatus == ImportQualityStatus::needsReview;
    // URL, status, warnings and length come from the stored article; sanitization, image counts
    // and duration are known only to the preview.
    recordAttempt(makeImportDiagnosticEvent(ImportDiagnosticInput(
        article.sourceUrl, candidate.route, capturePath,
        needsReview ? ImportAttemptResult::needsReview : ImportAttemptResult::ok, ImportEntryPoint::chromeExtension,
        preview.sanitizationMode, preview.imageCounts, preview.contentByteCount, preview.durationMilliseconds,
        article.importWarnings, false, article.contentLength, "", false, environment_.now())));
  }

  const auto& images = preview.imageLocalization;
  // With 5 remote images and 3 localized, 2 are added; the floor keeps a larger localized count
  // from lowering the total. This also runs when nothing is persisted.
  state_.failedImageCount += std::max<std::int64_t>(0, images.remoteCount - images.localizedCount);
  if (environment_.persistsArtifacts) {
    for (const auto& failure : images.failures) {
      recordAttempt(makeArticleImageLocalizationDiagnosticEvent(failure, candidate.route.sourceKind, capturePath,
                                                                ImportEntryPoint::chromeExtension, environment_.now()));
    }
  }
  (article.qualityStatus == ImportQualityStatus::needsReview ? state_.needsReview : state_.imported)
      .push_back(std::move(article));
  return false;
}

}  // namespace ls
