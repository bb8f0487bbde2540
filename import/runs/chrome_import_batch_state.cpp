/*
 * Keeps the counters, seen keys, pending lists, timings and estimator of one batch, and carries
 * them from the first estimate to the result. The two filters share the seen keys, so whichever
 * entry comes first claims an address, and tabs are filtered before WeChat candidates. A rejected
 * entry goes into the skipped list and may be recorded as an attempt, while an accepted one joins
 * a pending list that capture works through. The batch closes either through finish or through a
 * cancelled makeResult, and each path records at most one timing run.
 */
#include "import/runs/chrome_import_batch_state.h"

#include <algorithm>

#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/linkimport/article_link_import_policy.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/text/text.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/capture/chrome_capture_error.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/browser_sources_failed_error.h"
#include "import/runs/wechat_import_rules.h"

namespace ls {
namespace {

constexpr std::string_view kWeChatArticleTitle = "微信文章";

// Both conditions count: a Feishu route with another priority is imported, and a deferred route
// from another source is not held back by this test.
bool isDeferredFeishu(const ImportRoute& route) {
  return route.priority == ImportPriority::deferred && route.sourceKind == ImportSourceKind::feishu;
}

// Hands the address to the cache scanner as if it were clipboard text, so the scanner's own rules
// decide whether a WeChat tab leads to an article.
bool yieldsWeChatCandidate(const std::string& url) {
  return !WeChatArticleCacheScanner::clipboardArticleCandidates({url}).empty();
}

}  // namespace

// Either rule is enough. A stored article that passes neither is treated as already in the library
// and its tab or candidate is skipped; one that passes travels with the pending item as the
// article to refresh or repair.
bool allowsRefresh(const Article& article) {
  return duplicateImportDisposition(article) == DuplicateImportDisposition::refreshExisting ||
         shouldRefreshExistingWeChatImport(article);
}

ChromeImportBatchState::ChromeImportBatchState(ChromeImportBatchEnvironment environment, std::string runID)
    : runID(std::move(runID)), environment_(std::move(environment)) {
  // Taken from the injected clock, the same one millisecondsSince reads, so that the batch total
  // and the step times can be compared.
  batchStart = environment_.monotonic();
}

double ChromeImportBatchState::millisecondsSince(std::chrono::steady_clock::time_point start) const {
  const double value = std::chrono::duration<double, std::milli>(environment_.monotonic() - start).count();
  // A start later than the current reading gives 0, because a negative span would reduce the sums
  // it is added to.
  return value > 0 ? value : 0;
}

// Predicts how many entries filtering will leave, before it runs. It repeats the rules of the two
// filters with a local set of keys and changes no batch state, so a change to those rules has to
// be made here as well or the announced count drifts from the pending lists.
std::int64_t ChromeImportBatchState::countImportableCandidates(
    const std::vector<ChromeCaptureWindowSnapshot>& windows,
    const std::vector<WeChatArticleCandidate>& additionalWeChatCandidates,
    const std::function<std::optional<Article>(const std::string&)>& find) {
  std::set<std::string, std::less<>> seen;
  std::int64_t count = 0;
  for (const auto& window : windows) {
    for (const auto& tab : window.tabs) {
      if (isLocalLarkspanUrl(tab.url, tab.title) || !isContentCandidate(tab.url)) continue;
      if (const auto reason = ArticleLinkImportPolicy::skipReason(tab.url, {}, {})) {
        // The listed reasons drop the tab, and their continue acts on the tab loop. Any other
        // reason just leaves the switch, and the tab goes on to the checks below.
        switch (*reason) {
          case ArticleLinkImportSkipReason::sensitiveAccountPage:
          case ArticleLinkImportSkipReason::nonArticleSurface:
          case ArticleLinkImportSkipReason::selfOwnedDomain:
          case ArticleLinkImportSkipReason::shareUrl:
          case ArticleLinkImportSkipReason::advertisingUrl:
          case ArticleLinkImportSkipReason::resourceUrl: continue;
          default: break;
        }
      }
      const ImportRoute route = resolveImportRoute(tab.url);
      if (route.sourceKind == ImportSourceKind::normalWeb) {
        const std::string lowered = text::toLower(tab.title);
        // The whole lowered title must match: a page titled "Console" is left out, while "Console
        // tips" is still counted.
        if (lowered == "dashboard" || lowered == "console") continue;
      }
      // WeChat articles are counted from the candidate list in the second loop, not from their
      // tabs.
      if (route.sourceKind == ImportSourceKind::wechat) continue;
      const std::string key = normalizeImportUrlForDedup(tab.url);
      // The insertion tests and marks the key in one step, so three tabs with the same normalized
      // address count at most once. The key stays marked even if a later check rejects the tab.
      if (key.empty() || !seen.insert(key).second) continue;
      if (const auto match = find(key); match && !allowsRefresh(*match)) continue;
      if (isDeferredFeishu(route)) continue;
      ++count;
    }
  }
  for (const auto& candidate : additionalWeChatCandidates) {
    const std::string key = normalizeImportUrlForDedup(candidate.redactedURL.string());
    if (key.empty() || !seen.insert(key).second) continue;
    if (const auto match = find(key); match && !allowsRefresh(*match)) continue;
    ++count;
  }
  return count;
}

// The first check that matches decides the skip reason, so the order matters: a repeated tab whose
// article is also in the library is reported as a duplicate, not as existing. A cancelled pass
// leaves the lists filled up to the tab it had reached.
ChromeImportBatchState::Pass ChromeImportBatchState::filterTabs(const std::vector<ChromeCaptureWindowSnapshot>& windows) {
  std::int64_t ordinal = -1;
  for (const auto& window : windows) {
    for (const auto& tab : window.tabs) {
      ++ordinal;
      if (!environment_.isCurrent()) return Pass::cancelled;
      if (isLocalLarkspanUrl(tab.url, tab.title)) {
        skip(tab, ChromeSkipReason::localAppUrl, std::nullopt);
        continue;
      }
      if (!isContentCandidate(tab.url)) {
        skip(tab, ChromeSkipReason::unsupportedUrl, std::nullopt);
        continue;
      }
      const ImportRoute route = resolveImportRoute(tab.url);
      if (route.sourceKind == ImportSourceKind::wechat) {
        // A WeChat tab that yields a candidate passes without a skip, a count or a progress
        // report, because its article is dealt with as a WeChat candidate. One that yields none is
        // skipped here; otherwise it would be missing from the result.
        if (!yieldsWeChatCandidate(tab.url)) skip(tab, ChromeSkipReason::unsupportedUrl, route);
        continue;
      }
      const std::string key = normalizeImportUrlForDedup(tab.url);
      // An address that normalizes to an empty key cannot be compared with others, so it is filed
      // under the same reason as a repeat.
      if (key.empty() || seenKeys.contains(key)) {
        skip(tab, ChromeSkipReason::duplicateInBatch, std::nullopt);
        continue;
      }
      // Marked before the remaining checks, so a second tab with this address is a duplicate even
      // when the first one is skipped further down.
      seenKeys.insert(key);
      if (const auto reason = skipReasonForNonArticleSurface(tab.url, tab.title)) {
        // The final true marks the tab as a functional surface, a flag that is passed on to the
        // attempt's diagnostics.
        skip(tab, *reason, route, CapturePath::unknown, {}, 0, std::nullopt, std::nullopt, true);
        continue;
      }
      if (isDeferredFeishu(route)) {
        skip(tab, ChromeSkipReason::deferredDomain, route);
        continue;
      }
      // No match leaves the optional empty, and the pending tab then stands for a new article.
      std::optional<Article> match = environment_.findArticle(key);
      if (match && !allowsRefresh(*match)) {
        skip(tab, ChromeSkipReason::existingInLibrary, route, CapturePath::unknown, {}, 0, match->id,
             match->completedAt);
        continue;
      }
      pendingTabs.push_back({ordinal, tab, route, std::move(match)});
      reportFiltered(tab.title.empty() ? tab.url : tab.title, tab.url);
      // Checked again so that a stop raised during the progress report is noticed even after the
      // last tab, when the check at the top of the loop no longer runs.
      if (!environment_.isCurrent()) return Pass::cancelled;
    }
  }
  return Pass::finished;
}

// Duplicates and closed-window candidates are skipped outright and leave the seen keys alone. Only
// import candidates are tested against the keys and then the library, and they claim their key
// before the library is asked.
ChromeImportBatchState::Pass ChromeImportBatchState::filterWeChatCandidates(
    const std::vector<WeChatArticleCandidate>& duplicateCandidates,
    const std::vector<WeChatArticleCandidate>& closedWindowCandidates,
    const std::vector<WeChatArticleCandidate>& importCandidates) {
  const std::string title(kWeChatArticleTitle);
  for (const auto& candidate : duplicateCandidates) {
    if (!environment_.isCurrent()) return Pass::cancelled;
    applyFastWeChatSkip(candidate, title, ChromeSkipReason::duplicateInBatch);
  }
  for (const auto& candidate : closedWindowCandidates) {
    if (!environment_.isCurrent()) return Pass::cancelled;
    applyFastWeChatSkip(candidate, title, ChromeSkipReason::closedWeChatWindow);
  }
  for (const auto& candidate : importCandidates) {
    if (!environment_.isCurrent()) return Pass::cancelled;
    const std::string url = candidate.redactedURL.string();
    const std::string key = normalizeImportUrlForDedup(url);
    if (key.empty() || seenKeys.contains(key)) {
      applyFastWeChatSkip(candidate, title, ChromeSkipReason::duplicateInBatch);
      continue;
    }
    seenKeys.insert(key);
    std::optional<Article> match = environment_.findArticle(key);
    if (match && !allowsRefresh(*match)) {
      applyFastWeChatSkip(candidate, match->title, ChromeSkipReason::existingInLibrary, std::nullopt, {}, 0, match->id,
                          match->completedAt);
      continue;
    }
    // Copied before the push below, which moves the matched article, title included, into the
    // pending item.
    const std::string reportTitle = match ? match->title : title;
    pendingWeChatCandidates.push_back({candidate, std::move(match)});
    reportFiltered(reportTitle, url);
  }
  return Pass::finished;
}

// Rejects a tab during filtering. Callers that have no route yet pass none, and it is resolved
// here so that the recorded attempt has one. Unlike applySkip, this also raises the fast-skip and
// processed counts and reports filtering progress.
void ChromeImportBatchState::skip(const ChromeCaptureTabSnapshot& tab, ChromeSkipReason reason,
                                  std::optional<ImportRoute> route, CapturePath capturePath,
                                  std::vector<ImportWarning> warnings, std::int64_t contentLength,
                                  std::optional<std::int64_t> matchedArticleId,
                                  std::optional<Timestamp> existingCompletedAt, bool isFunctionalSurface) {
  ChromeTabSkipOutcome outcome{tab,
                               reason,
                               route ? *route : resolveImportRoute(tab.url),
                               capturePath,
                               std::move(warnings),
                               contentLength,
                               matchedArticleId,
                               existingCompletedAt,
                               isFunctionalSurface};
  // Applying the skip may write an attempt, so its time is booked as persistence.
  const auto start = environment_.monotonic();
  applySkip(outcome);
  timings.persistenceMilliseconds += millisecondsSince(start);
  ++skippedFastCount;
  ++processedCount;
  advanceFiltering(tab.title.empty() ? tab.url : tab.title, tab.url);
}

// The count and the skipped list are updated before the artifact switch is tested, so a batch that
// persists nothing still returns its skips.
void ChromeImportBatchState::applySkip(const ChromeTabSkipOutcome& outcome) {
  ++skippedCount;
  skippedItems.push_back(
      {outcome.tab.title, outcome.tab.url, outcome.reason, outcome.matchedArticleId, outcome.existingCompletedAt});
  if (!environment_.persistsArtifacts) return;
  recordSkipAttempt(ImportSkipDiagnosticInput(
      outcome.tab.url, outcome.route, outcome.capturePath, ImportEntryPoint::chromeExtension,
      ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0, std::string(toRaw(outcome.reason)),
      outcome.warnings, false, outcome.contentLength, outcome.matchedArticleId, outcome.isFunctionalSurface,
      environment_.now()));
}

// The WeChat counterpart of skip, working from the candidate's redacted address. A given failure
// reason replaces the skip reason in the recorded attempt, while the result's skipped list keeps
// the skip reason.
void ChromeImportBatchState::applyFastWeChatSkip(const WeChatArticleCandidate& candidate, const std::string& title,
                                                 ChromeSkipReason reason, std::optional<std::string> failureReason,
                                                 std::vector<ImportWarning> warnings, std::int64_t contentLength,
                                                 std::optional<std::int64_t> matchedArticleId,
                                                 std::optional<Timestamp> existingCompletedAt) {
  const std::string url = candidate.redactedURL.string();
  const auto start = environment_.monotonic();
  ++skippedCount;
  skippedItems.push_back({title, url, reason, matchedArticleId, existingCompletedAt});
  // WeChat skips are recorded whatever the artifact switch says.
  recordSkipAttempt(ImportSkipDiagnosticInput(
      url, resolveImportRoute(url), CapturePath::fallbackUrlFetch, ImportEntryPoint::appleScript,
      ImportSanitizationMode::notApplicable, ImportImageCounts(0, 0, 0), 0, 0,
      failureReason ? *failureReason : std::string(toRaw(reason)), std::move(warnings), false, contentLength,
      matchedArticleId, false, environment_.now()));
  timings.persistenceMilliseconds += millisecondsSince(start);
  ++skippedFastCount;
  ++processedCount;
  advanceFiltering(title, url);
}

// For entries that stay in the batch: they count as processed but not as skipped. After 4 skips
// and 3 accepted entries out of 10 scanned, progress stands at 7 of 10.
void ChromeImportBatchState::reportFiltered(const std::string& title, const std::string& url) {
  ++processedCount;
  advanceFiltering(title, url);
}

void ChromeImportBatchState::advanceFiltering(const std::string& title, const std::string& url) {
  reportEstimatedProgress(ImportProgressPhase::filtering, processedCount, scannedCount, std::nullopt, std::nullopt,
                          title, url);
}

void ChromeImportBatchState::recordSkipAttempt(const ImportSkipDiagnosticInput& input) {
  if (!environment_.recordAttempt) return;
  // Building the event is inside the try as well, so an error there is swallowed just like one
  // from the recorder.
  try {
    environment_.recordAttempt(makeImportSkipDiagnosticEvent(input));
  } catch (...) {
    // Bookkeeping never fails an import.
  }
}

void ChromeImportBatchState::emitProgress(const ImportProgressSnapshot& snapshot, const std::string& title,
                                          const std::string& url) {
  // Tracked before the callback is tested, so the highest fraction is known even with no listener.
  // The snapshot itself goes out unchanged, with its own fraction.
  highestOverallFraction = std::max(highestOverallFraction, snapshot.overallFraction);
  if (!environment_.progress) return;
  environment_.progress(ChromeImportProgress::make(
      browserAppName, scannedCount, skippedFastCount + analyzedCount, importableCandidateCount,
      chromeImportPhase(snapshot.phase), scannedCount, skippedFastCount, analyzedCount, title, url,
      static_cast<std::int64_t>(imported.size()), static_cast<std::int64_t>(needsReview.size()), skippedCount,
      static_cast<std::int64_t>(failed.size()), snapshot));
}

void ChromeImportBatchState::reportEstimatedProgress(ImportProgressPhase phase, std::int64_t completed,
                                                     std::int64_t total, const std::optional<ImportWorkItem>& item,
                                                     std::optional<double> durationMilliseconds,
                                                     const std::string& title, const std::string& url) {
  if (!estimator) return;
  const ImportProgressSnapshot snapshot = estimator->advance(phase, completed, total, item, durationMilliseconds);
  emitProgress(snapshot, title, url);
}

// The scanned items set the first forecast, which finishFilteringEstimate later narrows to the
// pending ones.
void ChromeImportBatchState::beginEstimate(ImportTimingHierarchy history, std::vector<ImportWorkItem> scannedItems,
                                           double scanningMilliseconds) {
  timings.enumerationMilliseconds = scanningMilliseconds;
  estimator.emplace(std::move(history));
  estimator->begin(std::move(scannedItems), scanningMilliseconds, 0);
  // Scanning is already over, so its snapshot is filled in by hand as 1 of 1. The overall fraction
  // is that stage's weight kept within 0 and 1; a weight of 0.05 would start the bar at 5 percent.
  ImportProgressSnapshot scanned;
  scanned.phase = ImportProgressPhase::scanning;
  scanned.phaseCompleted = 1;
  scanned.phaseTotal = 1;
  scanned.overallFraction = std::clamp(estimator->stageWeight(ImportProgressPhase::scanning), 0.0, 1.0);
  emitProgress(scanned, "已扫描来源", "");
}

// Must run after both filters, because the candidates it gives the estimator come from the
// finished pending lists. The filtering time is stored even if there is no estimator.
void ChromeImportBatchState::finishFilteringEstimate(double filteringMilliseconds) {
  timings.filteringMilliseconds = filteringMilliseconds;
  if (!estimator) return;
  std::vector<ImportWorkItem> candidates;
  for (const auto& pending : pendingTabs) candidates.push_back(chromeTabWorkItem(pending.tab.url));
  for (const auto& pending : pendingWeChatCandidates) {
    candidates.push_back(weChatWorkItem(pending.candidate.redactedURL.string()));
  }
  const ImportProgressSnapshot snapshot = estimator->finishFiltering(std::move(candidates), filteringMilliseconds);
  // This forecast includes the time already spent, and recordTimingRun later stores its bounds
  // next to the measured total.
  predictedRange = estimator->predictedTotalMilliseconds(millisecondsSince(batchStart));
  emitProgress(snapshot, "已筛选候选", "");
}

ImportResult ChromeImportBatchState::finish(const std::vector<BrowserSourceFailure>& refreshedSourceFailures,
                                            bool hadWeChatImportCandidates, double weChatStepMilliseconds) {
  // Added rather than assigned, because the pool's time may already be there: 900 ms in the pool
  // and 300 ms of WeChat steps give 1200 ms.
  timings.processingMilliseconds += weChatStepMilliseconds;
  std::vector<BrowserSourceFailure> blocking;
  for (const auto& failure : refreshedSourceFailures) {
    if (!isNonBlockingWeChatSourceFailure(failure)) blocking.push_back(failure);
  }
  // Throws only if the batch has nothing to show and a blocking failure explains it. A single
  // skip, failed item or WeChat import candidate is enough for a normal result with the failures
  // attached, and so are failures that are all non-blocking. The throw comes before the finalizing
  // reports and the timing run.
  if (imported.empty() && needsReview.empty() && failed.empty() && skippedCount == 0 && !hadWeChatImportCandidates &&
      !blocking.empty()) {
    throw BrowserSourcesFailedError(std::move(blocking));
  }
  const auto finalizingStart = monotonicNow();
  reportEstimatedProgress(ImportProgressPhase::finalizing, 0, 1, std::nullopt, std::nullopt, "正在完成导入", "");
  timings.finalizingMilliseconds = millisecondsSince(finalizingStart);
  reportEstimatedProgress(ImportProgressPhase::finalizing, 1, 1, std::nullopt, timings.finalizingMilliseconds,
                          "正在完成导入", "");
  // Recorded here because makeResult adds a run only for a cancelled batch, so a finished one gets
  // a single run.
  recordTimingRun(runOutcome(itemOutcomes, false, false));
  if (estimator) emitProgress(estimator->complete(), "导入完成", "");
  sourceFailures = refreshedSourceFailures;
  return makeResult(false);
}

// Sorts an outcome for the timing statistics. Each case dereferences the member that goes with its
// kind, so the outcome must have been built with the matching factory.
ImportTimingOutcome ChromeImportBatchState::timingOutcome(const ChromeTabBatchOutcome& outcome) {
  switch (outcome.kind) {
    case ChromeTabBatchOutcome::Kind::skip:
      return outcome.skipOutcome->reason == ChromeSkipReason::sourceUnresponsive ? ImportTimingOutcome::timedOut
                                                                                 : ImportTimingOutcome::skipped;
    case ChromeTabBatchOutcome::Kind::processed: {
      const auto& processed = *outcome.processed;
      if (processed.kind == ChromeTabProcessingOutcome::Kind::failed) {
        return isTimingTimeout(processed.failureReason) ? ImportTimingOutcome::timedOut : ImportTimingOutcome::failed;
      }
      const auto& warnings = processed.preview->importWarnings;
      // A prepared preview with the short-text warning counts as skipped, although its processing
      // succeeded.
      return std::find(warnings.begin(), warnings.end(), ImportWarning::shortText) != warnings.end()
                 ? ImportTimingOutcome::skipped
                 : ImportTimingOutcome::succeeded;
    }
    case ChromeTabBatchOutcome::Kind::sourceFailure: {
      const auto& failure = *outcome.sourceFailure;
      // Code and message are joined as captureChromeTabs joins them, so the timeout test judges
      // the same text in both places.
      return isTimingTimeout(failure.diagnosticCode + " " + failure.message) ? ImportTimingOutcome::timedOut
                                                                            : ImportTimingOutcome::failed;
    }
  }
  return ImportTimingOutcome::failed;
}

void ChromeImportBatchState::recordTimingRun(ImportTimingOutcome outcome) {
  if (!environment_.persistsArtifacts || !environment_.recordRun) return;
  // The key follows the pending lists, not the scanned tabs. No tabs and 2 candidates give
  // "wechat", 3 tabs and 2 candidates give "mixed", and a batch with nothing pending falls under
  // "chrome_extension".
  const std::string sourceKey = pendingWeChatCandidates.empty() ? "chrome_extension"
                                : pendingTabs.empty()           ? "wechat"
                                                                : "mixed";
  // Organizing combines processing and persistence. Persistence includes the skips applied during
  // filtering, whose time is also part of the filtering span, so the phases need not add up to the
  // total. A batch cancelled before filtering ended stores the predicted range's initial value.
  const ImportTimingRunSample sample(
      runID, ImportProgressEstimator::modelVersion, sourceKey, scannedCount,
      static_cast<std::int64_t>(pendingTabs.size() + pendingWeChatCandidates.size()),
      {{ImportProgressPhase::scanning, timings.enumerationMilliseconds},
       {ImportProgressPhase::filtering, timings.filteringMilliseconds},
       {ImportProgressPhase::capturing, timings.captureMilliseconds},
       {ImportProgressPhase::organizing, timings.processingMilliseconds + timings.persistenceMilliseconds},
       {ImportProgressPhase::finalizing, timings.finalizingMilliseconds}},
      millisecondsSince(batchStart), predictedRange.lower, predictedRange.upper, outcome, environment_.now());
  try {
    environment_.recordRun(sample);
  } catch (...) {
    // Bookkeeping never fails an import.
  }
}

// A cancelled batch returns what it had imported, skipped or failed up to then. The total goes
// into a copy of the timings, so the state's own figures stay as they were.
ImportResult ChromeImportBatchState::makeResult(bool cancelled) {
  if (cancelled) recordTimingRun(ImportTimingOutcome::cancelled);
  ImportTimingSummary summary = timings;
  summary.totalMilliseconds = millisecondsSince(batchStart);
  ImportResult result = ImportResult::make(imported, needsReview, skippedCount, skippedItems, failed,
                                           mergedSourceFailures(sourceFailures), cancelled, summary, newArticleCount,
                                           updatedArticleCount, 0, failedImageCount, weChatImportedCount);
  result.storageFailures = storageFailures;
  return result;
}

}  // namespace ls
