#pragma once

// Importing one link into the library, or previewing what such an import would bring: the
// duplicate check, the page from an open tab or a fetch, storing or refreshing the article under
// the content-upgrade check, and one import-attempt row per outcome.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/storage/article_store.h"
#include "import/runs/import_run_types.h"
#include "import/wechat/wechat_article_import_pipeline.h"

namespace ls {

struct SingleLinkImportEnvironment {
  // findArticleBySourceUrl; a read error is thrown at once.
  std::function<std::optional<Article>(const std::string& key)> findArticle;
  // The page of a link from an open tab with the same key, or fetched when the route allows it
  // (makeImportDraftForUrl); throws.
  std::function<ImportDraft(const std::string& url)> makeDraft;
  // createArticle(from:), or the article stored meanwhile under the duplicate key; throws.
  std::function<StoredArticle(const ArticleImportPreview&)> createArticle;
  std::function<ArticleStore::ImportUpdateOutcome(std::int64_t id, const ArticleStore::ImportUpdate&)> updateImport;
  // Stores one attempt; errors are dropped.
  std::function<void(const ImportAttempt&)> recordAttempt;
  std::function<Timestamp()> now = [] { return Timestamp(std::chrono::system_clock::now()); };
  std::function<std::chrono::steady_clock::time_point()> monotonic = [] { return std::chrono::steady_clock::now(); };
  bool persistsArtifacts = true;
};

// The link is trimmed first. A stored article in good condition is returned as it is
// (deduplicated, nothing fetched, no row); otherwise the page is drafted and stored or refreshed.
// Errors are recorded (row with the failure reason) and thrown; a refused upgrade keeps the
// stored article (retainedOriginal).
SingleImportResult importUrlResult(const std::string& link, bool manualFunctionalSurfaceOverride,
                                   const SingleLinkImportEnvironment& environment);

// What an import would bring; nothing is stored or recorded, and a stored article is never
// fetched again.
SingleUrlImportPreview previewImportUrl(const std::string& link, const SingleLinkImportEnvironment& environment);

// The common preview value of a stored article and of a WeChat draft.
ArticleImportPreview articleImportPreview(const Article& article);
ArticleImportPreview articleImportPreview(const WeChatArticleImportDraft& draft);

}  // namespace ls
