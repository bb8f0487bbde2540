/*
 * Gathers WeChat article candidates from browser tabs and from the sources passed in as callbacks,
 * and sorts them into those to import, duplicates and those whose window is closed. Selection runs
 * first; the re-check takes its import and closed lists later and asks for the open windows again.
 * A failed window listing does not stop either step: it is returned as a source failure beside the
 * lists. No state is held between the two steps, so the caller carries the lists over.
 */
#include "import/runs/wechat_candidate_selection.h"

#include <algorithm>

#include "core/importing/import_source_definition.h"
#include "core/net/url.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/wechat_import_rules.h"

namespace ls {
namespace {

using Candidates = std::vector<WeChatArticleCandidate>;

Candidates concat(Candidates a, const Candidates& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::set<std::string> identityKeys(const Candidates& candidates) {
  std::set<std::string> keys;
  for (const auto& candidate : candidates) keys.insert(candidate.identityKey);
  return keys;
}

}  // namespace

// The switch is asked on every call, so selection and the later re-check can get different
// answers. Both callbacks are tested for being set, because calling an empty std::function throws.
bool WeChatCandidateSources::usesWindows() const {
  return founderFeaturesEnabled && isWeChatWindowImportEnabled && isWeChatWindowImportEnabled() &&
         static_cast<bool>(openWindowCandidates);
}

std::vector<BrowserWeChatArticleCandidate> browserWeChatCandidates(const std::vector<ChromeCaptureWindowSnapshot>& windows) {
  std::vector<BrowserWeChatArticleCandidate> result;
  for (const auto& window : windows) {
    for (const auto& tab : window.tabs) {
      if (!isContentCandidate(tab.url)) continue;
      if (resolveImportRoute(tab.url).sourceKind != ImportSourceKind::wechat) continue;
      auto candidates = WeChatArticleCacheScanner::clipboardArticleCandidates({tab.url});
      if (!candidates.empty()) result.push_back({tab, std::move(candidates.front())});
    }
  }
  return result;
}

CurrentWeChatArticleCandidateSelection currentWeChatArticleCandidateSelection(const WeChatCandidateSources& sources,
                                                                              const Candidates& browserCandidates,
                                                                              std::int64_t cacheHistoryLimit) {
  Candidates internal, database;
  if (sources.founderFeaturesEnabled) {
    // A limit of 0 or less skips the cache source without calling it.
    if (sources.includeWeChatInternalBrowserImport && cacheHistoryLimit >= 1 && sources.internalBrowserCandidates) {
      internal = sources.internalBrowserCandidates(cacheHistoryLimit);
    }
    if (sources.decryptedDbCandidates) database = sources.decryptedDbCandidates();
  }
  // Browser candidates come before database ones, and this order carries through to the duplicate
  // list.
  const Candidates base = concat(browserCandidates, database);

  CurrentWeChatArticleCandidateSelection selection;
  const auto plain = [&](const Candidates& all) {
    selection.importCandidates = WeChatArticleCacheScanner::deduplicate(all);
    selection.duplicateCandidates = duplicateWeChatArticleCandidates(all, selection.importCandidates);
  };
  if (!sources.usesWindows()) {
    plain(base);
  } else {
    // Stays empty only when the listing threw. A listing that succeeds with no windows still
    // counts as an answer and takes the branches below that compare against open keys.
    std::optional<Candidates> windowCandidates;
    try {
      windowCandidates = sources.openWindowCandidates();
    } catch (...) {
      selection.sourceFailure = sources.windowFailure
                                    ? sources.windowFailure(std::current_exception())
                                    : weChatAXEnumerationSourceFailure(false, importFailureReason(std::current_exception()));
    }
    if (!windowCandidates) {
      // Without a window list nothing shows which cached articles are still open, so they are all
      // put down as closed instead of being imported.
      if (sources.includeWeChatInternalBrowserImport) selection.closedWindowCandidates = internal;
      plain(base);
    } else if (sources.includeWeChatInternalBrowserImport) {
      const Candidates open = concat(base, *windowCandidates);
      // Open means present in a browser tab, the database or a listed window. A cached candidate
      // is imported only if its key is among these; the rest go to the closed list.
      const auto openKeys = identityKeys(open);
      Candidates openInternal;
      for (const auto& candidate : internal) {
        (openKeys.contains(candidate.identityKey) ? openInternal : selection.closedWindowCandidates).push_back(candidate);
      }
      selection.importCandidates = WeChatArticleCacheScanner::deduplicate(concat(open, openInternal));
      // Compared with the open candidates only, so a cached copy of an open article is not
      // reported as a duplicate.
      selection.duplicateCandidates = duplicateWeChatArticleCandidates(open, selection.importCandidates);
    } else {
      plain(concat(base, *windowCandidates));
    }
  }
  // Counts what the other sources added to the browser tabs. With tabs A and B and a database copy
  // of B, two are imported and one is a duplicate: 3 - 2 = 1. The sizes are cast to signed so that
  // the subtraction cannot wrap around.
  const auto total = static_cast<std::int64_t>(selection.importCandidates.size() + selection.duplicateCandidates.size() +
                                               selection.closedWindowCandidates.size());
  selection.additionalCandidateCount = std::max<std::int64_t>(0, total - static_cast<std::int64_t>(browserCandidates.size()));
  return selection;
}

ReverifiedWeChatCandidates reverifyWeChatImportCandidatesAgainstOpenWindows(
    const WeChatCandidateSources& sources, Candidates importCandidates, Candidates closedWindowCandidates,
    const std::set<std::string>& browserOpenIdentityKeys) {
  ReverifiedWeChatCandidates result;
  if (!sources.usesWindows()) {
    result.importCandidates = std::move(importCandidates);
    result.closedWindowCandidates = std::move(closedWindowCandidates);
    return result;
  }
  // Starts from the keys open in the browser, so an article still open in a tab stays even when
  // its WeChat window is gone. If the listing throws, these are the only keys, and other
  // candidates except database ones move to the closed list.
  std::set<std::string> openKeys = browserOpenIdentityKeys;
  try {
    for (const auto& candidate : sources.openWindowCandidates()) openKeys.insert(candidate.identityKey);
  } catch (...) {
    result.sourceFailure = sources.windowFailure
                               ? sources.windowFailure(std::current_exception())
                               : weChatAXEnumerationSourceFailure(false, importFailureReason(std::current_exception()));
  }
  // The earlier closed candidates come first; newly closed ones are appended in their import
  // order.
  result.closedWindowCandidates = std::move(closedWindowCandidates);
  for (auto& candidate : importCandidates) {
    if (candidate.sourceFilePath.starts_with("wechat-db:") || openKeys.contains(candidate.identityKey)) {
      result.importCandidates.push_back(std::move(candidate));
    } else {
      result.closedWindowCandidates.push_back(std::move(candidate));
    }
  }
  return result;
}

std::string combinedBrowserImportName(const std::string& browserAppName, std::int64_t weChatCandidateCount) {
  return weChatCandidateCount >= 1 ? browserAppName + " + 微信" : browserAppName;
}

}  // namespace ls
