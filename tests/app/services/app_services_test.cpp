/*
 * Builds AppServices from hermetic dependencies and checks what its construction and small setters
 * do: which feature gates open, how injected limits and switches end up in the graph, which HTTP
 * client the AI sessions get, and when change signals fire. The dependencies are moved into the
 * service, so a new set is made and altered before each construction, and the outcome is read from
 * graph(). One test builds the application graph directly instead, to see that its WeChat parts
 * are present.
 */
#include <gtest/gtest.h>

#include <QObject>

#include "app/services/app_services.h"
#include "app/services/hermetic_http_client.h"
#include "app/services/html_fetching.h"
#include "app/services/service_graph_builder.h"
#include "core/ai/secret_store.h"
#include "core/net/http_client.h"
#include "import/wechat/wechat_ax_window_enumerator.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::TempDir;

TEST(AppServicesFeatureGateTest, FounderSwitchOpensEveryGateAndGaOnesAreAlwaysOpen) {
  TempDir folder;
  // Both values are run so that the update check and the data removal are seen open with the
  // switch off as well, while the other two gates follow it.
  for (bool founder : {false, true}) {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.founderFeaturesEnabled = founder;
    AppServices services(std::move(dependencies));
    EXPECT_TRUE(services.featureGate(FeatureGate::checkForUpdates));
    EXPECT_TRUE(services.featureGate(FeatureGate::completeDataRemoval));
    EXPECT_EQ(services.featureGate(FeatureGate::rssSubscription), founder);
    EXPECT_EQ(services.featureGate(FeatureGate::weChatImport), founder);
  }
}

TEST(AppServicesConstructionTest, InjectedLimitsAreClampedAndWeChatSwitchesNeedTheFounderSwitch) {
  TempDir folder;
  struct Row {
    int tasks;
    double watchdog;
    int storedTasks;
    double storedWatchdog;
  };
  // The task limit has a floor of 1 and the watchdog a floor of 0: 0 and -3 tasks both become 1,
  // and -5 seconds becomes 0. Values already in range, such as 12, or 6 with 30, pass through
  // unchanged.
  for (const Row& row : {Row{0, -5, 1, 0}, Row{-3, 12, 1, 12}, Row{6, 30, 6, 30}}) {
    auto dependencies = test::hermeticDependencies(folder);
    dependencies.maxConcurrentChromeProcessingTasks = row.tasks;
    dependencies.chromeImportItemWatchdogTimeout = row.watchdog;
    AppServices services(std::move(dependencies));
    EXPECT_EQ(services.graph().maxConcurrentChromeProcessingTasks, row.storedTasks);
    EXPECT_EQ(services.graph().chromeImportItemWatchdogTimeout, row.storedWatchdog);
  }

  auto dependencies = test::hermeticDependencies(folder);
  int providerCalls = 0;
  // The provider would say yes, and the counter records whether it was asked at all. With the
  // founder switch not turned on here, the answer has to be no without a single call.
  dependencies.weChatWindowImportEnabledProvider = [&providerCalls] {
    ++providerCalls;
    return true;
  };
  dependencies.includeWeChatInternalBrowserImport = true;
  AppServices services(std::move(dependencies));
  EXPECT_FALSE(services.graph().isWeChatWindowImportEnabled());
  EXPECT_EQ(providerCalls, 0);
  EXPECT_FALSE(services.graph().includeWeChatInternalBrowserImport);
}

TEST(AppServicesConstructionTest, AiSessionsAreHermeticUnlessLiveTestsAreAskedForWithExactlyOne) {
  TempDir folder;
  // Only the exact text 1 asks for live sessions, so a near miss such as 01 or true must still
  // give the hermetic client.
  for (const char* value : {"true", "01", ""}) {
    auto dependencies = test::hermeticDependencies(folder);
    if (*value) dependencies.claudeEnvironment[std::string(kLiveAiTestsEnvironmentKey)] = value;
    AppServices services(std::move(dependencies));
    const auto* session = dynamic_cast<HermeticHttpClient*>(services.graph().claudeSession.get());
    ASSERT_NE(session, nullptr) << value;
    // Both sessions are one object when none is injected, which is why the request sent below
    // through aiProxySession shows up in the counts read from claudeSession.
    EXPECT_EQ(services.graph().aiProxySession, services.graph().claudeSession);
    HttpRequest request;
    request.url = "https://api.example.com/v1/messages";
    EXPECT_THROW(services.graph().aiProxySession->send(request), HttpError);
    // The refused request is counted all the same: send throws, yet the host's count is 1. The
    // counts are kept by host name, without scheme or path.
    EXPECT_EQ(session->requestCounts().at("api.example.com"), 1);
  }

  auto live = test::hermeticDependencies(folder);
  live.claudeEnvironment[std::string(kLiveAiTestsEnvironmentKey)] = "1";
  AppServices liveServices(std::move(live));
  // The cast gives null for any other client type, so this shows that the hermetic client was not
  // chosen, without sending anything over the network.
  EXPECT_EQ(dynamic_cast<HermeticHttpClient*>(liveServices.graph().claudeSession.get()), nullptr);

  auto given = test::hermeticDependencies(folder);
  auto session = std::make_shared<HermeticHttpClient>();
  given.claudeSession = session;
  AppServices givenServices(std::move(given));
  // An injected Claude session is kept as it is and also serves the proxy, though aiProxySession
  // was never set.
  EXPECT_EQ(givenServices.graph().claudeSession, session);
  EXPECT_EQ(givenServices.graph().aiProxySession, session);
}

TEST(AppServicesConstructionTest, PrivateGraphKeepsQueueAndSanctuaryOffDiskAndFetchesNothing) {
  TempDir folder;
  AppServices services(test::hermeticDependencies(folder));
  EXPECT_THROW(services.graph().htmlFetcher->fetchHtml("https://example.com/"), std::runtime_error);
  std::vector<std::string> files;
  // The iterator does not descend, so only names directly in the folder are checked. They are
  // gathered first and each is then reported by name if it holds .json.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    files.push_back(entry.path().filename().string());
  }
  for (const auto& name : files) {
    EXPECT_EQ(name.find(".json"), std::string::npos) << name;
  }
}

TEST(AppServicesConstructionTest, TheApplicationGraphHasEveryWeChatPartAndSaysWhyNoWindowIsListed) {
  TempDir folder;
  std::filesystem::create_directories(folder / "data");
  ApplicationGraphOptions options;
  options.dataDirectory = folder / "data";
  options.chromeBridgeSocketPath = folder / "chrome-bridge-v1.sock";
  options.secrets = std::make_shared<InMemorySecretStore>();
  const ServiceGraph graph = buildApplicationServiceGraph(std::move(options));
  EXPECT_NE(graph.weChatArticleImporter, nullptr);
  EXPECT_NE(graph.weChatDamagedArticleRebuilder, nullptr);
  EXPECT_NE(graph.weChatWindowImportSource, nullptr);
  // An assertion rather than an expectation, since the enumerator is dereferenced next.
  ASSERT_NE(graph.weChatAXWindowEnumerator, nullptr);
  try {
    graph.weChatAXWindowEnumerator->enumerateOpenWindows();
    // Reached only if the call returns normally. Without this line a listing that succeeded would
    // pass the test unnoticed.
    ADD_FAILURE() << "windows were listed";
  } catch (const WeChatAXWindowEnumerationError& error) {
    EXPECT_EQ(error.kind(), WeChatAXWindowEnumerationError::Kind::unavailable);
  }
}

TEST(AppServicesTrackedStateTest, BatchIdentifierNotifiesOnlyOnChange) {
  TempDir folder;
  AppServices services(test::hermeticDependencies(folder));
  int notified = 0;
  QObject::connect(&services, &AppServices::activeChromeImportBatchIdChanged, [&notified] { ++notified; });
  services.setActiveChromeImportBatchId(std::nullopt);
  EXPECT_EQ(notified, 0);
  const QUuid id = QUuid::createUuid();
  services.setActiveChromeImportBatchId(id);
  services.setActiveChromeImportBatchId(id);
  EXPECT_EQ(notified, 1);
  services.setActiveChromeImportBatchId(QUuid::createUuid());
  services.setActiveChromeImportBatchId(std::nullopt);
  // The count goes from 1 to 3: one signal for the new identifier and one for clearing it. Setting
  // the same identifier twice, or clearing when nothing was set, adds none.
  EXPECT_EQ(notified, 3);

  int statuses = 0;
  QObject::connect(&services, &AppServices::autoExportStatusesChanged, [&statuses] { ++statuses; });
  services.setAutoExportStatus(7, AutoExportStatus::inProgress(1, std::nullopt));
  services.setAutoExportStatus(7, AutoExportStatus::inProgress(1, std::nullopt));
  // Article 8 has no status yet, so clearing it changes nothing. Together with the repeated status
  // for article 7, the three calls give one signal.
  services.setAutoExportStatus(8, std::nullopt);
  EXPECT_EQ(statuses, 1);
}

TEST(AppServicesExportPanelTest, TemplatesAndTheExportFolderPassThrough) {
  TempDir folder;
  AppServices services(test::hermeticDependencies(folder));
  const auto templates = test::runTask(services.exportTemplateList());
  ASSERT_FALSE(templates.empty());
  // The default template is the first in the list, so the order of that list matters to callers.
  EXPECT_EQ(test::runTask(services.defaultExportTemplate()).id, templates.front().id);
  EXPECT_EQ(test::runTask(services.existingExportPath("none")), std::nullopt);
  EXPECT_EQ(test::runTask(services.obsidianExportDir()), "");
  // The folder is stored without the outer spaces and the line break, so the path read back can be
  // used directly.
  test::runTask(services.setObsidianExportDir("  /tmp/vault \n"));
  EXPECT_EQ(test::runTask(services.obsidianExportDir()), "/tmp/vault");
}

}  // namespace
}  // namespace ls
