#pragma once

// The values that carry one tab or one WeChat article through a browser batch import.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/importing/import_route.h"
#include "core/importing/import_vocabulary.h"
#include "core/records/article.h"
#include "core/time/timestamp.h"
#include "core/wechat/wechat_article_candidate.h"
#include "import/capture/browser_source_failure.h"
#include "import/capture/chrome_capture_snapshots.h"
#include "import/runs/import_run_types.h"

namespace ls {

struct PendingChromeTabCandidate {
  // The tab's ordinal among all tabs of the batch, skipped ones included.
  std::int64_t sequence = 0;
  ChromeCaptureTabSnapshot tab;
  ImportRoute route;
  // The stored article this tab refreshes instead of creating a new one.
  std::optional<Article> refreshExisting;
};

struct CapturedChromeTabCandidate {
  // The position among the pending tabs (0, 1, 2 … without gaps): outcomes are applied in this order.
  std::int64_t sequence = 0;
  ChromeCaptureTabSnapshot tab;
  ImportRoute route;
  std::optional<Article> refreshExisting;
  std::string html;
};

struct ChromeTabSkipOutcome {
  ChromeCaptureTabSnapshot tab;
  ChromeSkipReason reason = ChromeSkipReason::unsupportedUrl;
  ImportRoute route;
  CapturePath capturePath = CapturePath::unknown;
  std::vector<ImportWarning> warnings;
  std::int64_t contentLength = 0;
  std::optional<std::int64_t> matchedArticleId;
  std::optional<Timestamp> existingCompletedAt;
  bool isFunctionalSurface = false;
};

struct ChromeTabProcessingOutcome {
  enum class Kind { prepared, failed };
  Kind kind = Kind::failed;
  CapturedChromeTabCandidate candidate;
  std::optional<ArticleImportPreview> preview;  // prepared
  std::string failureReason;                    // failed

  static ChromeTabProcessingOutcome prepared(CapturedChromeTabCandidate candidate, ArticleImportPreview preview);
  static ChromeTabProcessingOutcome failed(CapturedChromeTabCandidate candidate, std::string reason);
};

struct ChromeTabBatchOutcome {
  enum class Kind { skip, processed, sourceFailure };
  Kind kind = Kind::skip;
  std::optional<ChromeTabSkipOutcome> skipOutcome;
  std::optional<ChromeTabProcessingOutcome> processed;
  ChromeCaptureTabSnapshot sourceFailureTab;
  std::optional<BrowserSourceFailure> sourceFailure;

  static ChromeTabBatchOutcome skip(ChromeTabSkipOutcome outcome);
  static ChromeTabBatchOutcome processedOutcome(ChromeTabProcessingOutcome outcome);
  static ChromeTabBatchOutcome failure(ChromeCaptureTabSnapshot tab, BrowserSourceFailure failure);

  // The tab of whichever case it holds.
  const ChromeCaptureTabSnapshot& tab() const;
  // The capture path its timing sample records: a skip's own, the processed route's, or unknown.
  CapturePath timingCapturePath() const;
};

struct PendingWeChatArticleCandidate {
  WeChatArticleCandidate candidate;
  // The stored WeChat article this candidate repairs.
  std::optional<Article> repairExisting;
};

struct BrowserWeChatArticleCandidate {
  ChromeCaptureTabSnapshot tab;
  WeChatArticleCandidate candidate;
};

struct CurrentWeChatArticleCandidateSelection {
  std::vector<WeChatArticleCandidate> importCandidates;
  std::vector<WeChatArticleCandidate> duplicateCandidates;
  std::vector<WeChatArticleCandidate> closedWindowCandidates;
  std::optional<BrowserSourceFailure> sourceFailure;
  std::int64_t additionalCandidateCount = 0;
};

}  // namespace ls
