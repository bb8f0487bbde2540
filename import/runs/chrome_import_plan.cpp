/*
 * Sorts each open tab, in window order, into a skip with its reason or a content candidate, and
 * sets WeChat article tabs aside. These go to selectWeChat as one list, and its import, duplicate
 * and closed-window lists are then filed in that order. Builder gathers both passes: they share
 * one set of seen keys, so a page met as a tab blocks a later WeChat candidate with the same key.
 * The per-route totals are flattened and sorted last, once every candidate has been counted.
 */
#include "import/runs/chrome_import_plan.h"

#include <map>
#include <set>

#include "core/importing/import_source_definition.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/chrome_import_batch_state.h"
#include "import/runs/wechat_candidate_selection.h"

namespace ls {
namespace {

constexpr std::string_view kWeChatSkipTitle = "微信文章";
constexpr std::string_view kWeChatDecisionTitle = "微信内置浏览器";

// Collects the plan while the passes run. The breakdown map is ordered by its text key, so
// breakdownOrder separately keeps the order in which the groups first appeared.
struct Builder {
  ChromeImportPlan plan;
  std::set<std::string> seen;
  struct Entry {
    ImportRoute route;
    ChromeImportAction action;
    std::int64_t count = 0;
  };
  std::map<std::string, Entry> breakdown;
  std::vector<std::string> breakdownOrder;

  // Files one item twice, in the skipped list and in the route decisions. The two titles differ
  // only for a WeChat candidate without a browser tab; the decision has no source kind, because a
  // plain skip is not counted under a route.
  void skip(std::int64_t windowIndex, std::int64_t windowId, std::int64_t tabIndex, const std::string& decisionTitle,
            const std::string& skippedTitle, const std::string& url, ChromeSkipReason reason) {
    plan.skipped.push_back({skippedTitle, url, reason, std::nullopt, std::nullopt});
    plan.routeDecisions.push_back(
        {windowIndex, windowId, tabIndex, decisionTitle, url, std::nullopt, ChromeImportAction::skip, reason});
  }

  // Also called for deferred tabs, so contentCandidateCount is the importable plus the deferred
  // count, and the estimated seconds include both.
  ChromeImportAction countContent(const ImportRoute& route, bool deferred) {
    ++plan.contentCandidateCount;
    ++plan.routeCounts[route.sourceKind];
    plan.estimatedSeconds += route.estimatedSeconds;
    const ChromeImportAction action = routeAction(route, deferred);
    const std::string key = std::string(toRaw(route.sourceKind)) + "|" + std::string(toRaw(action));
    // A group keeps the route of its first member. Later members with the same source kind and
    // action only raise the count, so the priority, DOM strategy and fallback policy shown for the
    // group are the first one's.
    auto [entry, inserted] = breakdown.try_emplace(key, Entry{route, action, 0});
    if (inserted) breakdownOrder.push_back(key);
    ++entry->second.count;
    return action;
  }
};

}  // namespace

ChromeImportPlan buildChromeImportPlan(const ChromeImportPlanInputs& inputs) {
  Builder b;
  std::vector<BrowserWeChatArticleCandidate> browserWeChat;
  std::int64_t tabCount = 0;
  for (const auto& window : inputs.windows) {
    for (const auto& tab : window.tabs) {
      ++tabCount;
      const auto skip = [&](ChromeSkipReason reason) {
        b.skip(window.index, window.windowId, tab.index, tab.title, tab.title, tab.url, reason);
      };
      if (isLocalLarkspanUrl(tab.url, tab.title)) {
        skip(ChromeSkipReason::localAppUrl);
        continue;
      }
      if (!isContentCandidate(tab.url)) {
        skip(ChromeSkipReason::unsupportedUrl);
        continue;
      }
      const ImportRoute route = resolveImportRoute(tab.url);
      if (route.sourceKind == ImportSourceKind::wechat) {
        // The scanner decides whether the address is a usable article; only the first candidate is
        // kept, together with its tab, so that the tab's position and title can be found again
        // after the selection.
        auto candidates = WeChatArticleCacheScanner::clipboardArticleCandidates({tab.url});
        if (candidates.empty()) {
          skip(ChromeSkipReason::unsupportedUrl);
        } else {
          browserWeChat.push_back({tab, std::move(candidates.front())});
        }
        continue;
      }
      const std::string key = normalizeImportUrlForDedup(tab.url);
      if (key.empty()) {
        skip(ChromeSkipReason::unsupportedUrl);
        continue;
      }
      if (const auto reason = skipReasonForNonArticleSurface(tab.url, tab.title)) {
        skip(*reason);
        continue;
      }
      if (b.seen.contains(key)) {
        skip(ChromeSkipReason::duplicateInBatch);
        continue;
      }
      // Inserted before the library look-up, so of two tabs with the same library article the
      // first is reported as existingInLibrary and the second as duplicateInBatch.
      b.seen.insert(key);
      if (const auto match = inputs.findArticle(key); match && !allowsRefresh(*match)) {
        skip(ChromeSkipReason::existingInLibrary);
        continue;
      }
      const bool deferred = route.sourceKind == ImportSourceKind::feishu && route.priority == ImportPriority::deferred;
      const ChromeImportAction action = b.countContent(route, deferred);
      // A deferred tab is both content and skipped: it has a source kind and a skip reason in its
      // decision, but does not raise importableCandidateCount.
      if (deferred) {
        ++b.plan.deferredCandidateCount;
        b.plan.skipped.push_back({tab.title, tab.url, ChromeSkipReason::deferredDomain, std::nullopt, std::nullopt});
        b.plan.routeDecisions.push_back({window.index, window.windowId, tab.index, tab.title, tab.url,
                                         route.sourceKind, action, ChromeSkipReason::deferredDomain});
      } else {
        ++b.plan.importableCandidateCount;
        b.plan.routeDecisions.push_back(
            {window.index, window.windowId, tab.index, tab.title, tab.url, route.sourceKind, action, std::nullopt});
      }
    }
  }

  std::vector<WeChatArticleCandidate> browserCandidates;
  // Copied, not moved: takeTab still compares against the candidates in browserWeChat.
  for (const auto& item : browserWeChat) browserCandidates.push_back(item.candidate);
  // Without a selector the candidate lists are empty; WeChat tabs then count as scanned but get no
  // decision.
  const CurrentWeChatArticleCandidateSelection selection =
      inputs.selectWeChat ? inputs.selectWeChat(browserCandidates) : CurrentWeChatArticleCandidateSelection{};

  // The browser tab of a candidate, taken out so that it matches no other candidate.
  const auto takeTab = [&](const WeChatArticleCandidate& candidate) -> std::optional<ChromeCaptureTabSnapshot> {
    for (auto it = browserWeChat.begin(); it != browserWeChat.end(); ++it) {
      if (it->candidate == candidate) {
        // Copied out before the erase destroys the element. The loop must end here, since erasing
        // invalidates the iterator.
        auto tab = it->tab;
        browserWeChat.erase(it);
        return tab;
      }
    }
    return std::nullopt;
  };

  std::int64_t position = 0;
  for (const auto& candidate : selection.importCandidates) {
    const std::string url = candidate.redactedURL.string();
    const auto tab = takeTab(candidate);
    const std::int64_t windowIndex = tab ? tab->windowIndex : -1, windowId = tab ? tab->windowId : -1;
    // A candidate without a tab gets window -1 and its place in the selection as tab index.
    const std::int64_t tabIndex = tab ? tab->index : position;
    const std::string decisionTitle = tab ? tab->title : std::string(kWeChatDecisionTitle);
    const std::string skippedTitle = tab ? tab->title : std::string(kWeChatSkipTitle);
    // Advanced before the skips below, so a skipped candidate still uses up its place and the
    // later ones keep theirs.
    ++position;
    const std::string key = normalizeImportUrlForDedup(url);
    if (key.empty() || b.seen.contains(key)) {
      b.skip(windowIndex, windowId, tabIndex, decisionTitle, skippedTitle, url, ChromeSkipReason::duplicateInBatch);
      continue;
    }
    // Same order as in the tab pass: the key is claimed before the library is asked.
    b.seen.insert(key);
    if (const auto match = inputs.findArticle(key); match && !allowsRefresh(*match)) {
      b.skip(windowIndex, windowId, tabIndex, decisionTitle, skippedTitle, url, ChromeSkipReason::existingInLibrary);
      continue;
    }
    const ImportRoute route = resolveImportRoute(url);
    const ChromeImportAction action = b.countContent(route, false);
    ++b.plan.importableCandidateCount;
    b.plan.routeDecisions.push_back(
        {windowIndex, windowId, tabIndex, decisionTitle, url, route.sourceKind, action, std::nullopt});
  }
  const auto importCount = static_cast<std::int64_t>(selection.importCandidates.size());
  std::int64_t q = 0;
  // Runs after the import candidates, so when equal candidates stand in both lists the import one
  // takes the browser tab first. Indexes without a tab go on from the import list: with 3 import
  // and 2 duplicate candidates, the duplicates get 3 and 4 and the closed windows start at 5.
  for (const auto& candidate : selection.duplicateCandidates) {
    const auto tab = takeTab(candidate);
    b.skip(tab ? tab->windowIndex : -1, tab ? tab->windowId : -1, tab ? tab->index : importCount + q,
           tab ? tab->title : std::string(kWeChatDecisionTitle), tab ? tab->title : std::string(kWeChatSkipTitle),
           candidate.redactedURL.string(), ChromeSkipReason::duplicateInBatch);
    ++q;
  }
  const auto duplicateCount = static_cast<std::int64_t>(selection.duplicateCandidates.size());
  std::int64_t r = 0;
  for (const auto& candidate : selection.closedWindowCandidates) {
    // No tab is looked up for a closed window, so the window is -1 and the fixed titles are used
    // throughout.
    b.skip(-1, -1, importCount + duplicateCount + r, std::string(kWeChatDecisionTitle), std::string(kWeChatSkipTitle),
           candidate.redactedURL.string(), ChromeSkipReason::closedWeChatWindow);
    ++r;
  }

  for (const auto& key : b.breakdownOrder) {
    const auto& entry = b.breakdown.at(key);
    b.plan.routeBreakdown.push_back({entry.route.sourceKind, entry.count, entry.route.priority,
                                     entry.route.domStrategy, entry.route.fallbackPolicy, entry.action});
  }
  sortRouteBreakdown(b.plan.routeBreakdown);

  b.plan.browserAppName = combinedBrowserImportName(
      inputs.browserAppName, static_cast<std::int64_t>(browserCandidates.size()) + selection.additionalCandidateCount);
  // All additional candidates together count as one more window, but singly as tabs: 2 windows
  // with 10 tabs and 3 additional candidates give 3 windows and 13 tabs.
  b.plan.scannedWindowCount =
      static_cast<std::int64_t>(inputs.windows.size()) + (selection.additionalCandidateCount > 0 ? 1 : 0);
  b.plan.scannedTabCount = tabCount + selection.additionalCandidateCount;
  // A member of a local is not moved implicitly on return, so without std::move the whole plan
  // would be copied.
  return std::move(b.plan);
}

}  // namespace ls
