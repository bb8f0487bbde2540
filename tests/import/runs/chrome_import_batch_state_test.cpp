/*
 * Tests the filtering passes of ChromeImportBatchState, which decide for each open tab or WeChat
 * candidate whether it is skipped or stays pending, and how item outcomes are classed for timing.
 * Builders turn URLs into window snapshots, candidates and stored articles. A Harness supplies the
 * library lookup and gathers attempts, reports and runs through callbacks. Filtering fills the
 * state's pending and skipped lists and its counters, so most tests compare those lists in order.
 * Tab and WeChat passes share the skip list, and article tabs on WeChat are left by the first for
 * the second.
 */
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/importing/import_source_definition.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/runs/chrome_import_batch_state.h"

namespace ls {
namespace {

const std::string kWeChatA = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=aaa";
// Differs from the first link in mid and sn, which makes it another article of the same account.
const std::string kWeChatB = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2&idx=1&sn=bbb";
const std::string kFeishu = "https://example.feishu.cn/docx/abc";

ChromeCaptureTabSnapshot tab(std::string url, std::string title = "Title") {
  ChromeCaptureTabSnapshot t;
  t.windowId = 1;
  t.windowIndex = 1;
  t.url = std::move(url);
  t.title = std::move(title);
  return t;
}

// Overwrites the window and index fields that tab() set, numbering windows and tabs from 1, so a
// tab's place in the nested list is what counts.
std::vector<ChromeCaptureWindowSnapshot> windows(std::vector<std::vector<ChromeCaptureTabSnapshot>> tabsPerWindow) {
  std::vector<ChromeCaptureWindowSnapshot> result;
  std::int64_t index = 0;
  for (auto& tabs : tabsPerWindow) {
    ChromeCaptureWindowSnapshot w;
    w.index = ++index;
    w.windowId = index;
    std::int64_t tabIndex = 0;
    for (auto& t : tabs) {
      t.windowId = index;
      t.windowIndex = index;
      t.index = ++tabIndex;
    }
    w.tabs = std::move(tabs);
    result.push_back(std::move(w));
  }
  return result;
}

WeChatArticleCandidate weChat(const std::string& url) {
  // The dereference requires a URL that is recognised as a WeChat article, which holds for the two
  // constants above.
  return *WeChatArticleCacheScanner::clipboardArticleCandidate(url);
}

Article stored(std::int64_t id, std::string url, bool good) {
  Article a;
  a.id = id;
  a.title = "Stored " + std::to_string(id);
  a.sourceUrl = std::move(url);
  // A body of 800 characters with matching counts makes a complete article, so the quality flags
  // below are what separates a good copy from a weak one.
  a.content = std::string(800, 'x');
  a.contentHtml = "<p>" + a.content + "</p>";
  a.characterCount = a.contentLength = 800;
  a.wordCount = 1;
  a.completedAt = timestampFromSeconds(1'700'000'000);
  if (!good) {
    // A copy marked like this does not block a new import: the tab passes the filter and carries
    // the stored article along to be refreshed.
    a.qualityStatus = ImportQualityStatus::needsReview;
    a.importWarnings = {ImportWarning::shortText};
  }
  return a;
}

struct Harness {
  std::map<std::string, Article> library;
  std::vector<ImportAttempt> attempts;
  std::vector<ChromeImportProgress> reports;
  std::vector<ImportTimingRunSample> runs;
  // High enough never to run out in a normal test. A test lowers it to stop the batch after a
  // given number of checks.
  int checksLeft = 1'000'000;
  bool persists = true;

  ChromeImportBatchState make() {
    ChromeImportBatchEnvironment environment;
    environment.findArticle = [this](const std::string& key) -> std::optional<Article> {
      // The lookup is by exact key, so it finds an article just when store() filed it under the
      // same normalized URL.
      if (const auto found = library.find(key); found != library.end()) return found->second;
      return std::nullopt;
    };
    environment.recordAttempt = [this](const ImportAttempt& attempt) {
      // The attempt is kept before the throw, so tests can still count attempts while each one
      // also exercises the error path.
      attempts.push_back(attempt);
      throw std::runtime_error("disk full");  // dropped: the batch goes on
    };
    environment.recordRun = [this](const ImportTimingRunSample& run) { runs.push_back(run); };
    environment.progress = [this](const ChromeImportProgress& progress) { reports.push_back(progress); };
    environment.isCurrent = [this] { return checksLeft-- > 0; };
    // Copied when the state is made, so persists must be set before make(). The counter in
    // isCurrent is read live instead.
    environment.persistsArtifacts = persists;
    environment.now = [] { return timestampFromSeconds(1'717'200'000); };
    ChromeImportBatchState state(std::move(environment), "RUN-1");
    state.browserAppName = "Google Chrome";
    // These tests don't call beginEstimate, so an estimator is supplied here.
    state.estimator = ImportProgressEstimator();
    return state;
  }
  // Uses the normalized URL as the key. Storing under the raw URL could make the lookup miss a
  // copy that is there.
  void store(const Article& article) { library[normalizeImportUrlForDedup(article.sourceUrl)] = article; }
};

std::vector<std::pair<std::string, ChromeSkipReason>> skips(const ChromeImportBatchState& state) {
  std::vector<std::pair<std::string, ChromeSkipReason>> out;
  for (const auto& item : state.skippedItems) out.emplace_back(item.url, item.reason);
  return out;
}

TEST(ChromeImportBatchFiltering, TabPassDecidesEachTabByTheFirstTestThatApplies) {
  // Tab 8 expects a deferred skip, which depends on the route table. Checking the route first
  // makes a changed table fail here with a clear cause.
  ASSERT_EQ(resolveImportRoute(kFeishu).priority, ImportPriority::deferred);
  Harness harness;
  harness.store(stored(7, "https://news.example/kept", true));
  harness.store(stored(8, "https://news.example/weak", false));
  auto state = harness.make();
  const auto tabs = windows({{
      tab("http://localhost:5173/app"),                 // 0 the app's own page
      tab("http://127.0.0.1/", "larkspan reader"),      // 1 the app's own page
      tab("ftp://files.example/a"),                     // 2 unsupported
      tab("about:blank"),                               // 3 unsupported
      tab("https://blog.example/post-1", "Post"),       // 4 pending
      tab("https://blog.example/post-1", "Again"),      // 5 duplicate
      tab("https://blog.example/search?q=x", "Find"),   // 6 functional
      tab("https://blog.example/search?q=x", "Find 2"), // 7 duplicate of a skipped key
      tab(kFeishu, "Doc"),                              // 8 deferred
      tab("https://news.example/kept", "Kept"),         // 9 in the library
      tab("https://news.example/weak", "Weak"),         // 10 pending, refreshes the weak copy
      tab(kWeChatA, "WeChat"),                          // 11 left to the WeChat pass
      tab("https://mp.weixin.qq.com/", "WeChat home"),  // 12 WeChat route without an article
      tab("https://board.example/", "Dashboard"),       // 13 functional
  }});
  ASSERT_EQ(state.filterTabs(tabs), ChromeImportBatchState::Pass::finished);

  using R = ChromeSkipReason;
  // The order of the tests matters. Tab 7 is both functional and a repeat of tab 6, and is
  // reported as a duplicate, so the key of a skipped tab is remembered and compared before the
  // functional test.
  EXPECT_EQ(skips(state), (std::vector<std::pair<std::string, R>>{
                              {"http://localhost:5173/app", R::localAppUrl},
                              {"http://127.0.0.1/", R::localAppUrl},
                              {"ftp://files.example/a", R::unsupportedUrl},
                              {"about:blank", R::unsupportedUrl},
                              {"https://blog.example/post-1", R::duplicateInBatch},
                              {"https://blog.example/search?q=x", R::nonArticleSurface},
                              {"https://blog.example/search?q=x", R::duplicateInBatch},
                              {kFeishu, R::deferredDomain},
                              {"https://news.example/kept", R::existingInLibrary},
                              {"https://mp.weixin.qq.com/", R::unsupportedUrl},
                              {"https://board.example/", R::nonArticleSurface},
                          }));
  // The entry describes the repeated tab with its own title, not the title of the first tab with
  // that URL.
  EXPECT_EQ(state.skippedItems[4].title, "Again");
  EXPECT_EQ(state.skippedItems[8].existingArticleId, 7);
  EXPECT_EQ(state.skippedItems[8].existingCompletedAt, timestampFromSeconds(1'700'000'000));

  ASSERT_EQ(state.pendingTabs.size(), 2u);
  // The sequence is the position among all scanned tabs, so the two pending ones keep 4 and 10
  // rather than 0 and 1.
  EXPECT_EQ(state.pendingTabs[0].sequence, 4);
  EXPECT_FALSE(state.pendingTabs[0].refreshExisting.has_value());
  EXPECT_EQ(state.pendingTabs[1].sequence, 10);
  // The weak library copy travels with the pending tab, while a good copy under the same test ends
  // in a skip.
  ASSERT_TRUE(state.pendingTabs[1].refreshExisting.has_value());
  EXPECT_EQ(state.pendingTabs[1].refreshExisting->id, 8);

  // Of 14 tabs, 2 are pending and 1 is left to the WeChat pass, which gives 11 skips. Adding the 2
  // pending ones gives the 13 processed.
  EXPECT_EQ(state.skippedFastCount, 11);
  EXPECT_EQ(state.processedCount, 13);  // the WeChat article tab is neither skipped nor passed here
  EXPECT_EQ(harness.attempts.size(), 11u);
  // Attempts follow the order of the skips, so index 9 is the WeChat home page and index 5 the
  // search page. The home page counts as WeChat by its route even though it holds no article.
  EXPECT_EQ(harness.attempts[9].sourceKind, ImportSourceKind::wechat);
  EXPECT_TRUE(harness.attempts[5].isFunctionalSurface);
  EXPECT_EQ(harness.attempts[5].result, ImportAttemptResult::skipped);
  // One report for each tab processed, whether skipped or passed on, and none for the WeChat
  // article tab.
  EXPECT_EQ(harness.reports.size(), 13u);
  EXPECT_EQ(harness.reports.back().skippedFast, 11);
}

TEST(ChromeImportBatchFiltering, SequencesCountSkippedTabsAcrossWindows) {
  Harness harness;
  auto state = harness.make();
  state.filterTabs(windows({{tab("about:blank"), tab("https://a.example/1"), tab("https://a.example/2")},
                            {tab("chrome://newtab"), tab("https://a.example/3")}}));
  std::vector<std::int64_t> sequences;
  for (const auto& pending : state.pendingTabs) sequences.push_back(pending.sequence);
  // The numbers run on across windows: the first holds 0 to 2 and the second 3 and 4. The skipped
  // tabs at 0 and 3 leave gaps, which keeps the original tab order recoverable.
  EXPECT_EQ(sequences, (std::vector<std::int64_t>{1, 2, 4}));
}

TEST(ChromeImportBatchFiltering, TabSkipsAreDryRunsWithoutArtifactsButWeChatSkipsAreAlwaysRecorded) {
  Harness harness;
  harness.persists = false;
  auto state = harness.make();
  state.filterTabs(windows({{tab("about:blank")}}));
  EXPECT_TRUE(harness.attempts.empty());
  state.filterWeChatCandidates({weChat(kWeChatA)}, {}, {});
  ASSERT_EQ(harness.attempts.size(), 1u);
  EXPECT_EQ(harness.attempts[0].capturePath, CapturePath::fallbackUrlFetch);
  EXPECT_EQ(harness.attempts[0].entryPoint, ImportEntryPoint::appleScript);
  // Both skips are counted although just the WeChat one was recorded as an attempt.
  EXPECT_EQ(state.skippedCount, 2);
}

TEST(ChromeImportBatchFiltering, WeChatPassSkipsDuplicatesClosedWindowsAndLibraryCopies) {
  Harness harness;
  // Stored under the redacted URL of the candidate, since that is the address the library lookup
  // has to match.
  const auto good = stored(9, weChat(kWeChatB).redactedURL.string(), true);
  harness.store(good);
  auto state = harness.make();
  // The arguments are duplicates found earlier, candidates of closed windows, and the candidates
  // still to be judged. They are handled in that order, which fixes the order of the skips below.
  ASSERT_EQ(state.filterWeChatCandidates({weChat(kWeChatA)}, {weChat(kWeChatB)},
                                         {weChat(kWeChatA), weChat(kWeChatA), weChat(kWeChatB)}),
            ChromeImportBatchState::Pass::finished);
  using R = ChromeSkipReason;
  // Being in the first two lists does not mark an article as seen. A is skipped there, yet its
  // first entry in the third list goes on and its second is the duplicate. B likewise reaches the
  // library check instead of being called a duplicate.
  std::vector<std::pair<std::string, R>> expected = {{weChat(kWeChatA).redactedURL.string(), R::duplicateInBatch},
                                                     {weChat(kWeChatB).redactedURL.string(), R::closedWeChatWindow},
                                                     {weChat(kWeChatA).redactedURL.string(), R::duplicateInBatch},
                                                     {weChat(kWeChatB).redactedURL.string(), R::existingInLibrary}};
  EXPECT_EQ(skips(state), expected);
  // A candidate without a usable title gets this generic one, while a skip for a library copy
  // shows the stored article's title.
  EXPECT_EQ(state.skippedItems[0].title, "微信文章");
  EXPECT_EQ(state.skippedItems[3].title, good.title);
  EXPECT_EQ(state.skippedItems[3].existingArticleId, 9);
  ASSERT_EQ(state.pendingWeChatCandidates.size(), 1u);
  EXPECT_EQ(harness.reports.back().currentTitle, good.title);
  // Reports 0 and 1 belong to the first two lists, so index 2 is the first candidate of the third.
  EXPECT_EQ(harness.reports[2].currentTitle, "微信文章");  // the candidate that goes on
}

TEST(ChromeImportBatchFiltering, ABatchThatStopsBeingCurrentEndsAsCancelled) {
  Harness harness;
  harness.checksLeft = 2;  // the first tab, its check after passing, then no more
  auto state = harness.make();
  EXPECT_EQ(state.filterTabs(windows({{tab("https://a.example/1"), tab("https://a.example/2")}})),
            ChromeImportBatchState::Pass::cancelled);
  // The tab that passed before the stop stays in the list, so a cancelled batch keeps what it had
  // reached.
  EXPECT_EQ(state.pendingTabs.size(), 1u);
  // Building the result is also what records the timing run, here with the cancelled outcome.
  const auto result = state.makeResult(true);
  EXPECT_TRUE(result.cancelled);
  ASSERT_EQ(harness.runs.size(), 1u);
  EXPECT_EQ(harness.runs[0].outcome, ImportTimingOutcome::cancelled);
  EXPECT_EQ(harness.runs[0].sourceKey, "chrome_extension");
  EXPECT_EQ(harness.runs[0].runID, "RUN-1");
}

TEST(ChromeImportBatchFiltering, ImportableCountLeavesWeChatTabsToTheCandidates) {
  Harness harness;
  const auto find = [&](const std::string&) -> std::optional<Article> { return std::nullopt; };
  const auto tabs = windows({{tab("https://a.example/1"), tab(kWeChatA), tab("https://a.example/1"),
                              tab("http://localhost:3000/"), tab(kFeishu)}});
  // The plain article counts once and its repeat, the localhost page and the deferred document add
  // nothing. The WeChat tab is not counted as a tab, or A would count twice, and the two
  // candidates bring the total to 3.
  EXPECT_EQ(ChromeImportBatchState::countImportableCandidates(tabs, {weChat(kWeChatA), weChat(kWeChatB)}, find), 3);
  // An error from the library lookup reaches the caller instead of being taken for "not found",
  // which would give a count that is too high.
  EXPECT_THROW(ChromeImportBatchState::countImportableCandidates(
                   tabs, {}, [](const std::string&) -> std::optional<Article> { throw std::runtime_error("db"); }),
               std::runtime_error);
}

TEST(ChromeImportBatchFiltering, WithoutAProgressCallbackSkipsStillCount) {
  // Callbacks for progress and attempts are left empty, so the counters have to be kept
  // independently of reporting.
  ChromeImportBatchEnvironment environment;
  environment.findArticle = [](const std::string&) -> std::optional<Article> { return std::nullopt; };
  ChromeImportBatchState quiet(environment, "RUN-2");
  quiet.estimator = ImportProgressEstimator();
  quiet.filterTabs(windows({{tab("about:blank"), tab("https://a.example/1")}}));
  EXPECT_EQ(quiet.skippedCount, 1);
  EXPECT_EQ(quiet.processedCount, 2);
  EXPECT_EQ(quiet.skippedFastCount, 1);
}

TEST(ChromeImportBatchTiming, ItemOutcomes) {
  CapturedChromeTabCandidate candidate;
  ArticleImportPreview preview;
  const auto prepared = [&](std::vector<ImportWarning> warnings) {
    // The shared preview has its warnings replaced on each call, so no case inherits those of the
    // one before.
    preview.importWarnings = std::move(warnings);
    return ChromeTabBatchOutcome::processedOutcome(ChromeTabProcessingOutcome::prepared(candidate, preview));
  };
  using O = ImportTimingOutcome;
  EXPECT_EQ(ChromeImportBatchState::timingOutcome(prepared({})), O::succeeded);
  // A prepared preview with a quality warning is not a success for timing, although processing
  // itself did not fail.
  EXPECT_EQ(ChromeImportBatchState::timingOutcome(prepared({ImportWarning::shortText})), O::skipped);
  // Time-outs are told apart by the code at the start of the reason text. The same failure with
  // the text "boom" is an ordinary failure.
  EXPECT_EQ(ChromeImportBatchState::timingOutcome(ChromeTabBatchOutcome::processedOutcome(
                ChromeTabProcessingOutcome::failed(candidate, "item_watchdog_timeout: x"))),
            O::timedOut);
  EXPECT_EQ(ChromeImportBatchState::timingOutcome(
                ChromeTabBatchOutcome::processedOutcome(ChromeTabProcessingOutcome::failed(candidate, "boom"))),
            O::failed);
  ChromeTabSkipOutcome skip;
  // This skip means the browser did not answer, so it is timed as a time-out, unlike a skip
  // decided by content.
  skip.reason = ChromeSkipReason::sourceUnresponsive;
  EXPECT_EQ(ChromeImportBatchState::timingOutcome(ChromeTabBatchOutcome::skip(skip)), O::timedOut);
  skip.reason = ChromeSkipReason::shortText;
  EXPECT_EQ(ChromeImportBatchState::timingOutcome(ChromeTabBatchOutcome::skip(skip)), O::skipped);
  // For a whole-source failure the failure's code decides: a wall-clock code is a time-out, and
  // the unknown code "x" below falls back to failed.
  EXPECT_EQ(ChromeImportBatchState::timingOutcome(ChromeTabBatchOutcome::failure(
                {}, {"Chrome", "c", "browser_source_wall_clock_exceeded", "slow"})),
            O::timedOut);
  EXPECT_EQ(ChromeImportBatchState::timingOutcome(ChromeTabBatchOutcome::failure({}, {"Chrome", "c", "x", "y"})),
            O::failed);
}

}  // namespace
}  // namespace ls
