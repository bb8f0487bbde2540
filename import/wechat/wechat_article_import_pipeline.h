#pragma once

// One WeChat article candidate becomes an import draft or a failure with its finished, unsaved
// import attempt and a Chinese message: fetch (cache first), WeChat-specific parsing with the
// general extractor as fallback, sanitising, image localisation and the quality gate. Nothing
// here throws for a bad page. The signed link is used only to fetch; everything stored, sanitised
// or handed to the extractor sees the redacted link.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/importing/import_attempt.h"
#include "core/importing/import_sanitization.h"
#include "core/records/article.h"
#include "core/time/clock.h"
#include "core/wechat/wechat_article_candidate.h"
#include "import/images/article_image_localization.h"

namespace ls {

class ArticleExtracting;
class ArticleImageLocalizing;
class WeChatArticleHTMLFetching;
struct WeChatArticleHTMLResponse;

struct WeChatArticleImportDraft {
  std::string source;
  std::string title;
  std::string sourceUrl;  // the redacted link
  std::string content;
  std::string contentHtml;
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  std::vector<ImportWarning> importWarnings;
  ImportSanitizationMode sanitizationMode = ImportSanitizationMode::notApplicable;
  ImportImageCounts imageCounts;
  ArticleImageLocalizationReport imageLocalization;
  std::int64_t contentByteCount = 0;
  double durationMilliseconds = 0;
  std::string author;

  friend bool operator==(const WeChatArticleImportDraft&, const WeChatArticleImportDraft&) = default;
};

struct WeChatArticleImportFailure {
  WeChatArticleCandidate candidate;
  ImportAttempt diagnostic;
  std::string errorDescription;

  friend bool operator==(const WeChatArticleImportFailure&, const WeChatArticleImportFailure&) = default;
};

class WeChatArticleImportOutcome {
 public:
  static WeChatArticleImportOutcome imported(WeChatArticleImportDraft draft) { return {std::move(draft)}; }
  static WeChatArticleImportOutcome failed(WeChatArticleImportFailure failure) { return {std::move(failure)}; }

  bool isImported() const { return std::holds_alternative<WeChatArticleImportDraft>(value_); }
  const WeChatArticleImportDraft* draft() const { return std::get_if<WeChatArticleImportDraft>(&value_); }
  const WeChatArticleImportFailure* failure() const { return std::get_if<WeChatArticleImportFailure>(&value_); }

  friend bool operator==(const WeChatArticleImportOutcome&, const WeChatArticleImportOutcome&) = default;

 private:
  using Value = std::variant<WeChatArticleImportDraft, WeChatArticleImportFailure>;
  WeChatArticleImportOutcome(Value value) : value_(std::move(value)) {}
  Value value_;
};

class WeChatArticleImportDrafting {
 public:
  virtual ~WeChatArticleImportDrafting() = default;
  // Never throws. Blocking (network, extractor, image downloads): call from a worker thread.
  virtual WeChatArticleImportOutcome importDraft(const WeChatArticleCandidate& candidate,
                                                 std::stop_token stop = {}) = 0;
};

class WeChatArticleImportPipeline final : public WeChatArticleImportDrafting {
 public:
  static constexpr std::string_view source = "wechat_internal_browser";

  WeChatArticleImportPipeline(std::shared_ptr<WeChatArticleHTMLFetching> fetcher,
                              std::shared_ptr<ArticleExtracting> extractor,
                              std::shared_ptr<const ArticleImageLocalizing> imageLocalizer,
                              std::shared_ptr<const Clock> clock = SystemClock::shared());

  WeChatArticleImportOutcome importDraft(const WeChatArticleCandidate& candidate, std::stop_token stop = {}) override;

  // The og:nickname meta value, a "var nickname" assignment, the js_name element's text, else the
  // site name; empty text when none gives one.
  static std::string extractWeChatAuthor(std::string_view html, const std::optional<std::string>& siteName);

 private:
  WeChatArticleImportOutcome importDraft(const WeChatArticleCandidate& candidate,
                                         const WeChatArticleHTMLResponse& response,
                                         bool allowShortCacheNetworkFallback, Timestamp startedAt,
                                         std::stop_token stop);
  WeChatArticleImportOutcome failure(const WeChatArticleCandidate& candidate, Timestamp startedAt,
                                     std::string errorDescription, std::string failureReason, ImportWarning warning,
                                     std::int64_t contentLength) const;

  std::shared_ptr<WeChatArticleHTMLFetching> fetcher_;
  std::shared_ptr<ArticleExtracting> extractor_;
  std::shared_ptr<const ArticleImageLocalizing> imageLocalizer_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace ls
