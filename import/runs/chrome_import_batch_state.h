#pragma once

// The state of one browser batch import and the operations that filter its tabs and WeChat
// candidates, report its progress, time it and make its result. One object per batch, used on
// one thread; what it needs of the service (library look-up, attempt and timing stores,
// progress callback, the batch check, clocks) comes in through its environment.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/importing/import_attempt.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importtiming/import_progress_estimator.h"
#include "core/importtiming/import_timing_outcome.h"
#include "core/importtiming/import_timing_run_sample.h"
#include "import/capture/chrome_capture_snapshots.h"
#include "import/runs/chrome_batch_candidates.h"
#include "import/runs/import_run_types.h"

namespace ls {

struct ChromeImportBatchEnvironment {
  // The library article of a dedup key (findArticleBySourceUrl); a read error is thrown and ends
  // the batch.
  std::function<std::optional<Article>(const std::string& key)> findArticle;
  // Stores one import attempt; its errors are dropped.
  std::function<void(const ImportAttempt&)> recordAttempt;
  // Stores the run sample and prunes old samples; its errors are dropped.
  std::function<void(const ImportTimingRunSample&)> recordRun;
  // The caller's progress callback; may be empty.
  std::function<void(const ChromeImportProgress&)> progress;
  // The batch check: still the current batch and not cancelled.
  std::function<bool()> isCurrent = [] { return true; };
  // Whether tab skips, source failures and timing runs are written.
  bool persistsArtifacts = true;
  std::function<Timestamp()> now = [] { return Timestamp(std::chrono::system_clock::now()); };
  std::function<std::chrono::steady_clock::time_point()> monotonic = [] { return std::chrono::steady_clock::now(); };
};

// A library match that does not stop an item: its disposition is a refresh, or it is a weak
// WeChat copy.
bool allowsRefresh(const Article& article);

class ChromeImportBatchState {
 public:
  enum class Pass { finished, cancelled };

  ChromeImportBatchState(ChromeImportBatchEnvironment environment, std::string runID);

  // How many items the batch could import, for the progress reports; changes nothing. Throws
  // what the library look-up throws.
  static std::int64_t countImportableCandidates(const std::vector<ChromeCaptureWindowSnapshot>& windows,
                                                const std::vector<WeChatArticleCandidate>& additionalWeChatCandidates,
                                                const std::function<std::optional<Article>(const std::string&)>& find);

  // Every tab of every window in order: skipped with its reason, or appended to pendingTabs.
  // WeChat article tabs are left to the WeChat pass. Throws a library read error.
  Pass filterTabs(const std::vector<ChromeCaptureWindowSnapshot>& windows);
  // The re-verified WeChat selection: duplicates, then closed-window candidates, then import
  // candidates against seenKeys and the library.
  Pass filterWeChatCandidates(const std::vector<WeChatArticleCandidate>& duplicateCandidates,
                              const std::vector<WeChatArticleCandidate>& closedWindowCandidates,
                              const std::vector<WeChatArticleCandidate>& importCandidates);

  void skip(const ChromeCaptureTabSnapshot& tab, ChromeSkipReason reason, std::optional<ImportRoute> route,
            CapturePath capturePath = CapturePath::unknown, std::vector<ImportWarning> warnings = {},
            std::int64_t contentLength = 0, std::optional<std::int64_t> matchedArticleId = std::nullopt,
            std::optional<Timestamp> existingCompletedAt = std::nullopt, bool isFunctionalSurface = false);
  void applySkip(const ChromeTabSkipOutcome& outcome);
  void applyFastWeChatSkip(const WeChatArticleCandidate& candidate, const std::string& title, ChromeSkipReason reason,
                           std::optional<std::string> failureReason = std::nullopt,
                           std::vector<ImportWarning> warnings = {}, std::int64_t contentLength = 0,
                           std::optional<std::int64_t> matchedArticleId = std::nullopt,
                           std::optional<Timestamp> existingCompletedAt = std::nullopt);
  void reportFiltered(const std::string& title, const std::string& url);

  void emitProgress(const ImportProgressSnapshot& snapshot, const std::string& title, const std::string& url);
  void reportEstimatedProgress(ImportProgressPhase phase, std::int64_t completed, std::int64_t total,
                               const std::optional<ImportWorkItem>& item, std::optional<double> durationMilliseconds,
                               const std::string& title, const std::string& url);

  // Scanning ended: starts the estimate over the scanned items and reports "已扫描来源" with the
  // scanning phase's weight as its fraction.
  void beginEstimate(ImportTimingHierarchy history, std::vector<ImportWorkItem> scannedItems,
                     double scanningMilliseconds);
  // Filtering ended: the pending tabs and WeChat candidates replace the scanned items; keeps the
  // predicted total and reports "已筛选候选".
  void finishFilteringEstimate(double filteringMilliseconds);
  // A batch that ran to its end: throws ChromeCaptureError::automationFailed with
  // browserSourceFailureBatchMessage when nothing was imported, reviewed, skipped or failed, no
  // WeChat candidate was left to import and a blocking source failure remains; otherwise reports
  // the finalizing phase, records the run and returns the result with the given failures.
  ImportResult finish(const std::vector<BrowserSourceFailure>& refreshedSourceFailures,
                      bool hadWeChatImportCandidates, double weChatStepMilliseconds);

  static ImportTimingOutcome timingOutcome(const ChromeTabBatchOutcome& outcome);
  // Writes the run sample (only when artifacts persist).
  void recordTimingRun(ImportTimingOutcome outcome);
  // A cancelled result first writes a run sample with outcome cancelled.
  ImportResult makeResult(bool cancelled);

  // Milliseconds since a monotonic instant, never below 0.
  double millisecondsSince(std::chrono::steady_clock::time_point start) const;
  std::chrono::steady_clock::time_point monotonicNow() const { return environment_.monotonic(); }
  // The batch check of the environment.
  bool isCurrent() const { return environment_.isCurrent(); }

  // Batch state, read and written by the batch's phases.
  std::string runID;
  std::chrono::steady_clock::time_point batchStart;
  std::string browserAppName;
  std::int64_t scannedCount = 0;
  std::int64_t importableCandidateCount = 0;
  std::int64_t processedCount = 0;
  std::int64_t skippedFastCount = 0;
  std::int64_t skippedCount = 0;
  std::int64_t analyzedCount = 0;
  std::vector<ChromeSkippedItem> skippedItems;
  std::set<std::string, std::less<>> seenKeys;
  std::vector<PendingChromeTabCandidate> pendingTabs;
  std::vector<PendingWeChatArticleCandidate> pendingWeChatCandidates;
  std::optional<ImportProgressEstimator> estimator;
  double highestOverallFraction = 0;
  std::vector<Article> imported;
  std::vector<Article> needsReview;
  std::vector<std::string> failed;
  std::vector<std::exception_ptr> storageFailures;  // see ImportResult
  std::int64_t newArticleCount = 0;
  std::int64_t updatedArticleCount = 0;
  std::int64_t failedImageCount = 0;
  std::int64_t weChatImportedCount = 0;
  std::vector<ImportTimingOutcome> itemOutcomes;
  std::vector<BrowserSourceFailure> sourceFailures;
  ImportTimingSummary timings;  // totalMilliseconds is set by makeResult
  ImportProgressEstimator::Range predictedRange;

 private:
  void recordSkipAttempt(const ImportSkipDiagnosticInput& input);
  void advanceFiltering(const std::string& title, const std::string& url);

  ChromeImportBatchEnvironment environment_;
};

}  // namespace ls
