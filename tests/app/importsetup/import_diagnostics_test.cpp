// The import diagnostics rules, and the panel's model and view over a fake log.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <stdexcept>

#include "app/importsetup/import_diagnostics_model.h"
#include "app/services/app_boot_simulation.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/shell/onboarding_services.h"
#include "core/importing/domain_capture_stat.h"
#include "core/importing/import_diagnostic_event.h"
#include "core/importing/import_diagnostic_input.h"
#include "core/importing/import_source_definition.h"
#include "core/time/clock.h"
#include "import/images/article_image_localization.h"
#include "import/runs/batch_source_failures.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

namespace P = ImportDiagnosticsPresentation;

// Expands pairs of result and count into a flat list and keeps their order. The order matters to
// summaryCards, which takes the front of the list as the newest attempts.
std::vector<ImportAttempt> attempts(std::initializer_list<std::pair<ImportAttemptResult, int>> runs) {
  std::vector<ImportAttempt> list;
  for (auto [result, count] : runs) {
    for (int i = 0; i < count; ++i) {
      ImportAttempt attempt;
      attempt.result = result;
      list.push_back(attempt);
    }
  }
  return list;
}

// The counts are set as given, and nothing checks that they add up to total, so a case may leave
// some out: 5 attempts with 2 failed and 1 fallback say nothing of the other two.
DomainCaptureStat stat(std::string domain, std::int64_t total, std::int64_t ok = 0, std::int64_t skipped = 0,
                       std::int64_t failed = 0, std::int64_t systemDiagnostic = 0, std::int64_t fallback = 0) {
  DomainCaptureStat s;
  s.domain = std::move(domain);
  s.total = total;
  s.okCount = ok;
  s.skippedCount = skipped;
  s.failedCount = failed;
  s.systemDiagnosticCount = systemDiagnostic;
  s.fallbackCount = fallback;
  return s;
}

TEST(ImportDiagnosticsRulesTest, CardsCountTheNewestAttemptsAndFailuresTogether) {
  using R = ImportAttemptResult;
  // An empty log gives the default cards, with a rate of 0 and no division by zero.
  EXPECT_EQ(P::summaryCards({}, 50), ImportDiagnosticsSummaryCards{});
  auto ten = attempts({{R::ok, 4}, {R::skipped, 3}, {R::failed, 1}, {R::systemDiagnostic, 1}, {R::sourceFailed, 1}});
  auto cards = P::summaryCards(ten, 50);
  // Of ten attempts 4 are ok and 3 skipped; failed, systemDiagnostic and sourceFailed, one each,
  // share the failure card and make 3. The rate is 4 / 10.
  EXPECT_EQ(cards, (ImportDiagnosticsSummaryCards{10, 4, 0, 3, 3, 0.4}));
  // A limit of zero counts nothing, even though the log has entries.
  EXPECT_EQ(P::summaryCards(ten, 0), ImportDiagnosticsSummaryCards{});
  // 51 attempts against a limit of 50: the single ok is the oldest and falls outside, so the rate
  // is 0 and not 1 / 51.
  auto oldestOk = attempts({{R::needsReview, 50}, {R::ok, 1}});
  cards = P::summaryCards(oldestOk, 50);
  EXPECT_EQ(cards.total, 50);
  EXPECT_EQ(cards.okCount, 0);
  EXPECT_EQ(cards.needsReviewCount, 50);
  EXPECT_EQ(cards.successRate, 0);
}

// 0.125 is the case that tells the rounding rules apart: 12.5 becomes 13 here, where rounding half
// to even would give 12.
TEST(ImportDiagnosticsRulesTest, RateLabelsRoundHalfAwayFromZero) {
  const std::pair<double, const char*> cases[] = {{0, "0%"},        {0.4, "40%"},   {0.125, "13%"},
                                                  {0.375, "38%"},   {2.0 / 3, "67%"}, {1, "100%"},
                                                  {0.795, "80%"}};
  for (auto [rate, label] : cases) EXPECT_EQ(P::successRateLabel(rate), label) << rate;
  EXPECT_STREQ(P::rateColorToken(0.8), "success");
  // The colour follows the rate itself, not its label: 0.795 reads "80%" but is below 0.8, so it
  // stays a warning.
  EXPECT_STREQ(P::rateColorToken(0.795), "warning");
  EXPECT_STREQ(P::rateColorToken(0.5), "warning");
  EXPECT_STREQ(P::rateColorToken(0.49), "danger");
}

TEST(ImportDiagnosticsRulesTest, DomainAndFailureRowsKeepOrderAndNameTheUnknownSource) {
  // Four ok and one system diagnostic out of five, which is where the 0.8 and the single failure
  // below come from.
  DomainCaptureStat b = stat("b", 5, 4, 0, 0, 1);
  DomainCaptureStat a = stat("a", 5, 0, 0, 2, 0, 1);
  a.topWarning = ImportWarning::partialVirtualDocument;
  DomainCaptureStat unknown = stat("", 0);
  auto rows = P::domainRows({b, a, unknown});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].domain, "b");
  EXPECT_EQ(rows[0].failedCount, 1);  // a system diagnostic is a failure here as on the cards
  EXPECT_DOUBLE_EQ(rows[0].successRate, 0.8);
  EXPECT_FALSE(rows[0].topWarningLabel);
  EXPECT_EQ(rows[1].topWarningLabel, "飞书虚拟文档不完整");
  // An empty domain is shown under a fixed name, and that name also serves as the row's id. Its
  // total is 0, so the rate has to be 0 without dividing.
  EXPECT_EQ(rows[2].id(), "（未知来源）");
  EXPECT_EQ(rows[2].successRate, 0);

  ImportDiagnosticsSummary summary;
  summary.patterns = {{"a", "timeout", 3}, {"", "network", 1}, {"a", "parse", 1}};
  auto failures = P::failureRows(summary);
  ASSERT_EQ(failures.size(), 3u);
  // The id joins domain and reason with the control character 0x1f, so two reasons at one domain
  // stay two rows. The length check makes sure of the literal: 1 + 1 + 7 characters are 9.
  EXPECT_EQ(failures[0].id(), std::string("a\x1ftimeout"));
  EXPECT_EQ(failures[0].id().size(), 9u);
  EXPECT_EQ(failures[1].domain, "（未知来源）");
  EXPECT_NE(failures[0].id(), failures[2].id());
  EXPECT_TRUE(P::failureRows({}).empty());
}

// The log as the browser import writes it for a library of readable articles: one stored whole,
// one stored with images whose host could not be reached (the article's record and one record per
// image host), one page that failed, and a run whose extension was not connected.
std::vector<ImportAttempt> browserImportLog(Timestamp now) {
  // Makes the record of one page. The route is resolved from the page's own address, so the
  // records differ by site as real ones do; the time is the same for all.
  const auto page = [now](const std::string& url, ImportAttemptResult result, std::vector<ImportWarning> warnings,
                          std::int64_t length, const std::string& reason) {
    return makeImportDiagnosticEvent(ImportDiagnosticInput(
        url, resolveImportRoute(url), CapturePath::readabilityFallback, result, ImportEntryPoint::chromeExtension,
        ImportSanitizationMode::notApplicable, ImportImageCounts(2, 2, 0), length * 3, 120, std::move(warnings), false,
        length, reason, false, now));
  };
  // Filled from oldest to newest and turned round at the end, so new records belong before the
  // reversal.
  std::vector<ImportAttempt> log;
  log.push_back(page("https://blog.example.org/whole", ImportAttemptResult::ok, {}, 2400, ""));
  log.push_back(page("https://news.example.com/photos", ImportAttemptResult::needsReview, {ImportWarning::missingImages},
                     1800, ""));
  // Two hosts with three lost images each; the test below expects them back as 6 images on 2
  // hosts.
  for (const char* host : {"img.example.net", "cdn.example.net"}) {
    log.push_back(makeArticleImageLocalizationDiagnosticEvent(
        ArticleImageLocalizationFailure{host, 3, ImportFailureCode::network, "image_localization_network"},
        ImportSourceKind::normalWeb, CapturePath::readabilityFallback, ImportEntryPoint::chromeExtension, now));
  }
  log.push_back(page("https://news.example.com/gone", ImportAttemptResult::failed, {}, 0, "fetch_failed: HTTP 404"));
  // The record of the failed run is not built by hand: it comes back through recordAttempt and
  // lands in the same log. The callback holds a reference to the local log, which works because
  // the BatchSourceFailures object is a temporary that ends before the function returns.
  BatchSourceFailures::Environment environment;
  environment.persistsArtifacts = true;
  environment.recordAttempt = [&log](const ImportAttempt& attempt) { log.push_back(attempt); };
  environment.now = [now] { return now; };
  BatchSourceFailures(environment).record(BrowserSourceFailure{
      "Chromium", "com.google.Chrome", "chrome_extension_bridge_unavailable", "chrome_extension_bridge_unavailable"});
  std::reverse(log.begin(), log.end());  // the store lists the newest first
  return log;
}

// The records add up: a lost image is a note on a readable article (需复审, as the library marks
// it), not a failed import nor a source of its own; a failed run of the extension is no site.
TEST(ImportDiagnosticsRulesTest, RecordsOfALibraryWithMissingImagesAddUp) {
  // A fixed time, used both for the records and as the end of the seven-day window, so the result
  // does not depend on the day the test runs.
  const Timestamp now = timestampFromSeconds(1'750'000'000);
  const auto log = browserImportLog(now);
  // The records for image hosts and for the extension run drop out here, which leaves the three
  // pages.
  const auto pages = P::recentPages(log, 50);
  const auto cards = P::summaryCards(pages, 50);
  // One page ok, one to review, none skipped, one failed. The page to review does not count as a
  // success, so the rate is 1 / 3.
  EXPECT_EQ(cards, (ImportDiagnosticsSummaryCards{3, 1, 1, 0, 1, 1.0 / 3}));

  // Built from the same pages as the cards. Two of them are on news.example.com and share a row,
  // with one to review and one failed.
  const auto rows = P::domainRows(domainCaptureStats(pages));
  std::vector<std::string> sites;
  std::int64_t total = 0, review = 0, failed = 0;
  for (const auto& row : rows) {
    sites.push_back(row.domain);
    total += row.total;
    review += row.needsReviewCount;
    failed += row.failedCount;
  }
  EXPECT_EQ(sites, (std::vector<std::string>{"news.example.com", "blog.example.org"}));
  // The columns of the rows must sum to the cards, otherwise the panel would contradict itself.
  EXPECT_EQ(total, cards.total);
  EXPECT_EQ(review, cards.needsReviewCount);
  EXPECT_EQ(failed, cards.failedCount);
  EXPECT_EQ(rows[0].topWarningLabel, "图片缺失");

  EXPECT_EQ(P::lostImages(log, 7, now), (ImportLostImages{6, 2}));
  // Reads the whole log, not just the pages, so the extension run shows up here under a readable
  // name. The lost images do not: they are counted by lostImages and would otherwise appear twice.
  const auto failures = P::failureRows(P::readableFailurePatterns(log, 7, now));
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].domain, "news.example.com");
  EXPECT_EQ(failures[0].failureReason, "网络连接失败");
  EXPECT_EQ(failures[1].domain, "浏览器扩展");
  EXPECT_EQ(failures[1].failureReason, "浏览器扩展未连接");
}

// The samples a new library gets are imported like pasted articles; the records name them by
// their titles, not by the slug their address carries where a host would be.
TEST(ImportDiagnosticsRecordsTest, TheSamplesAreListedUnderTheirTitles) {
  // Declared before the services so that it is destroyed after them; the database file lies in
  // this folder.
  test::TempDir folder;
  auto services = AppBootSimulation::boot((folder / "larkspan.sqlite").string(),
                                          std::make_shared<test::NoArticleExtractor>());
  test::runTask(makeBetaSampleContentSeeder(*services).seedIfNeeded());
  const ServiceGraph& graph = services->graph();
  // Built on the repositories of the booted application, so it reads the very records the seeding
  // has written.
  StoreImportDiagnosticsSource source(graph.importAttempts, graph.importTimings);
  std::vector<std::string> shown;
  for (const auto& row : source.load(7, graph.clock->now()).domainRows) shown.push_back(row.domain);
  // Both lists are sorted because only their content matters. Being equal, they also show that
  // each sample has one row and that no other row slipped in.
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> titles;
  for (const auto& sample : BetaSampleContent::catalog()) titles.emplace_back(sample.title);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(shown, titles);
}

// A log with separate switches for a failing read and a failing timing report, so that one can
// break while the other works. It also checks that the model asks for seven days.
class FakeLog final : public ImportDiagnosticsSource {
 public:
  ImportDiagnosticsSnapshot load(std::int64_t days, Timestamp) override {
    EXPECT_EQ(days, 7);
    if (failLoad) throw std::runtime_error("database is locked");
    return snapshot;
  }
  std::pair<std::string, std::int64_t> timingCalibration() override {
    if (failCopy) throw std::runtime_error("no table");
    return {"report", 0};
  }
  ImportDiagnosticsSnapshot snapshot;
  bool failLoad = false;
  bool failCopy = false;
};

class ImportDiagnosticsModelTest : public ::testing::Test {
 protected:
  // The spy exists before the read starts, so a change cannot be missed. One change is not enough
  // to stop on, as the state may still be loading.
  void loadAndWait(ImportDiagnosticsModel& model) {
    QSignalSpy spy(&model, &ImportDiagnosticsModel::changed);
    model.load();
    // A retry after a failure first goes back to loading.
    while (spy.isEmpty() || model.state() == "loading") {
      // Bounded to ten seconds, so a read that never ends fails the test and does not hang it.
      ASSERT_TRUE(spy.wait(10000));
    }
  }
  std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>();
  // Receives what the model passes to its copy callback, in place of the system clipboard.
  std::vector<std::string> copied;
};

// Walks one model through three reads: a failure with nothing to show, a success, and a failure
// with content already there. The same error has to end in "failed" the first time and in "loaded"
// with an error mark the last time.
TEST_F(ImportDiagnosticsModelTest, AFailedFirstReadIsAFailureNotAnEmptyLog) {
  log->failLoad = true;
  ImportDiagnosticsModel model(log, [this](const std::string& text) { copied.push_back(text); });
  EXPECT_EQ(model.state(), "loading");
  loadAndWait(model);
  EXPECT_EQ(model.state(), "failed");

  log->failLoad = false;
  log->snapshot.cards = {2, 1, 0, 1, 0, 0.5};
  // Two attempts, one ok and one skipped, in step with the cards above: 1 / 2 is the 50% of both
  // texts.
  log->snapshot.domainRows = P::domainRows({stat("example.com", 2, 1, 1)});
  loadAndWait(model);
  EXPECT_EQ(model.state(), "loaded");
  EXPECT_EQ(model.successLine(), "成功率 50%（最近 2 次）");
  auto row = model.domainRows().front().toMap();
  EXPECT_EQ(row["rateText"], "50% · 2 次");
  EXPECT_EQ(row["rateColor"], "warning");
  // One tag for the ok count and one for the skipped; the counts that are zero get no tag.
  EXPECT_EQ(row["tags"].toList().size(), 2);
  EXPECT_EQ(row["tags"].toList()[1].toMap()["text"], "跳1");

  log->failLoad = true;
  loadAndWait(model);
  EXPECT_EQ(model.state(), "loaded");  // the earlier content stays, marked
  EXPECT_TRUE(model.loadError());
}

TEST_F(ImportDiagnosticsModelTest, ViewShowsCardsAndCopiesTheReport) {
  ImportDiagnosticsModel model(log, [this](const std::string& text) { copied.push_back(text); });
  test::QmlViewFixture view(QStringLiteral("ImportSetup"), {600, 600});
  // Watching starts before the view is loaded, because loading it is what sets off the read; the
  // test does not call load itself.
  QSignalSpy loaded(&model, &ImportDiagnosticsModel::changed);
  ASSERT_TRUE(view.load("ImportDiagnosticsView", {{"diagnostics", QVariant::fromValue<QObject*>(&model)}}));
  // The change may have come while the view was loading. Waiting then would run into the timeout,
  // as wait only sees signals emitted from now on.
  if (loaded.isEmpty()) {
    ASSERT_TRUE(loaded.wait(10000));
  }
  QCoreApplication::processEvents();
  // The fake's snapshot is left at its defaults, so the view has to cope with an empty log: a rate
  // of 0, and no failure section.
  EXPECT_EQ(view.text("diagnosticsSuccessLine"), "成功率 0%（最近 0 次）");
  EXPECT_FALSE(view.find("diagnosticsFailureSection")->isVisible());
  QSignalSpy copiedSpy(&model, &ImportDiagnosticsModel::timingCopyStatusChanged);
  QMetaObject::invokeMethod(view.find("diagnosticsCopyButton"), "clicked");
  // Copying has its own signal, and its result arrives later than the click, so nothing about it
  // can be checked before this.
  ASSERT_TRUE(copiedSpy.wait(10000));
  EXPECT_EQ(copied, std::vector<std::string>{"report"});
  // The number is the second half of the pair the fake returns, not the length of the report.
  EXPECT_EQ(view.text("diagnosticsCopyStatus"), "已复制 0 个批次");
  log->failCopy = true;
  model.copyTimingCalibration();
  ASSERT_TRUE(copiedSpy.wait(10000));
  EXPECT_EQ(model.timingCopyStatus(), "复制失败");
  // Still the one report from before: a failed copy must not hand anything to the clipboard.
  EXPECT_EQ(copied.size(), 1u);
}

}  // namespace
}  // namespace ls
