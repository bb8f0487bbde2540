// The services brought to rest before the removal script runs, and the diagnostic report read
// from a live service graph.
#include <gtest/gtest.h>

#include "app/onboarding/beta_diagnostic_report_provider.h"
#include "app/services/service_graph.h"
#include "app/shell/onboarding_services.h"
#include "core/db/database_error.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

TEST(CompleteDataRemovalPreparation, SealsWritesStopsTheBatchAndClosesTheDatabaseOnce) {
  test::TempDir folder;
  AppServices services(test::hermeticDependencies(folder));
  // The batch id is set first so that the later check for its absence proves the preparation
  // cleared it, not that it was missing from the start.
  services.setActiveChromeImportBatchId(QUuid::createUuid());
  // Listing must work here: it shows the database was open beforehand, so the DatabaseError
  // expected below can be put down to the preparation.
  ASSERT_NO_THROW(services.graph().articles->list());

  test::runTask(services.prepareForCompleteDataRemoval());
  EXPECT_TRUE(services.completeDataRemovalPreparationActive);
  EXPECT_TRUE(services.completeDataRemovalDatabaseClosed);
  EXPECT_FALSE(services.activeChromeImportBatchId());
  EXPECT_TRUE(services.graph().localDataWriteBarrier->isSealed());
  // What the app still asks of the database now fails cleanly instead of crashing.
  EXPECT_THROW(services.graph().articles->list(), DatabaseError);

  // A second run on the already closed database must finish without throwing and leave the closed
  // flag set, so a caller may repeat the step.
  test::runTask(services.prepareForCompleteDataRemoval());
  EXPECT_TRUE(services.completeDataRemovalDatabaseClosed);
}

TEST(BetaDiagnosticReportProvider, FreshLibraryReport) {
  test::TempDir folder;
  AppServices services(test::hermeticDependencies(folder));
  // The null argument leaves one source out, while the coroutine stands in for the bridge and
  // fixes its state, which the report must print as protocol_mismatch.
  auto sources = betaDiagnosticSourcesOf(
      services, nullptr, []() -> QCoro::Task<BetaDiagnosticBridgeState> {
        co_return BetaDiagnosticBridgeState::protocolMismatch;
      });
  const auto report = test::runTask(BetaDiagnosticReportProvider::makeReport(
      sources, AppVersionInfo("1.4.0", "42", "6.1.0", std::nullopt, "", "release"), AppUpdateJourneyStatus::unavailable(),
      DistributionChannel::release));
  const std::string text = report.text();
  // The newline right after library.empty is part of the match, so any further code on that line
  // would fail the test. The report text is streamed out to show what was there instead.
  EXPECT_NE(text.find("diagnostic_codes: beta.onboarding.installed,library.empty\n"), std::string::npos) << text;
  EXPECT_NE(text.find("article_count: 0\n"), std::string::npos);
  // Searching for one string that spans the line breaks checks that channel, bridge and updater
  // are neighbours in this order, which three separate searches would not.
  EXPECT_NE(text.find("channel: release\nbridge: protocol_mismatch\nupdater: unavailable"), std::string::npos);
  EXPECT_NE(text.find("feature_checkForUpdates: on"), std::string::npos);
  EXPECT_EQ(text.find("import_event_"), std::string::npos);

  // One article is stored before the database is closed. A report that could still read the store
  // would count 1 and drop library.empty, so finding that code below shows the count fell to zero.
  ArticleStore::CreateInput article;
  article.title = "t";
  article.sourceUrl = "https://example.com/a";
  services.graph().articles->create(article);
  test::runTask(services.prepareForCompleteDataRemoval());
  // A closed database reads as zero counts, not as a failure of the report.
  const auto closed = test::runTask(BetaDiagnosticReportProvider::makeReport(
      betaDiagnosticSourcesOf(services, nullptr, nullptr), AppVersionInfo("1.4.0", "42", "6.1.0", std::nullopt, "", "release"),
      AppUpdateJourneyStatus::upToDate(), DistributionChannel::dev));
  EXPECT_NE(closed.text().find("library.empty"), std::string::npos);
  // Passing no bridge source, as in the call above, is allowed and reads as unavailable.
  EXPECT_NE(closed.text().find("bridge: unavailable\nupdater: up_to_date"), std::string::npos);
}

TEST(BetaDiagnosticReportProvider, CodesFollowTheCounts) {
  using Codes = std::vector<BetaDiagnosticCode>;
  // The two inputs differ in the first, fifth and sixth counts. The first input gives the import
  // failure code and no library.empty; all zeros give the reverse. The installed code leads both
  // lists, and the vector comparison makes that order part of the contract.
  EXPECT_EQ(BetaDiagnosticReportProvider::stableDiagnosticCodes({1, 0, 0, 0, 1, 1, 0}),
            (Codes{BetaDiagnosticCode::onboardingInstalled, BetaDiagnosticCode::importAggregateHasFailures}));
  EXPECT_EQ(BetaDiagnosticReportProvider::stableDiagnosticCodes({0, 0, 0, 0, 0, 0, 0}),
            (Codes{BetaDiagnosticCode::onboardingInstalled, BetaDiagnosticCode::libraryEmpty}));
}

}  // namespace
}  // namespace ls
