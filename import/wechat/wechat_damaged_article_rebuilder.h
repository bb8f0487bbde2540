#pragma once

// Finds stored WeChat articles whose content is damaged (leftovers of the video player or of
// lazy-image placeholders, a body that was not found in a page full of text, a title that
// swallowed the body) and imports each again through the WeChat pipeline; the store's content
// upgrade check decides whether the new content replaces the old.
//
// Stored links are redacted: their signature and tickets are masked. Such a link is never
// fetched. When the signed link of the same article can be found (in the client's cache, through
// the resolver) that one is used; otherwise the article fails without a request. A failure is
// remembered with the article's last update: the next runs pass the article over, without another
// request or attempt row, until it changes or the failure is a week old.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/article.h"
#include "core/storage/dezav_idazirod.h"
#include "core/time/clock.h"
#include "core/wechat/wechat_article_candidate.h"

namespace ls {

class ArticleExtracting;
class AppLocalDataWriteBarrier;
class WeChatFileManager;
class WeChatArticleImportDrafting;
struct ArticleImageLocalizationReport;
struct ImportAttempt;

enum class WeChatDamagedArticleRebuildMode { dryRun, apply };
std::string_view toRaw(WeChatDamagedArticleRebuildMode mode);

struct WeChatDamagedArticleRebuildFailure {
  std::int64_t articleId = 0;
  std::string sourceUrl;
  std::string reason;
  friend bool operator==(const WeChatDamagedArticleRebuildFailure&, const WeChatDamagedArticleRebuildFailure&) =
      default;
};

struct WeChatDamagedArticleRebuildReport {
  WeChatDamagedArticleRebuildMode mode = WeChatDamagedArticleRebuildMode::apply;
  std::string reason;
  std::string generatedAt;
  std::int64_t totalArticles = 0;
  std::int64_t damagedArticles = 0;
  std::int64_t repairedArticles = 0;
  std::vector<std::int64_t> changedArticleIds;
  std::vector<WeChatDamagedArticleRebuildFailure> failures;
  // Damaged articles passed over because their last failure still stands.
  std::vector<std::int64_t> deferredArticleIds;

  // Keys named as the fields.
  std::string toJson() const;
  friend bool operator==(const WeChatDamagedArticleRebuildReport&, const WeChatDamagedArticleRebuildReport&) = default;
};

namespace WeChatDamagedArticleRebuildProgress {
inline constexpr std::string_view completedVersionKey = "wechat_damaged_article_rebuild.completed_version";
inline constexpr std::string_view currentVersion = "u116_wechat_video_shell_rebuild_v3";
// {"<article id>": {"updatedAt": …, "failedAt": …}} of the articles whose rebuild failed.
inline constexpr std::string_view failedArticlesKey = "wechat_damaged_article_rebuild.failed_articles";
}  // namespace WeChatDamagedArticleRebuildProgress

// The signed link of an article whose stored link is redacted; nothing when it is not known.
using WeChatSignedLinkResolver = std::function<std::optional<WeChatArticleCandidate>(const WeChatArticleCandidate&)>;
// The resolver of one rebuild run.
using WeChatSignedLinkResolverFactory = std::function<WeChatSignedLinkResolver()>;

// Each run's resolver looks for the same article (__biz, mid, idx) among the links of the
// client's cache under `profileRoot()` changed in the last `windowSeconds`. The cache is read once
// per run, at its first lookup; the candidate found names its cache file, so its cached page is
// read.
WeChatSignedLinkResolverFactory weChatCacheSignedLinkResolvers(std::function<std::filesystem::path()> profileRoot,
                                                               const WeChatFileManager& fileManager,
                                                               double windowSeconds = 30 * 86400.0);

class WeChatDamagedArticleRebuilding {
 public:
  virtual ~WeChatDamagedArticleRebuilding() = default;
  // The rebuild, blocking (network, database); never throws. Ends after the article at hand once
  // `stop` is requested.
  virtual WeChatDamagedArticleRebuildReport rebuild(const std::string& reason, std::stop_token stop) = 0;
};

class WeChatDamagedArticleRebuilder final : public WeChatDamagedArticleRebuilding {
 public:
  static constexpr std::string_view extractorName = "wechat_damaged_article_rebuild";
  static constexpr std::string_view recomputationReason = "wechat-damaged-article-rebuild";
  // How long a failed article is left alone when it does not change.
  static constexpr std::chrono::hours failureRetryInterval{24 * 7};

  WeChatDamagedArticleRebuilder(DezavIdazirod database, std::shared_ptr<WeChatArticleImportDrafting> pipeline,
                                WeChatSignedLinkResolverFactory signedLinkResolvers = {},
                                std::shared_ptr<const Clock> clock = SystemClock::shared());

  // Never throws: every problem is a failure of the report. Blocking (network, database).
  WeChatDamagedArticleRebuildReport rebuild(const std::string& reason, std::stop_token stop = {}) override;
  // Changes nothing; throws what listing the articles throws.
  WeChatDamagedArticleRebuildReport preview(const std::string& reason) const;

  static bool isDamagedWeChatArticle(const Article& article);

 private:
  void recordAttempt(const ImportAttempt& attempt) const;
  void recordImageLocalizationDiagnostics(const ArticleImageLocalizationReport& report) const;

  DezavIdazirod database_;
  std::shared_ptr<WeChatArticleImportDrafting> pipeline_;
  WeChatSignedLinkResolverFactory signedLinkResolvers_;
  std::shared_ptr<const Clock> clock_;
};

// The pipeline the rebuilder uses in the application: cache first over the network with a 12 s
// limit, the given extractor, and the shared image cache under the write barrier.
std::shared_ptr<WeChatArticleImportDrafting> makeWeChatRebuildPipeline(std::shared_ptr<ArticleExtracting> extractor,
                                                                       AppLocalDataWriteBarrier& writeBarrier);

}  // namespace ls
