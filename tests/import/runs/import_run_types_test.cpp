/*
 * Pins the value types around a browser import run: raw strings, phases, results, progress, run
 * state, previews and route breakdowns. The cases build values from literal arguments and check
 * the derived fields, so no browser, database or clock takes part. Progress turns counts and a
 * phase into a snapshot, while a result and its skipped pages are condensed into the Done payload
 * of the run state. The factories take long positional lists of mostly numbers, so swapping two
 * parameters could still compile and would show up only as wrong values here.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/runs/chrome_import_vocabulary.h"
#include "import/runs/import_run_types.h"

namespace ls {
namespace {

TEST(ChromeImportVocabulary, RawValuesRoundTripExactly) {
  for (auto phase : allCases<ChromeImportPhase>()) EXPECT_EQ(fromRaw<ChromeImportPhase>(toRaw(phase)), phase);
  for (auto reason : allCases<ChromeSkipReason>()) EXPECT_EQ(fromRaw<ChromeSkipReason>(toRaw(reason)), reason);
  for (auto action : allCases<ChromeImportAction>()) EXPECT_EQ(fromRaw<ChromeImportAction>(toRaw(action)), action);
  // The round trip passes for a list of whatever length, so the size is pinned apart from it:
  // adding or removing a reason has to be a deliberate change here too.
  EXPECT_EQ(allCases<ChromeSkipReason>().size(), 10u);
  EXPECT_EQ(toRaw(ChromeSkipReason::closedWeChatWindow), "closed_wechat_window");
  EXPECT_EQ(toRaw(ChromeImportAction::fetchWeChatArticle), "fetch_wechat_article");

  EXPECT_EQ(fromRaw<ChromeSkipReason>("duplicate_in_batch"), ChromeSkipReason::duplicateInBatch);
  // Parsing is an exact match: a capital first letter, a trailing space and the empty string each
  // give no value instead of being folded, trimmed or mapped to a default.
  for (const char* text : {"Duplicate_in_batch", "duplicate_in_batch ", "", "skip "}) {
    EXPECT_FALSE(fromRaw<ChromeSkipReason>(text).has_value()) << text;
    EXPECT_FALSE(fromRaw<ChromeImportAction>(text).has_value()) << text;
  }
}

TEST(ChromeImportVocabulary, PhasesFollowTheEstimator) {
  EXPECT_EQ(chromeImportPhase(ImportProgressPhase::scanning), ChromeImportPhase::enumerating);
  EXPECT_EQ(chromeImportPhase(ImportProgressPhase::filtering), ChromeImportPhase::skipping);
  EXPECT_EQ(chromeImportPhase(ImportProgressPhase::capturing), ChromeImportPhase::analyzing);
  EXPECT_EQ(chromeImportPhase(ImportProgressPhase::organizing), ChromeImportPhase::analyzing);
  EXPECT_EQ(chromeImportPhase(ImportProgressPhase::finalizing), ChromeImportPhase::analyzing);
  EXPECT_EQ(chromeImportPhase(ImportProgressPhase::completed), ChromeImportPhase::done);
  // Capturing, organizing and finalizing collapse into analyzing, so the mapping can't be undone
  // in general. What must hold is the other direction: going from a Chrome phase to its legacy
  // phase and back ends at the same Chrome phase.
  for (auto phase : allCases<ChromeImportPhase>()) EXPECT_EQ(chromeImportPhase(legacyProgressPhase(phase)), phase);
}

TEST(ChromeImportRecoveryAction, Labels) {
  EXPECT_EQ(ChromeImportRecoveryAction::openBrowser("Google Chrome", "com.google.Chrome").label(), "打开 Google Chrome");
  EXPECT_EQ(ChromeImportRecoveryAction::openImportSourceSettings().label(), "去设置授权");
  EXPECT_EQ(ChromeImportRecoveryAction::openDiagnosticReport().label(), "查看诊断");
}

Article article(std::int64_t id) {
  Article a;
  a.id = id;
  return a;
}

TEST(ImportResult, DefaultsNewCountAndClampsFailedImages) {
  // With no explicit new count, the sizes of both article lists are added: 2 + 1 = 3. The -4 for
  // failed images is raised to 0.
  auto result = ImportResult::make({article(1), article(2)}, {article(3)}, 0, {}, {}, {}, false,
                                   ImportTimingSummary::empty(), std::nullopt, 0, 0, -4, 0);
  EXPECT_EQ(result.newArticleCount, 3);
  EXPECT_EQ(result.failedImageCount, 0);

  // An explicit count of 0 is a real value and not a stand-by for "absent", so it wins over the
  // one article in the list. This keeps a run that only updated articles from reporting new ones.
  result = ImportResult::make({article(1)}, {}, 0, {}, {}, {}, false, {}, 0, 1, 0, 5, 0);
  EXPECT_EQ(result.newArticleCount, 0);
  EXPECT_EQ(result.failedImageCount, 5);
}

TEST(ChromeImportProgress, FillsAbsentFieldsFromTheCounts) {
  // Absent fields are derived: the candidate total falls back to the overall total of 10, and
  // analyzed is processed minus skipped, 7 - 3 = 4. The snapshot's fraction is 7 / 10, and no
  // remaining time is made up.
  auto progress = ChromeImportProgress::make("Google Chrome", 10, 7, 5, ChromeImportPhase::skipping, std::nullopt, 3,
                                             std::nullopt, "", "", 0, 0, 3, 0, std::nullopt);
  EXPECT_EQ(progress.totalCandidates, 10);
  EXPECT_EQ(progress.analyzed, 4);
  EXPECT_EQ(progress.snapshot.phase, ImportProgressPhase::filtering);
  EXPECT_DOUBLE_EQ(progress.snapshot.overallFraction, 0.7);
  EXPECT_EQ(progress.snapshot.phaseCompleted, 7);
  EXPECT_EQ(progress.snapshot.phaseTotal, 10);
  EXPECT_FALSE(progress.snapshot.remainingLowerSeconds.has_value());

  // While the phase is still analyzing, 10 of 10 is held at 0.99, so a progress bar can't look
  // finished before the run is. Only the done phase below turns the same counts into 1.
  progress = ChromeImportProgress::make("x", 10, 10, 0, ChromeImportPhase::analyzing, std::nullopt, 0, std::nullopt,
                                        "", "", 0, 0, 0, 0, std::nullopt);
  EXPECT_DOUBLE_EQ(progress.snapshot.overallFraction, 0.99);
  progress = ChromeImportProgress::make("x", 10, 10, 0, ChromeImportPhase::done, std::nullopt, 0, std::nullopt, "", "",
                                        0, 0, 0, 0, std::nullopt);
  EXPECT_DOUBLE_EQ(progress.snapshot.overallFraction, 1);

  // More skipped than processed would give 5 - 8 = -3, which is raised to 0. The explicit 13 wins
  // over the total of 20.
  progress = ChromeImportProgress::make("x", 20, 5, 0, ChromeImportPhase::analyzing, 13, 8, std::nullopt, "", "", 0, 0,
                                        0, 0, std::nullopt);
  EXPECT_EQ(progress.analyzed, 0);
  EXPECT_EQ(progress.totalCandidates, 13);

  // A supplied snapshot is kept as it is, although the counts 0 of 1 would give another fraction
  // than 0.25. The explicit 9 for analyzed is likewise not capped by the total of 1.
  ImportProgressSnapshot given;
  given.overallFraction = 0.25;
  progress = ChromeImportProgress::make("x", 1, 0, 0, ChromeImportPhase::analyzing, std::nullopt, 0, 9, "", "", 0, 0,
                                        0, 0, given);
  EXPECT_EQ(progress.snapshot, given);
  EXPECT_EQ(progress.analyzed, 9);
}

TEST(ChromeImportProgress, LegacySnapshotEdges) {
  struct Case {
    ChromeImportPhase phase;
    std::int64_t total, processed;
    double fraction;
  };
  // A total of 0 must not be divided by: it gives 0 while running, even with 3 processed, and 1
  // once done. A negative processed count is treated as 0, both in the fraction and in
  // phaseCompleted.
  for (const Case& c : std::vector<Case>{{ChromeImportPhase::analyzing, 0, 0, 0},
                                         {ChromeImportPhase::analyzing, 4, 4, 0.99},
                                         {ChromeImportPhase::done, 0, 0, 1},
                                         {ChromeImportPhase::enumerating, 0, 3, 0},
                                         {ChromeImportPhase::skipping, 4, 1, 0.25},
                                         {ChromeImportPhase::analyzing, 4, -2, 0}}) {
    const auto snapshot = ChromeImportProgress::legacySnapshot(c.phase, c.total, c.processed);
    EXPECT_DOUBLE_EQ(snapshot.overallFraction, c.fraction) << toRaw(c.phase) << c.total << "/" << c.processed;
    EXPECT_GE(snapshot.phaseCompleted, 0);
  }
}

TEST(ChromeImportRunState, EqualityIsByCaseAndPayload) {
  const ChromeImportRunState idle;
  EXPECT_EQ(idle, ChromeImportRunState{});
  ChromeImportRunState::Done payload;
  payload.importedCount = 2;
  payload.sourceFailures = {{"Google Chrome", "com.google.Chrome", "code", "m"}};
  const ChromeImportRunState a{payload}, b{payload};
  EXPECT_EQ(a, b);
  // One differing payload field is enough to make two states of the same case unequal, so a
  // comparison notices a change in the skipped URLs alone.
  payload.selfOwnedSkippedUrls = {"https://tindrel.app/"};
  EXPECT_NE(a, ChromeImportRunState{payload});
  EXPECT_NE(a, idle);
  // Code and message are the same in both states, so only the optional recovery action can tell
  // them apart. Leaving it out of the comparison would hide that an action became available.
  const ChromeImportRunState failed{ChromeImportRunState::Failed{ImportFailureCode::network, "m", std::nullopt}};
  const ChromeImportRunState failedWithRecovery{ChromeImportRunState::Failed{
      ImportFailureCode::network, "m", ChromeImportRecoveryAction::openDiagnosticReport()}};
  EXPECT_NE(failed, failedWithRecovery);
}

TEST(ChromeImportRunState, SummarizesAResult) {
  // The skipped pages are chosen so that each tally has its own source: one existing, three local
  // app URLs, one unresponsive, two that are no article, one too short and one unsupported.
  ImportResult result = ImportResult::make({article(1)}, {}, 4,
                                           {{"a", "https://a.example/", ChromeSkipReason::existingInLibrary, 7, {}},
                                            {"b", "https://tindrel.app/x", ChromeSkipReason::localAppUrl, {}, {}},
                                            {"c", "https://tindrel.app/x", ChromeSkipReason::localAppUrl, {}, {}},
                                            {"d", "http://localhost:8080/", ChromeSkipReason::localAppUrl, {}, {}},
                                            {"e", "https://b.example/", ChromeSkipReason::sourceUnresponsive, {}, {}},
                                            {"f", "https://b.example/search", ChromeSkipReason::nonArticleSurface, {}, {}},
                                            {"g", "https://b.example/login", ChromeSkipReason::sensitiveAccountPage, {}, {}},
                                            {"h", "https://b.example/note", ChromeSkipReason::shortText, {}, {}},
                                            {"i", "chrome://newtab/", ChromeSkipReason::unsupportedUrl, {}, {}}},
                                           {"c: parse failed"}, {}, false, {}, std::nullopt, 2, 3, 1, 1);
  // The lambda captures nothing, which is what lets the unary plus below turn it into a plain
  // function pointer. A capture added here would stop that from compiling.
  const auto selfOwned = [](std::string_view url) { return url.find("tindrel.app") != std::string_view::npos; };
  auto done = ChromeImportRunState::summarize(result, true, +selfOwned);
  EXPECT_EQ(done.importedCount, 1);
  EXPECT_TRUE(done.includesWeChat);
  EXPECT_EQ(done.existingCount, 1);
  EXPECT_EQ(done.updatedCount, 2);
  EXPECT_EQ(done.queuedCount, 3);
  EXPECT_EQ(done.unresponsiveSkippedCount, 1);
  // Three pages have the localAppUrl reason, but the localhost one fails the predicate and the
  // other two share a URL, so a single entry remains.
  EXPECT_EQ(done.selfOwnedSkippedUrls, std::vector<std::string>{"https://tindrel.app/x"});
  // What the banner names: pages that are no article, too short to keep, and failed ones; a new
  // tab or the browser's own pages are not worth a word.
  EXPECT_EQ(done.notArticleSkippedCount, 2);
  EXPECT_EQ(done.tooShortSkippedCount, 1);
  EXPECT_EQ(done.failedPageCount, 1);
  EXPECT_FALSE(ChromeImportRunState::summarize(result, false, +selfOwned).includesWeChat);
}

TEST(ArticleImportPreview, ClampsByteCountAndDuration) {
  const auto make = [](std::int64_t bytes, double duration) {
    return ArticleImportPreview("t", "u", "c", "<p>c</p>", 1, 1, ImportQualityStatus::ok, {}, 0, 0,
                                ImportSanitizationMode::generic, {}, {}, bytes, duration, "", std::nullopt);
  };
  EXPECT_EQ(make(-5, 1).contentByteCount, 0);
  EXPECT_DOUBLE_EQ(make(5, -1).durationMilliseconds, 0);
  // NaN compares false with everything, so a bare "less than zero" check would let it through. It
  // has to end at 0 like a negative duration.
  EXPECT_DOUBLE_EQ(make(5, std::numeric_limits<double>::quiet_NaN()).durationMilliseconds, 0);
  EXPECT_DOUBLE_EQ(make(5, 12.5).durationMilliseconds, 12.5);
  EXPECT_EQ(make(5, 0).contentByteCount, 5);
}

TEST(ChromeImportPlan, BreakdownSortsBySourceKindRawValue) {
  // The counts 1, 2, 3, 1 and the input order both differ from the expected order, so sorting by
  // count or leaving the list untouched would fail.
  std::vector<ChromeImportRouteBreakdownItem> items = {
      {ImportSourceKind::xTwitter, 1, ImportPriority::p0, DomStrategy::xTweetDom, FallbackPolicy::needsReviewOnly,
       ChromeImportAction::readOpenTabDom},
      {ImportSourceKind::wechat, 2, ImportPriority::p0, DomStrategy::wechatDom, FallbackPolicy::needsReviewOnly,
       ChromeImportAction::fetchWeChatArticle},
      {ImportSourceKind::normalWeb, 3, ImportPriority::generic, DomStrategy::readability,
       FallbackPolicy::urlFetchAllowed, ChromeImportAction::urlReadability},
      {ImportSourceKind::chatgpt, 1, ImportPriority::p0, DomStrategy::chatgptDom, FallbackPolicy::needsReviewOnly,
       ChromeImportAction::readOpenTabDom},
  };
  sortRouteBreakdown(items);
  std::vector<ImportSourceKind> kinds;
  for (const auto& item : items) kinds.push_back(item.sourceKind);
  EXPECT_EQ(kinds, (std::vector<ImportSourceKind>{ImportSourceKind::chatgpt, ImportSourceKind::normalWeb,
                                                  ImportSourceKind::wechat, ImportSourceKind::xTwitter}));
}

}  // namespace
}  // namespace ls
