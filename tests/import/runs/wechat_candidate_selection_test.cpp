/*
 * Covers how WeChat article candidates from browser tabs, the internal browser, a database and
 * open windows are merged into one import list, and how failing sources are tracked. Selection
 * splits its input into importable, duplicate and closed-window candidates; a later check against
 * the open windows can move more of them to closed. BatchSourceFailures then keeps each distinct
 * failure once, records an attempt for it and tells whether a tab belongs to a browser that
 * stopped responding. Sources are plain callbacks, so a case decides what each one returns or
 * throws.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/net/url.h"
#include "import/runs/batch_source_failures.h"
#include "import/runs/wechat_candidate_selection.h"
#include "import/runs/wechat_import_rules.h"

namespace ls {
namespace {

// The key goes into both the URL and the identity, so equal keys make true duplicates and
// different keys never collide. The path is what sets database candidates apart, by its
// "wechat-db:" prefix.
WeChatArticleCandidate candidate(const std::string& key, std::int64_t bytes = 1, const std::string& path = "") {
  const auto url = *Url::parse("https://mp.weixin.qq.com/s?__biz=M&mid=" + key + "&idx=1&sn=" + key);
  return WeChatArticleCandidate(url, url, key, path, std::nullopt, bytes);
}

std::vector<std::string> keys(const std::vector<WeChatArticleCandidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.identityKey);
  return out;
}

// Passing no value for windows makes the listing throw, while an empty list means it worked and
// found no window. The two lead to different outcomes below. The lambdas copy their lists, so the
// result doesn't depend on the arguments staying alive.
WeChatCandidateSources sources(bool founder, bool internalOn, std::vector<WeChatArticleCandidate> internal,
                               std::vector<WeChatArticleCandidate> database,
                               std::optional<std::vector<WeChatArticleCandidate>> windows) {
  WeChatCandidateSources s;
  s.founderFeaturesEnabled = founder;
  s.includeWeChatInternalBrowserImport = internalOn;
  s.internalBrowserCandidates = [internal](std::int64_t) { return internal; };
  s.decryptedDbCandidates = [database] { return database; };
  s.isWeChatWindowImportEnabled = [] { return true; };
  s.openWindowCandidates = [windows]() -> std::vector<WeChatArticleCandidate> {
    if (!windows) throw std::runtime_error("需要辅助功能权限");
    return *windows;
  };
  s.windowFailure = [](const std::exception_ptr&) { return weChatAXEnumerationSourceFailure(true, "需要辅助功能权限"); };
  return s;
}

TEST(WeChatCandidateSelection, FounderFeaturesOffUsesOnlyTheBrowserTabs) {
  // The other sources all have something to offer, so an empty additional count proves that they
  // were ignored and not just empty.
  const auto s = sources(false, true, {candidate("i")}, {candidate("d")}, std::vector{candidate("w")});
  const auto selection = currentWeChatArticleCandidateSelection(s, {candidate("a", 1), candidate("a", 5), candidate("b")}, 10);
  EXPECT_EQ(keys(selection.importCandidates), (std::vector<std::string>{"a", "b"}));
  // Of the two candidates with key "a" the one with 5 bytes replaces the one with 1, yet keeps the
  // first place in the list. The smaller one is reported as the duplicate.
  EXPECT_EQ(selection.importCandidates[0].sourceByteCount, 5);
  EXPECT_EQ(keys(selection.duplicateCandidates), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(selection.closedWindowCandidates.empty());
  EXPECT_FALSE(selection.sourceFailure);
  EXPECT_EQ(selection.additionalCandidateCount, 0);
}

TEST(WeChatCandidateSelection, OpenWindowsDecideWhichInternalCandidatesAreClosed) {
  const auto s = sources(true, true, {candidate("w"), candidate("gone")}, {candidate("d", 1, "wechat-db:群:2025-01-02")},
                         std::vector{candidate("w")});
  const auto selection = currentWeChatArticleCandidateSelection(s, {candidate("b")}, 10);
  // The database candidate needs no open window. "w" comes from both the internal browser and the
  // windows but is imported once and not reported as a duplicate, while "gone" has no window and
  // is closed.
  EXPECT_EQ(keys(selection.importCandidates), (std::vector<std::string>{"b", "d", "w"}));
  EXPECT_EQ(keys(selection.closedWindowCandidates), (std::vector<std::string>{"gone"}));
  EXPECT_TRUE(selection.duplicateCandidates.empty());
  EXPECT_EQ(selection.additionalCandidateCount, 3);
}

TEST(WeChatCandidateSelection, AFailedWindowListingClosesEveryInternalCandidateAndReportsIt) {
  // The listing throws, so nothing confirms that the internal candidates are still open. Both
  // count as closed, the browser tab is unaffected, and the error is carried along as a source
  // failure instead of ending the selection.
  const auto s = sources(true, true, {candidate("i1"), candidate("i2")}, {}, std::nullopt);
  const auto selection = currentWeChatArticleCandidateSelection(s, {candidate("b")}, 10);
  EXPECT_EQ(keys(selection.importCandidates), (std::vector<std::string>{"b"}));
  EXPECT_EQ(keys(selection.closedWindowCandidates), (std::vector<std::string>{"i1", "i2"}));
  ASSERT_TRUE(selection.sourceFailure);
  EXPECT_EQ(selection.sourceFailure->diagnosticCode, "wechat_accessibility_denied");
  EXPECT_EQ(selection.sourceFailure->sourceBundleId, "com.tencent.xinWeChat");
}

TEST(WeChatCandidateSelection, ReverificationMovesClosedCandidatesButKeepsDatabaseOnes) {
  const auto s = sources(true, true, {}, {}, std::vector<WeChatArticleCandidate>{});
  // No window is open, so "a" is moved behind the already closed "old". "db" stays because of its
  // path and "tab" because its key is in the set of browser tabs.
  const auto result = reverifyWeChatImportCandidatesAgainstOpenWindows(
      s, {candidate("a"), candidate("db", 1, "wechat-db:群:2025-01-02"), candidate("tab")}, {candidate("old")},
      {"tab"});
  EXPECT_EQ(keys(result.importCandidates), (std::vector<std::string>{"db", "tab"}));
  EXPECT_EQ(keys(result.closedWindowCandidates), (std::vector<std::string>{"old", "a"}));
  EXPECT_FALSE(result.sourceFailure);

  const auto failing = sources(true, true, {}, {}, std::nullopt);
  const auto failed = reverifyWeChatImportCandidatesAgainstOpenWindows(failing, {candidate("tab")}, {}, {"tab"});
  EXPECT_EQ(keys(failed.importCandidates), (std::vector<std::string>{"tab"}));
  EXPECT_TRUE(failed.sourceFailure);

  // The window listing would throw here too, but with founder features off the candidate stays
  // importable without any window to back it.
  const auto off = sources(false, true, {}, {}, std::nullopt);
  EXPECT_EQ(keys(reverifyWeChatImportCandidatesAgainstOpenWindows(off, {candidate("a")}, {}, {}).importCandidates),
            (std::vector<std::string>{"a"}));
}

TEST(WeChatCandidateSelection, BrowserTabsAndTheCombinedName) {
  ChromeCaptureWindowSnapshot window;
  // Only the first URL is an article: the second has the right host but no article path, the third
  // another host, and the fourth lacks a scheme.
  for (const std::string url : {"https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=aaa",
                                "http://mp.weixin.qq.com/", "https://example.com/a", "mp.weixin.qq.com/s?x"}) {
    ChromeCaptureTabSnapshot tab;
    tab.url = url;
    window.tabs.push_back(tab);
  }
  const auto found = browserWeChatCandidates({window});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].tab.url, window.tabs[0].url);
  EXPECT_EQ(combinedBrowserImportName("Google Chrome", 0), "Google Chrome");
  // The suffix appears as soon as there is an additional candidate.
  EXPECT_EQ(combinedBrowserImportName("Google Chrome", 1), "Google Chrome + 微信");
}

TEST(BatchSourceFailures, ListsAndRecordsEachFailureOnce) {
  std::vector<ImportAttempt> attempts;
  BatchSourceFailures::Environment environment;
  environment.recordAttempt = [&](const ImportAttempt& attempt) { attempts.push_back(attempt); };
  environment.now = [] { return Timestamp{}; };
  environment.browserSource = [](std::int64_t windowId) -> std::optional<ChromiumBrowserSource> {
    if (windowId == 1) return ChromiumBrowserSource::chrome();
    return ChromiumBrowserSource{"Arc", "company.thebrowser.Browser"};
  };
  BatchSourceFailures failures(environment);
  const BrowserSourceFailure timedOut{"Google Chrome", "com.google.Chrome", "chrome_automation_watchdog_timeout", "慢"};
  const BrowserSourceFailure other{"Google Chrome", "com.google.Chrome", "chrome_automation_watchdog_timeout", "另"};
  const BrowserSourceFailure arc{"Arc", "company.thebrowser.Browser", "browser_source_failed", "x"};
  // Failures are compared as whole values. The repeated timedOut is dropped, but other stays since
  // its message differs, so four inputs give three failures and three attempts.
  failures.record({timedOut, timedOut, other, arc});
  EXPECT_EQ(failures.failures(), (std::vector<BrowserSourceFailure>{timedOut, other, arc}));
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[0].result, ImportAttemptResult::sourceFailed);
  EXPECT_EQ(attempts[0].failureReason, "chrome_automation_watchdog_timeout: 慢");

  // Rebuilds the set of unresponsive browsers from the recorded failures, so it has to come after
  // record and before the tab checks. The timeout code puts Chrome in the set; Arc's general
  // failure doesn't.
  failures.resetUnresponsiveFromFailures();
  ChromeCaptureTabSnapshot chromeTab, arcTab;
  chromeTab.windowId = 1;
  arcTab.windowId = 2;
  EXPECT_TRUE(failures.isTabFromUnresponsiveSource(chromeTab));
  EXPECT_FALSE(failures.isTabFromUnresponsiveSource(arcTab));  // a failure, but not an unresponsive one

  // With artifacts off, the failure is still listed for the caller, but no attempt is written.
  environment.persistsArtifacts = false;
  attempts.clear();
  BatchSourceFailures quiet(environment);
  quiet.record(arc);
  EXPECT_TRUE(attempts.empty());
  EXPECT_EQ(quiet.failures().size(), 1u);
}

}  // namespace
}  // namespace ls
