#pragma once

// Storing a browser batch's WeChat candidates after its tabs, one after the other in candidate
// order: create or repair each article, record its attempt, count it, report progress and write
// its timing sample. A store error fails that candidate only.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "core/importtiming/import_timing_item_sample.h"
#include "core/storage/article_store.h"
#include "import/runs/chrome_capture_phase.h"
#include "import/runs/chrome_import_batch_state.h"
#include "import/wechat/wechat_article_import_pipeline.h"

namespace ls {

using CapturedWeChatCandidate = CapturedWeChatArticleCandidate<WeChatArticleImportOutcome>;

struct WeChatOutcomeEnvironment {
  // Stores the fetched article as new (createArticleWithRelevance) with the publication date, or
  // gives the article another import stored under the same key meanwhile (created false); throws
  // on a store error.
  std::function<StoredArticle(const WeChatArticleImportDraft&, std::optional<Timestamp> publishedAt)> createArticle;
  // Repairs a stored article in place (ArticleStore::updateImportWithOutcome); throws.
  std::function<ArticleStore::ImportUpdateOutcome(std::int64_t id, const ArticleStore::ImportUpdate&)> updateImport;
  // Tags an article this batch created from a decrypted-database candidate with its group and day.
  std::function<void(std::int64_t articleId, const std::string& sourceFilePath)> applySourceTags;
  std::function<void(const ImportAttempt&)> recordAttempt;
  std::function<void(const ImportTimingItemSample&)> recordItem;
  std::function<Timestamp()> now = [] { return Timestamp(std::chrono::system_clock::now()); };
  bool persistsArtifacts = true;
  // The item watchdog's limit, for the reason of a candidate that did not answer.
  double itemTimeout = 30;
};

// Returns false when the batch stopped being current (or `stop` was requested) before a
// candidate or before storing one: the batch then ends as cancelled. `organizedCount` carries
// the organising units already done by the tabs.
bool applyWeChatCandidates(ChromeImportBatchState& state, const std::vector<CapturedWeChatCandidate>& captured,
                           const WeChatOutcomeEnvironment& environment, std::int64_t& organizedCount,
                           std::stop_token stop = {});

}  // namespace ls
