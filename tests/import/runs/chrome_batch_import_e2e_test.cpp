// The browser batch end to end without the internet: the real native-messaging host of this
// build with a stand-in extension on its standard streams, the extension capture on the host's
// socket, and a library in a temporary folder.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/importing/import_attempt_store.h"
#include "core/importtiming/import_timing_store.h"
#include "core/linkimport/import_url_dedup.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
#include "import/runs/chrome_batch_import.h"
#include "import/runs/library_lookup.h"
#include "tests/import/capture/bridge_host_harness.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// Two windows: two articles, a duplicate, a browser page and a tab whose capture fails.
test::BridgeHost::Extension extension() {
  // The first number of a tab is the id that the capture callback below receives, so tab 5 is the
  // one titled "Gone". Tab 4 has the address of tab 1 plus a tracking parameter, which makes it
  // the duplicate.
  return test::tabsExtension(
      {ChromeBridgeWindow{7, 0,
                          {ChromeBridgeTab{1, 0, "第一篇", "https://news.example/a"},
                           ChromeBridgeTab{2, 1, "新标签页", "chrome://newtab/"},
                           ChromeBridgeTab{3, 2, "第二篇", "https://news.example/b"}}},
       ChromeBridgeWindow{8, 1,
                          {ChromeBridgeTab{4, 0, "第一篇 again", "https://news.example/a?utm_source=x"},
                           ChromeBridgeTab{5, 1, "Gone", "https://news.example/gone"}}}},
      [](std::int64_t tabId) -> std::variant<std::string, ChromeBridgeErrorPayload> {
        // Returning the error alternative of the variant makes this one capture fail. Its code
        // reappears in the batch's failure text; its message does not.
        if (tabId == 5) return ChromeBridgeErrorPayload{"tab_discarded", "the tab was discarded"};
        return "<article><h1>标题</h1><p>正文 " + std::to_string(tabId) + "</p></article>";
      });
}

TEST(ChromeBatchImportEndToEnd, ImportsOpenTabsThroughTheRealHostIntoALibrary) {
  // Declared first and so destroyed last, after the host and the database that keep their files in
  // this folder.
  test::TempDir dir;
  test::BridgeHost host(dir / "share", extension());
  auto requester = std::make_shared<UnixSocketChromeBridgeRequester>(host.socketPath());

  DezavIdazirod database((dir / "larkspan.sqlite").string(), ImportedHtmlStartupResanitization::skip);
  ArticleStore articles(database);
  ImportAttemptStore attempts(database);
  ImportTimingStore timings(database);

  // The batch reaches the library only through these callbacks. They hold the stores by reference,
  // so the stores must outlive both runs.
  ChromeBatchImportEnvironment environment;
  environment.capture = std::make_shared<ChromeExtensionCapture>(requester, [] { return true; });
  environment.batch.findArticle = [&](const std::string& key) { return findArticleBySourceUrl(articles, key); };
  environment.batch.recordAttempt = [&](const ImportAttempt& a) { attempts.record(a); };
  environment.batch.recordRun = [&](const ImportTimingRunSample& run) {
    // Old samples are pruned relative to the run's own time, not the clock, right after the run is
    // recorded.
    timings.record(run);
    timings.prune(run.occurredAt);
  };
  environment.outcomes.createArticle = [&](const ArticleImportPreview& preview) {
    ArticleStore::CreateInput input;
    input.title = preview.title;
    input.sourceUrl = preview.sourceUrl;
    input.content = preview.content;
    input.contentHtml = preview.contentHtml;
    input.characterCount = preview.characterCount;
    input.wordCount = preview.wordCount;
    input.pageCount = 1;
    // The comparison key is derived here from the same URL that is stored, so the two cannot
    // disagree.
    input.sourceUrlDedup = normalizeImportUrlForDedup(preview.sourceUrl);
    return articles.create(input);
  };
  environment.outcomes.recordItem = [&](const ImportTimingItemSample& item) { timings.record(item); };
  environment.timingProfiles = [&](const std::vector<ImportWorkItem>& items) {
    return timings.profiles(items, ImportProgressEstimator::modelVersion);
  };
  environment.tabCapture.loadScript = [] { return std::string("/* in-tab */"); };
  // Takes the place of real extraction: the title, address and HTML come from the captured tab,
  // and the counts are fixed numbers, not measured from the text. Returning a prepared outcome
  // saves nothing yet; the article is stored when the batch calls createArticle.
  environment.process = [](const CapturedChromeTabCandidate& c, std::stop_token) {
    ArticleImportPreview preview;
    preview.title = c.tab.title;
    preview.sourceUrl = c.tab.url;
    preview.contentHtml = c.html;
    preview.content = "标题 正文 " + std::to_string(c.sequence);
    preview.characterCount = 8;
    preview.wordCount = 5;
    return ChromeTabProcessingOutcome::prepared(c, preview);
  };

  // The five tabs must all be accounted for: two imported, one failed and two skipped.
  const ImportResult result = runChromeBatchImport(environment, "E2E-RUN");
  EXPECT_FALSE(result.cancelled);
  ASSERT_EQ(result.imported.size(), 2u);
  EXPECT_EQ(result.imported[0].title, "第一篇");
  EXPECT_EQ(result.imported[1].title, "第二篇");
  EXPECT_EQ(result.newArticleCount, 2);
  ASSERT_EQ(result.failed.size(), 1u);
  EXPECT_EQ(result.failed[0], "Gone: chrome_extension_bridge_failed: tab_discarded");
  std::vector<ChromeSkipReason> reasons;
  for (const auto& item : result.skippedItems) reasons.push_back(item.reason);
  // The order follows the tabs: the browser page is second in the first window, and the duplicate
  // comes first in the second window.
  EXPECT_EQ(reasons, (std::vector<ChromeSkipReason>{ChromeSkipReason::unsupportedUrl, ChromeSkipReason::duplicateInBatch}));

  EXPECT_EQ(articles.list().size(), 2u);
  const auto stored = attempts.all();
  std::int64_t ok = 0, failed = 0, skipped = 0;
  for (const auto& a : stored) {
    // Each comparison adds 0 or 1. Failures are counted under two result kinds, so the check holds
    // whichever of them the failed tab was recorded as, and the three sums again make five.
    ok += a.result == ImportAttemptResult::ok;
    failed += a.result == ImportAttemptResult::failed || a.result == ImportAttemptResult::systemDiagnostic;
    skipped += a.result == ImportAttemptResult::skipped;
  }
  EXPECT_EQ(ok, 2);
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(skipped, 2);
  const auto report = timings.calibrationReport(ImportProgressEstimator::modelVersion, 10);
  EXPECT_EQ(report.rows.size(), 1u);

  // A second batch over the same tabs finds both articles in the library.
  const ImportResult again = runChromeBatchImport(environment, "E2E-RUN-2");
  EXPECT_EQ(again.newArticleCount, 0);
  std::int64_t existing = 0;
  // Counts one reason only, because the browser page is skipped in this run too, for a reason of
  // its own.
  for (const auto& item : again.skippedItems) existing += item.reason == ChromeSkipReason::existingInLibrary;
  EXPECT_EQ(existing, 2);
  // The library still holds two articles, so the second batch stored no copies.
  EXPECT_EQ(articles.list().size(), 2u);
}

}  // namespace
}  // namespace ls
