#pragma once

// Which WeChat articles a batch imports: those open as browser tabs, in the WeChat client's
// internal browser caches, in the decrypted group databases and in the client's open article
// windows, de-duplicated by identity key and checked again against the windows still open.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/capture/chrome_capture_snapshots.h"
#include "import/runs/chrome_batch_candidates.h"

namespace ls {

struct WeChatCandidateSources {
  bool founderFeaturesEnabled = false;
  // Requested at construction, and only with founder features on.
  bool includeWeChatInternalBrowserImport = false;
  // Recent candidates in the client's internal browser caches, at most `limit`.
  std::function<std::vector<WeChatArticleCandidate>(std::int64_t limit)> internalBrowserCandidates;
  // Candidates of the decrypted group databases.
  std::function<std::vector<WeChatArticleCandidate>()> decryptedDbCandidates;
  // The WeChat window import switch.
  std::function<bool()> isWeChatWindowImportEnabled;
  // The article candidates of the client's open windows; empty when the machine has no way to
  // list them. Throws when listing fails.
  std::function<std::vector<WeChatArticleCandidate>()> openWindowCandidates;
  // The source failure of a listing error (weChatAXEnumerationSourceFailure).
  std::function<BrowserSourceFailure(const std::exception_ptr&)> windowFailure;

  bool usesWindows() const;
};

// Tabs whose URL is an http(s) WeChat article with a candidate, paired with the first candidate,
// in window and tab order.
std::vector<BrowserWeChatArticleCandidate> browserWeChatCandidates(const std::vector<ChromeCaptureWindowSnapshot>& windows);

CurrentWeChatArticleCandidateSelection currentWeChatArticleCandidateSelection(
    const WeChatCandidateSources& sources, const std::vector<WeChatArticleCandidate>& browserCandidates,
    std::int64_t cacheHistoryLimit);

struct ReverifiedWeChatCandidates {
  std::vector<WeChatArticleCandidate> importCandidates;
  std::vector<WeChatArticleCandidate> closedWindowCandidates;
  std::optional<BrowserSourceFailure> sourceFailure;
};

// Candidates whose window has closed meanwhile move to the closed list; database candidates
// ("wechat-db:" paths) never depend on a window.
ReverifiedWeChatCandidates reverifyWeChatImportCandidatesAgainstOpenWindows(
    const WeChatCandidateSources& sources, std::vector<WeChatArticleCandidate> importCandidates,
    std::vector<WeChatArticleCandidate> closedWindowCandidates, const std::set<std::string>& browserOpenIdentityKeys);

// The capture source's name, with " + 微信" when the batch has WeChat candidates.
std::string combinedBrowserImportName(const std::string& browserAppName, std::int64_t weChatCandidateCount);

}  // namespace ls
