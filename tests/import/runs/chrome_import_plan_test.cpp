/*
 * Feeds made-up browser windows, an article lookup and a WeChat selector into
 * buildChromeImportPlan, then checks the counts, the decision list and the breakdown that come
 * back. The selector runs the real candidate selection, so tab links and cache-only links are
 * merged as they would be in a run; only the sources behind it are replaced. Decisions are
 * compared by position, which makes the order of the tabs in each test part of what is checked.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/linkimport/import_url_dedup.h"
#include "core/wechat/wechat_article_cache_scanner.h"
#include "import/runs/chrome_import_plan.h"
#include "import/runs/wechat_candidate_selection.h"

namespace ls {
namespace {

const std::string kPlannedWeChatA = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=1&idx=1&sn=aaa";
const std::string kPlannedWeChatB = "https://mp.weixin.qq.com/s?__biz=MzA5&mid=2&idx=1&sn=bbb";

ChromeCaptureWindowSnapshot window(std::int64_t id, std::vector<std::pair<std::string, std::string>> tabs) {
  ChromeCaptureWindowSnapshot w;
  // The two window numbers differ on purpose: window(1, ...) has windowIndex 1 but windowId 101,
  // so a plan that mixed them up would fail the position checks.
  w.index = id;
  w.windowId = 100 + id;
  std::int64_t index = 0;
  for (auto& [url, title] : tabs) {
    ChromeCaptureTabSnapshot t;
    t.windowId = w.windowId;
    t.windowIndex = id;
    // Raised before use, so the first tab has index 1, not 0.
    t.index = ++index;
    t.url = url;
    t.title = title;
    w.tabs.push_back(t);
  }
  return w;
}

ChromeImportPlanInputs inputs(std::vector<ChromeCaptureWindowSnapshot> windows,
                              std::vector<WeChatArticleCandidate> cacheOnly = {}) {
  ChromeImportPlanInputs in;
  in.windows = std::move(windows);
  in.browserAppName = "Google Chrome";
  // Both lambdas hold cacheOnly by value, because the selector is called after this function has
  // returned and its parameter is gone.
  in.selectWeChat = [cacheOnly](const std::vector<WeChatArticleCandidate>& browser) {
    WeChatCandidateSources sources;
    sources.founderFeaturesEnabled = true;
    sources.decryptedDbCandidates = [cacheOnly] { return cacheOnly; };
    return currentWeChatArticleCandidateSelection(sources, browser, 10);
  };
  // The library starts empty; a test that wants a stored copy replaces this lookup before building
  // the plan.
  in.findArticle = [](const std::string&) -> std::optional<Article> { return std::nullopt; };
  return in;
}

TEST(ChromeImportPlan, AnEmptyBrowserPlansNothing) {
  const auto plan = buildChromeImportPlan(inputs({}));
  EXPECT_EQ(plan.browserAppName, "Google Chrome");
  EXPECT_EQ(plan.scannedWindowCount, 0);
  EXPECT_EQ(plan.scannedTabCount, 0);
  EXPECT_EQ(plan.contentCandidateCount, 0);
  EXPECT_TRUE(plan.routeCounts.empty());
  EXPECT_TRUE(plan.routeDecisions.empty());
}

TEST(ChromeImportPlan, DecidesEveryTabAndCandidate) {
  const auto plan = buildChromeImportPlan(inputs(
      {window(1, {{"https://blog.example/a", "A"},
                  {"https://blog.example/a", "A again"},
                  {"https://x.com/u/status/1", "Post"},
                  {"https://example.feishu.cn/docx/d", "Doc"},
                  {kPlannedWeChatA, "WeChat tab"},
                  {"https://blog.example/search?q=1", "S"},
                  {"https://blog.example/search?q=1", "S"}})},
      {*WeChatArticleCacheScanner::clipboardArticleCandidate(kPlannedWeChatB)}));

  EXPECT_EQ(plan.browserAppName, "Google Chrome + 微信");
  EXPECT_EQ(plan.scannedWindowCount, 2);  // the WeChat client counts as one more window
  // Seven tabs plus the one candidate known only from the cache.
  EXPECT_EQ(plan.scannedTabCount, 8);
  EXPECT_EQ(plan.contentCandidateCount, 5);  // a, x, feishu, two WeChat articles
  // The Feishu document is the deferred one, which leaves 4 of the 5 content candidates
  // importable.
  EXPECT_EQ(plan.importableCandidateCount, 4);
  EXPECT_EQ(plan.deferredCandidateCount, 1);

  std::vector<std::pair<ChromeImportAction, std::optional<ChromeSkipReason>>> decisions;
  for (const auto& d : plan.routeDecisions) decisions.emplace_back(d.action, d.skipReason);
  using A = ChromeImportAction;
  using R = ChromeSkipReason;
  // One entry per tab in window order, then the cache-only candidate. The repeated blog link is a
  // duplicate, while the repeated search page is still reported as a non-article.
  EXPECT_EQ(decisions, (std::vector<std::pair<A, std::optional<R>>>{
                           {A::urlReadability, std::nullopt},
                           {A::skip, R::duplicateInBatch},
                           {A::readOpenTabDom, std::nullopt},
                           {A::deferredSkip, R::deferredDomain},
                           {A::skip, R::nonArticleSurface},
                           {A::skip, R::nonArticleSurface},  // the plan tests functional pages first
                           {A::fetchWeChatArticle, std::nullopt},
                           {A::fetchWeChatArticle, std::nullopt},
                       }));
  // The WeChat tab keeps its window position; the cache-only candidate has none.
  EXPECT_EQ(plan.routeDecisions[6].windowId, 101);
  // Fifth tab of window(1), counted from 1, although it stands at position 4 in the list of tabs.
  EXPECT_EQ(plan.routeDecisions[6].tabIndex, 5);
  EXPECT_EQ(plan.routeDecisions[7].windowId, -1);
  EXPECT_EQ(plan.routeDecisions[7].title, "微信内置浏览器");

  std::vector<std::string> kinds;
  for (const auto& item : plan.routeBreakdown) kinds.push_back(std::string(toRaw(item.sourceKind)));
  // The breakdown follows the names of the source kinds, not the tabs: in tab order normal_web
  // would come first. Position 2 below is therefore wechat, with one tab and one cached article.
  EXPECT_EQ(kinds, (std::vector<std::string>{"feishu", "normal_web", "wechat", "x_twitter"}));
  EXPECT_EQ(plan.routeBreakdown[2].count, 2);
}

TEST(ChromeImportPlan, LibraryCopiesAreExistingEvenWhenDeferred) {
  auto in = inputs({window(1, {{"https://example.feishu.cn/docx/d", "Doc"}})});
  // Answers every lookup with the same article, so the test must plan only this one tab.
  in.findArticle = [](const std::string&) -> std::optional<Article> {
    Article a;
    a.id = 3;
    a.sourceUrl = "https://example.feishu.cn/docx/d";
    a.content = std::string(500, 'x');
    a.characterCount = a.contentLength = 500;
    return a;
  };
  const auto plan = buildChromeImportPlan(in);
  ASSERT_EQ(plan.skipped.size(), 1u);
  EXPECT_EQ(plan.skipped[0].reason, ChromeSkipReason::existingInLibrary);
  // The skip carries no article id even though the lookup returned an article with id 3.
  EXPECT_FALSE(plan.skipped[0].existingArticleId.has_value());
  EXPECT_EQ(plan.contentCandidateCount, 0);
}

}  // namespace
}  // namespace ls
