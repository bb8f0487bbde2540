#pragma once

// The values the import roads hand their callers: the result, progress and run state of a browser
// batch, its dry-run plan, and the results of single-link and queued-link imports. Plain values
// that own nothing; the service object exposes them under its own names.

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/importing/import_route.h"
#include "core/importing/import_sanitization.h"
#include "core/importing/import_vocabulary.h"
#include "core/importtiming/import_progress_snapshot.h"
#include "core/linkimport/article_link_import_request.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"
#include "import/capture/browser_source_failure.h"
#include "import/images/article_image_localization.h"
#include "import/runs/chrome_import_vocabulary.h"

namespace ls {

// Wall-clock milliseconds of each phase of one batch; the total is measured from the batch's
// start, not summed.
struct ImportTimingSummary {
  double enumerationMilliseconds = 0;
  double filteringMilliseconds = 0;
  double captureMilliseconds = 0;
  double processingMilliseconds = 0;
  double persistenceMilliseconds = 0;
  double finalizingMilliseconds = 0;
  double totalMilliseconds = 0;

  static ImportTimingSummary empty() { return {}; }
  bool operator==(const ImportTimingSummary&) const = default;
};

struct ChromeSkippedItem {
  std::string title;
  std::string url;
  ChromeSkipReason reason = ChromeSkipReason::unsupportedUrl;
  // The library article that made the item a duplicate, and when it was completed.
  std::optional<std::int64_t> existingArticleId;
  std::optional<Timestamp> existingCompletedAt;

  bool operator==(const ChromeSkippedItem&) const = default;
};

// The outcome of one batch (also of the WeChat-only import).
struct ImportResult {
  std::vector<Article> imported;     // stored with quality ok
  std::vector<Article> needsReview;  // stored, quality needs review
  std::int64_t skipped = 0;
  std::vector<ChromeSkippedItem> skippedItems;
  std::vector<std::string> failed;  // "<title or URL>: <reason>"
  // What storing raised, one for each failed page whose failure was the library refusing it.
  std::vector<std::exception_ptr> storageFailures;
  std::vector<BrowserSourceFailure> sourceFailures;
  bool cancelled = false;
  ImportTimingSummary timings;
  std::int64_t newArticleCount = 0;
  std::int64_t updatedArticleCount = 0;
  std::int64_t queuedLinkImportCount = 0;
  std::int64_t failedImageCount = 0;
  std::int64_t weChatImportedCount = 0;

  // Without a new-article count, imported plus needs-review; the failed image count is at least 0.
  static ImportResult make(std::vector<Article> imported, std::vector<Article> needsReview, std::int64_t skipped,
                           std::vector<ChromeSkippedItem> skippedItems, std::vector<std::string> failed,
                           std::vector<BrowserSourceFailure> sourceFailures, bool cancelled,
                           ImportTimingSummary timings, std::optional<std::int64_t> newArticleCount,
                           std::int64_t updatedArticleCount, std::int64_t queuedLinkImportCount,
                           std::int64_t failedImageCount, std::int64_t weChatImportedCount);
};

// One progress report of a running batch.
struct ChromeImportProgress {
  std::string browserAppName;
  std::int64_t scannedTabCount = 0;
  std::int64_t processedTabCount = 0;
  std::int64_t importableCandidateCount = 0;
  ChromeImportPhase phase = ChromeImportPhase::enumerating;
  std::int64_t totalCandidates = 0;
  std::int64_t skippedFast = 0;
  std::int64_t analyzed = 0;
  std::string currentTitle;
  std::string currentUrl;
  std::int64_t importedCount = 0;
  std::int64_t needsReviewCount = 0;
  std::int64_t skippedCount = 0;
  std::int64_t failedCount = 0;
  ImportProgressSnapshot snapshot;

  // An absent total is the scanned count; an absent analysed count is max(0, processed − skipped
  // fast); an absent snapshot is legacySnapshot(phase, total, processed).
  static ChromeImportProgress make(std::string browserAppName, std::int64_t scannedTabCount,
                                   std::int64_t processedTabCount, std::int64_t importableCandidateCount,
                                   ChromeImportPhase phase, std::optional<std::int64_t> totalCandidates,
                                   std::int64_t skippedFast, std::optional<std::int64_t> analyzed,
                                   std::string currentTitle, std::string currentUrl, std::int64_t importedCount,
                                   std::int64_t needsReviewCount, std::int64_t skippedCount, std::int64_t failedCount,
                                   std::optional<ImportProgressSnapshot> snapshot);

  // The snapshot of a report made without an estimator: counts clamped at 0, fraction 1 when
  // done, otherwise processed ÷ total capped at 0.99 (0 for a total below 1), no time range.
  static ImportProgressSnapshot legacySnapshot(ChromeImportPhase phase, std::int64_t total, std::int64_t processed);

  bool operator==(const ChromeImportProgress&) const = default;
};

// What the window shows of the browser import.
struct ChromeImportRunState {
  struct Running {
    ImportProgressSnapshot snapshot;
    bool operator==(const Running&) const = default;
  };
  struct Done {
    std::int64_t importedCount = 0;
    bool includesWeChat = false;
    std::int64_t existingCount = 0;
    std::int64_t updatedCount = 0;
    std::int64_t queuedCount = 0;
    std::int64_t failedImageCount = 0;
    std::vector<BrowserSourceFailure> sourceFailures;
    std::int64_t unresponsiveSkippedCount = 0;
    std::vector<std::string> selfOwnedSkippedUrls;
    // Tabs left out as no article (functional and account pages) or as too short to keep, and
    // pages whose import failed.
    std::int64_t notArticleSkippedCount = 0;
    std::int64_t tooShortSkippedCount = 0;
    std::int64_t failedPageCount = 0;
    // Why the failed pages failed, when all of them failed alike in the library (a full disk);
    // empty otherwise.
    std::string failedPageReason;
    bool operator==(const Done&) const = default;
  };
  struct Failed {
    ImportFailureCode code = ImportFailureCode::unknown;
    std::string message;
    std::optional<ChromeImportRecoveryAction> recovery;
    bool operator==(const Failed&) const = default;
  };
  struct Idle {
    bool operator==(const Idle&) const = default;
  };

  std::variant<Running, Done, Failed, Idle> value = Idle{};

  // The done payload of a result that was not cancelled. `weChatVisible` is whether the WeChat
  // import feature is shown; `isSelfOwnedUrl` tells the app's own site's addresses.
  static Done summarize(const ImportResult& result, bool weChatVisible, bool (*isSelfOwnedUrl)(std::string_view url));

  bool operator==(const ChromeImportRunState&) const = default;
};

// How many content candidates share one source kind and action, with the first one's route.
struct ChromeImportRouteBreakdownItem {
  ImportSourceKind sourceKind = ImportSourceKind::normalWeb;
  std::int64_t count = 0;
  ImportPriority priority = ImportPriority::generic;
  DomStrategy domStrategy = DomStrategy::readability;
  FallbackPolicy fallbackPolicy = FallbackPolicy::urlFetchAllowed;
  ChromeImportAction action = ChromeImportAction::skip;

  bool operator==(const ChromeImportRouteBreakdownItem&) const = default;
};

struct ChromeImportRouteDecision {
  std::int64_t windowIndex = 0;
  std::int64_t windowId = 0;
  std::int64_t tabIndex = 0;
  std::string title;
  std::string url;
  std::optional<ImportSourceKind> sourceKind;
  ChromeImportAction action = ChromeImportAction::skip;
  std::optional<ChromeSkipReason> skipReason;

  bool operator==(const ChromeImportRouteDecision&) const = default;
};

struct ChromeImportPlan {
  std::string browserAppName;
  std::int64_t scannedWindowCount = 0;
  std::int64_t scannedTabCount = 0;
  std::int64_t contentCandidateCount = 0;
  std::int64_t importableCandidateCount = 0;
  std::int64_t deferredCandidateCount = 0;
  std::int64_t estimatedSeconds = 0;
  std::map<ImportSourceKind, std::int64_t> routeCounts;
  std::vector<ChromeImportRouteBreakdownItem> routeBreakdown;
  std::vector<ChromeImportRouteDecision> routeDecisions;
  std::vector<ChromeSkippedItem> skipped;

  bool operator==(const ChromeImportPlan&) const = default;
};

// Sorts by the source kind's raw text, ascending; stable, with no second key.
void sortRouteBreakdown(std::vector<ChromeImportRouteBreakdownItem>& items);

// Whether, and in which browser tab, the address being imported is open.
struct OpenTabMatch {
  bool matched = false;
  std::optional<std::string> browserAppName;
  std::optional<std::string> title;
  std::optional<std::string> url;
  std::optional<std::int64_t> windowId;
  std::optional<std::int64_t> tabIndex;

  static OpenTabMatch unmatched() { return {}; }
  bool operator==(const OpenTabMatch&) const = default;
};

// An extracted article before it is stored.
struct ArticleImportPreview {
  std::string title;
  std::string sourceUrl;
  std::string content;      // plain text
  std::string contentHtml;  // cleaned HTML
  std::int64_t characterCount = 0;
  std::int64_t wordCount = 0;
  ImportQualityStatus qualityStatus = ImportQualityStatus::ok;
  std::vector<ImportWarning> importWarnings;
  std::int64_t imageCount = 0;
  std::int64_t linkCount = 0;
  ImportSanitizationMode sanitizationMode = ImportSanitizationMode::generic;
  ImportImageCounts imageCounts;
  ArticleImageLocalizationReport imageLocalization;
  std::int64_t contentByteCount = 0;     // at least 0
  double durationMilliseconds = 0;       // at least 0; NaN becomes 0
  std::string author;
  std::optional<Timestamp> publishedAt;

  ArticleImportPreview() = default;
  ArticleImportPreview(std::string title, std::string sourceUrl, std::string content, std::string contentHtml,
                       std::int64_t characterCount, std::int64_t wordCount, ImportQualityStatus qualityStatus,
                       std::vector<ImportWarning> importWarnings, std::int64_t imageCount, std::int64_t linkCount,
                       ImportSanitizationMode sanitizationMode, ImportImageCounts imageCounts,
                       ArticleImageLocalizationReport imageLocalization, std::int64_t contentByteCount,
                       double durationMilliseconds, std::string author, std::optional<Timestamp> publishedAt);

  bool operator==(const ArticleImportPreview&) const = default;
};

struct SingleUrlImportPreview {
  ImportRoute route;
  bool usedFallback = false;
  OpenTabMatch openTab;
  ArticleImportPreview article;
  bool deduplicated = false;

  bool operator==(const SingleUrlImportPreview&) const = default;
};

// What storing a new article gave: the new article, or the one another import stored under the
// same duplicate key after this import's own library check (created false).
struct StoredArticle {
  Article article;
  bool created = true;
  StoredArticle(Article article, bool created = true) : article(std::move(article)), created(created) {}  // NOLINT
};

struct SingleImportResult {
  Article article;
  bool deduplicated = false;     // an existing article was returned instead of a new one
  bool retainedOriginal = false;  // the content-upgrade check kept the stored article unchanged
};

struct ArticleLinkImportProcessingResult {
  ArticleLinkImportRequest request;
  std::optional<Article> article;
  bool deduplicated = false;
  std::string failureReason;  // empty unless the import failed
};

// A queued WeChat link read through a browser tab.
struct WeChatChromeTabCaptureOutcome {
  enum class Kind { captured, needsOpenTab, fallBackToServerPipeline };
  Kind kind = Kind::fallBackToServerPipeline;
  std::optional<ArticleImportPreview> preview;  // captured
  std::string reason;                           // needsOpenTab
};

// The prepared import of one URL before it is stored.
struct ImportDraft {
  ImportRoute route;
  bool usedFallback = false;
  CapturePath capturePath = CapturePath::unknown;
  OpenTabMatch openTab;
  ArticleImportPreview article;
};

}  // namespace ls
