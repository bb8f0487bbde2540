#pragma once

// Rules of the WeChat-only import (WeChat's windows, caches and decrypted databases, without
// the browser).

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <set>
#include <stop_token>
#include <string>

#include "core/storage/article_store.h"
#include "import/runs/import_run_types.h"
#include "import/wechat/wechat_article_import_pipeline.h"

namespace ls {

// The refusal when founder features are off.
inline constexpr std::string_view kWeChatImportDisabledMessage = "当前 Beta 仅启用 Chrome 导入";

// The result with the selection's, the re-check's and the refresh's failures (in that order,
// absent ones left out) added after its own: each recorded through `record`, then the list
// merged so that every failure appears once. Unchanged when nothing was added or the merged
// list equals its own.
ImportResult withExtraSourceFailures(ImportResult result,
                                     const std::vector<std::optional<BrowserSourceFailure>>& extraFailures,
                                     const std::function<void(const BrowserSourceFailure&)>& record);

struct WeChatCandidateLoopEnvironment {
  // findArticleBySourceUrl; a read error ends the run and is thrown.
  std::function<std::optional<Article>(const std::string& key)> findArticle;
  // The WeChat import pipeline (never throws).
  std::function<WeChatArticleImportOutcome(const WeChatArticleCandidate&, std::stop_token)> importDraft;
  // Stores the draft as a new article with the publication date (relevance, translation and the
  // database source's tags of a created article are the creator's business), or gives the article
  // another import stored under the same key meanwhile (created false); throws on a store error.
  std::function<StoredArticle(const WeChatArticleImportDraft&, const WeChatArticleCandidate&)> createArticle;
  std::function<ArticleStore::ImportUpdateOutcome(std::int64_t id, const ArticleStore::ImportUpdate&)> updateImport;
  std::function<void(const ImportAttempt&)> recordAttempt;
  std::function<Timestamp()> now = [] { return Timestamp(std::chrono::system_clock::now()); };
  bool persistsArtifacts = true;
};

// The candidate loop of the WeChat-only import: closed-window candidates are skipped, then each
// import candidate is de-duplicated, checked against the library, run through the pipeline and
// stored or refreshed. A store error fails that candidate and the loop goes on; a cancelled
// run returns what it reached. Timings stay 0 and the result carries no source failures.
ImportResult runWeChatCandidateLoop(const std::vector<WeChatArticleCandidate>& candidates,
                                    const std::vector<WeChatArticleCandidate>& closedWindowCandidates,
                                    std::set<std::string> alreadySeenKeys,
                                    const WeChatCandidateLoopEnvironment& environment, std::stop_token stop = {});

}  // namespace ls
