#pragma once

// The writing half of a browser batch: takes the tabs' outcomes strictly in tab order and stores
// or refreshes each article, records its import attempt and image failures, counts it into the
// result, reports progress and writes its timing sample. A tab whose article cannot be stored
// is a failed item; the batch goes on.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "core/importtiming/import_timing_item_sample.h"
#include "core/storage/article_store.h"
#include "import/runs/chrome_batch_candidates.h"
#include "import/runs/chrome_import_batch_state.h"
#include "import/runs/chrome_processing_pool.h"

namespace ls {

struct ChromeOutcomeEnvironment {
  // Stores a preview as a new article (createArticle(from:)), or finds the one stored meanwhile
  // under its duplicate key; throws on a store error.
  std::function<StoredArticle(const ArticleImportPreview&)> createArticle;
  // Refreshes a stored article in place (ArticleStore::updateImportWithOutcome); throws.
  std::function<ArticleStore::ImportUpdateOutcome(std::int64_t id, const ArticleStore::ImportUpdate&)> updateImport;
  // Records a failed source of a tab (the batch's source-failure list).
  std::function<void(const BrowserSourceFailure&)> recordSourceFailure;
  // Writes an item's timing sample; errors are dropped.
  std::function<void(const ImportTimingItemSample&)> recordItem;
  // Stores one import attempt; errors are dropped.
  std::function<void(const ImportAttempt&)> recordAttempt;
  std::function<Timestamp()> now = [] { return Timestamp(std::chrono::system_clock::now()); };
  bool persistsArtifacts = true;
};

// The article a preview would become, stored nowhere (id 0), for batches that persist nothing.
Article dryRunArticle(const ArticleImportPreview& preview, Timestamp now);

class ChromeOutcomeApplier {
 public:
  ChromeOutcomeApplier(ChromeImportBatchState& state, ChromeOutcomeEnvironment environment);

  // Applies every filed outcome that follows the last applied one without a gap.
  void flushAvailableOutcomes();
  // True when storing a prepared page failed.
  bool applyProcessingOutcome(const ChromeTabProcessingOutcome& outcome);

  InOrderOutcomeBuffer<ChromeTabBatchOutcome>& outcomes() { return outcomes_; }
  std::map<std::int64_t, double>& captureTimes() { return captureTimes_; }
  std::map<std::int64_t, double>& processingTimes() { return processingTimes_; }
  std::int64_t organizedCount() const { return organizedCount_; }

 private:
  void recordAttempt(const ImportAttempt& attempt) const;
  void listFailure(const ChromeCaptureTabSnapshot& tab, const std::string& reason);

  ChromeImportBatchState& state_;
  ChromeOutcomeEnvironment environment_;
  InOrderOutcomeBuffer<ChromeTabBatchOutcome> outcomes_;
  std::map<std::int64_t, double> captureTimes_;
  std::map<std::int64_t, double> processingTimes_;
  std::int64_t organizedCount_ = 0;
};

}  // namespace ls
