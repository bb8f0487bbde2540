/*
 * Files prepared or failed tab outcomes with a ChromeOutcomeApplier, flushes them and checks what
 * reached the store and the batch state. The harness stands in for the store with callbacks that
 * log each call and can be told to fail, refuse or report an existing article. Outcomes wait in
 * the applier's buffer until flushAvailableOutcomes takes them by sequence number, so a test files
 * first, flushes second and only then reads the results from the harness and its state.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/importing/import_source_definition.h"
#include "core/storage/content_upgrade_check.h"
#include "import/runs/chrome_outcome_application.h"

namespace ls {
namespace {

// The sequence number also ends the URL, so a test can aim a store failure at one tab by its
// address. Numbers start at 0, since the applier begins with that one.
CapturedChromeTabCandidate candidate(std::int64_t sequence, std::string title = "Tab") {
  CapturedChromeTabCandidate c;
  c.sequence = sequence;
  c.tab.url = "https://blog.example/" + std::to_string(sequence);
  c.tab.title = std::move(title);
  c.route = resolveImportRoute(c.tab.url);
  return c;
}

ArticleImportPreview preview(const CapturedChromeTabCandidate& c, std::vector<ImportWarning> warnings = {}) {
  ArticleImportPreview p;
  p.title = c.tab.title;
  p.sourceUrl = c.tab.url;
  p.content = "正文内容";
  p.contentHtml = "<p>正文内容</p>";
  // Matches the four characters of the content above; a changed text needs a changed count.
  p.characterCount = 4;
  p.importWarnings = std::move(warnings);
  return p;
}

ChromeTabBatchOutcome prepared(const CapturedChromeTabCandidate& c, std::vector<ImportWarning> warnings = {}) {
  return ChromeTabBatchOutcome::processedOutcome(ChromeTabProcessingOutcome::prepared(c, preview(c, warnings)));
}

// The callbacks capture this, so the harness has to stay in place and outlive the applier made
// from it. The applier works on the harness's own state member, which is why tests can read the
// results from h.state after a flush.
struct OutcomeHarness {
  std::vector<ImportAttempt> attempts;
  std::vector<ImportTimingItemSample> items;
  std::vector<std::string> created;
  std::vector<std::int64_t> updated;
  // Copied into the environment when applier() is called, so it must be set before that. The
  // rejection and the two URL fields are read at call time and may change until the flush.
  bool persists = true;
  std::optional<ContentUpgradeRejection> rejection;
  std::string failCreateFor;
  std::string storedMeanwhileFor;
  ChromeImportBatchState state{ChromeImportBatchEnvironment{}, "RUN"};

  ChromeOutcomeApplier applier() {
    ChromeOutcomeEnvironment environment;
    environment.createArticle = [this](const ArticleImportPreview& p) -> StoredArticle {
      // Thrown before anything is logged, so a failed create leaves no trace in created.
      if (p.sourceUrl == failCreateFor) throw std::runtime_error("database is locked");
      Article a;
      a.sourceUrl = p.sourceUrl;
      a.title = p.title;
      if (p.sourceUrl == storedMeanwhileFor) {
        a.id = 99;
        // The false marks an article that was already there. It is not added to created, and id 99
        // lets a test recognise it in the skip.
        return {a, false};
      }
      created.push_back(p.sourceUrl);
      // Ids run from 1 in order of creation, because the URL has been added before the size is
      // read.
      a.id = static_cast<std::int64_t>(created.size());
      return a;
    };
    environment.updateImport = [this](std::int64_t id, const ArticleStore::ImportUpdate& update) {
      updated.push_back(id);
      ArticleStore::ImportUpdateOutcome outcome;
      outcome.article.id = id;
      outcome.article.sourceUrl = update.sourceUrl;
      // Accepted exactly when no rejection is set, so the two fields cannot contradict each other.
      outcome.replacementAccepted = !rejection;
      outcome.rejection = rejection;
      return outcome;
    };
    environment.recordAttempt = [this](const ImportAttempt& a) { attempts.push_back(a); };
    environment.recordItem = [this](const ImportTimingItemSample& s) { items.push_back(s); };
    environment.persistsArtifacts = persists;
    return ChromeOutcomeApplier(state, environment);
  }
};

TEST(ChromeOutcomeApplication, AppliesOutcomesStrictlyInTabOrder) {
  OutcomeHarness h;
  auto applier = h.applier();
  // Leaves out number 1. The first flush can apply only 0; 2 and 3 stay filed until 1 arrives, and
  // the second flush then applies all three.
  for (std::int64_t s : {0, 2, 3}) applier.outcomes().file(s, prepared(candidate(s)));
  applier.flushAvailableOutcomes();
  EXPECT_EQ(h.created, std::vector<std::string>{"https://blog.example/0"});
  applier.outcomes().file(1, prepared(candidate(1)));
  applier.flushAvailableOutcomes();
  EXPECT_EQ(h.created, (std::vector<std::string>{"https://blog.example/0", "https://blog.example/1",
                                                 "https://blog.example/2", "https://blog.example/3"}));
  EXPECT_EQ(h.state.newArticleCount, 4);
  EXPECT_EQ(h.state.imported.size(), 4u);
  EXPECT_EQ(h.items.size(), 4u);
  EXPECT_EQ(h.items[0].capturePath, CapturePath::readabilityFallback);
  EXPECT_EQ(h.state.analyzedCount, 4);
}

TEST(ChromeOutcomeApplication, ALinkStoredByAnotherImportMeanwhileIsAnExistingSkip) {
  OutcomeHarness h;
  h.storedMeanwhileFor = "https://blog.example/0";
  auto applier = h.applier();
  applier.outcomes().file(0, prepared(candidate(0)));
  applier.outcomes().file(1, prepared(candidate(1)));
  applier.flushAvailableOutcomes();
  EXPECT_EQ(h.created, std::vector<std::string>{"https://blog.example/1"});
  EXPECT_EQ(h.state.newArticleCount, 1);
  EXPECT_EQ(h.state.imported.size(), 1u);
  ASSERT_EQ(h.state.skippedItems.size(), 1u);
  EXPECT_EQ(h.state.skippedItems[0].reason, ChromeSkipReason::existingInLibrary);
  // The skip names the article the store returned, and the tab behind it is still created as
  // usual.
  EXPECT_EQ(h.state.skippedItems[0].existingArticleId, 99);
}

TEST(ChromeOutcomeApplication, ShortTextSkipsUnlessItRefreshes) {
  OutcomeHarness h;
  auto applier = h.applier();
  auto refreshing = candidate(1);
  // A value here sends the tab down the update path: updateImport is called with this article's id
  // in place of createArticle.
  refreshing.refreshExisting = Article{};
  refreshing.refreshExisting->id = 42;
  // Both tabs carry the same warning, so only refreshExisting can explain why one is dropped and
  // the other updates article 42.
  applier.outcomes().file(0, prepared(candidate(0), {ImportWarning::shortText}));
  applier.outcomes().file(1, prepared(refreshing, {ImportWarning::shortText}));
  applier.flushAvailableOutcomes();
  ASSERT_EQ(h.state.skippedItems.size(), 1u);
  EXPECT_EQ(h.state.skippedItems[0].reason, ChromeSkipReason::shortText);
  EXPECT_TRUE(h.created.empty());
  EXPECT_EQ(h.updated, std::vector<std::int64_t>{42});
  EXPECT_EQ(h.state.updatedArticleCount, 1);
  // The refreshed tab is counted in updatedArticleCount, yet its timing outcome is skipped, the
  // same as for the tab that was dropped.
  EXPECT_EQ(h.state.itemOutcomes, (std::vector<ImportTimingOutcome>{ImportTimingOutcome::skipped,
                                                                     ImportTimingOutcome::skipped}));
}

TEST(ChromeOutcomeApplication, AStoreErrorOrRefusedUpgradeFailsOnlyThatTab) {
  OutcomeHarness h;
  // Any rejection makes updateImport refuse; its contents matter only for the message compared
  // below.
  h.rejection = ContentUpgradeRejection{};
  h.failCreateFor = "https://blog.example/0";
  auto applier = h.applier();
  auto refreshing = candidate(1, "Refreshed");
  refreshing.refreshExisting = Article{};
  refreshing.refreshExisting->id = 7;
  // The empty title makes the failure message fall back to the URL; tab 1 has a title and is
  // reported under it.
  applier.outcomes().file(0, prepared(candidate(0, "")));
  applier.outcomes().file(1, prepared(refreshing));
  applier.outcomes().file(2, prepared(candidate(2)));
  // This tab failed before it reached the store, and its reason is passed on as given.
  applier.outcomes().file(3, ChromeTabBatchOutcome::processedOutcome(
                                 ChromeTabProcessingOutcome::failed(candidate(3, ""), "extractor_failed")));
  applier.flushAvailableOutcomes();
  ASSERT_EQ(h.state.failed.size(), 3u);
  EXPECT_EQ(h.state.failed[0], "https://blog.example/0: database is locked");
  EXPECT_EQ(h.state.failed[1], "Refreshed: " + ContentUpgradeRejection{}.diagnosticReason());
  EXPECT_EQ(h.state.failed[2], "https://blog.example/3: extractor_failed");
  EXPECT_EQ(h.state.updatedArticleCount, 0);
  EXPECT_EQ(h.state.newArticleCount, 1);  // the tab after the failures is still stored
  EXPECT_EQ(h.state.itemOutcomes, (std::vector<ImportTimingOutcome>{ImportTimingOutcome::failed,
                                                                     ImportTimingOutcome::failed,
                                                                     ImportTimingOutcome::succeeded,
                                                                     ImportTimingOutcome::failed}));
}

TEST(ChromeOutcomeApplication, WithoutArtifactsTabsAreDryRuns) {
  OutcomeHarness h;
  // Has to come before applier(), which copies the flag.
  h.persists = false;
  auto applier = h.applier();
  auto c = candidate(0);
  auto p = preview(c);
  p.imageLocalization.remoteCount = 7;
  p.imageLocalization.localizedCount = 5;
  applier.outcomes().file(0, ChromeTabBatchOutcome::processedOutcome(ChromeTabProcessingOutcome::prepared(c, p)));
  // The figures are now reversed. The first tab has 7 - 5 = 2 failed images; the second would give
  // 5 - 7 = -2, which must count as 0, or the total would drop from 2 to 0.
  p.imageLocalization.remoteCount = 5;
  p.imageLocalization.localizedCount = 7;
  applier.outcomes().file(1, ChromeTabBatchOutcome::processedOutcome(ChromeTabProcessingOutcome::prepared(candidate(1), p)));
  applier.flushAvailableOutcomes();
  ASSERT_EQ(h.state.imported.size(), 2u);
  // Nothing was stored, so there is no real id to show; the tab is listed as imported all the
  // same, without raising newArticleCount.
  EXPECT_EQ(h.state.imported[0].id, 0);
  EXPECT_EQ(h.state.imported[0].pageCount, 1);
  EXPECT_EQ(h.state.newArticleCount, 0);
  EXPECT_EQ(h.state.failedImageCount, 2);
  EXPECT_TRUE(h.attempts.empty());
  EXPECT_TRUE(h.items.empty());
  EXPECT_TRUE(h.created.empty());
}

TEST(ChromeOutcomeApplication, ASupersededBatchAppliesNothing) {
  OutcomeHarness h;
  ChromeImportBatchEnvironment environment;
  environment.isCurrent = [] { return false; };
  // The batch environment goes in through the constructor, so the whole state is replaced, and
  // this is done before the applier is built on it.
  h.state = ChromeImportBatchState(environment, "RUN");
  auto applier = h.applier();
  applier.outcomes().file(0, prepared(candidate(0)));
  applier.flushAvailableOutcomes();
  EXPECT_TRUE(h.created.empty());
  // The outcome was filed but not even counted as analyzed, so the check for a current batch comes
  // before any bookkeeping.
  EXPECT_EQ(h.state.analyzedCount, 0);
}

}  // namespace
}  // namespace ls
