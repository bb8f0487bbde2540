/*
 * Ties onboarding, feedback, settings, the clipboard import, the AI drawer and the reader to the
 * window's root model. installHostedFeatureViews() makes one onboarding host, registers the views
 * with their factories, tells the host that the window is shown and then joins the reader and the
 * drawer. The host's state and the root's flags are kept equal by handlers in both directions.
 */
#include "app/shell/hosted_feature_views.h"

#include <QGuiApplication>
#include <QString>

#include <set>

#include "app/ai/ai_floating_panel_model.h"
#include "app/importsetup/chrome_setup_model.h"
#include "app/importsetup/chrome_setup_paths.h"
#include "app/onboarding/beta_onboarding_host.h"
#include "app/reader/reader_pane_model.h"
#include "app/sanctuary/reader_sanctuary_controller.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/services/wechat_clipboard_activation_import.h"
#include "app/settings/settings_panel_model.h"
#include "app/shell/app_services_shell.h"
#include "app/shell/hosted_views.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/onboarding_services.h"
#include "app/shell/settings_window_factory.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/app_version_info.h"
#include "core/channel/distribution_channel.h"
#include "core/defaults/user_defaults.h"
#include "core/storage/article_light_reads.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"

namespace ls {
namespace {

// Builds the host as a child of the root, which therefore deletes it. Its actions keep references
// to the services and the root, so both must stay alive for as long as the host can run them.
BetaOnboardingHost* makeOnboardingHost(LarkspanMain& main, AppServices& services) {
  LarkspanRootModel& root = *main.root();
  AppUpdateController* updates = main.updateController();
  const DistributionChannel channel = DistributionChannel::current();
  const AppVersionInfo version = AppVersionInfo::current();

  BetaOnboardingHost::Actions actions;
  actions.seedSamples = [&services]() -> QCoro::Task<BetaSampleSeedResult> {
    // The seeder is a local of the coroutine, so it lives until the awaited seeding is done.
    BetaSampleContentSeeder seeder = makeBetaSampleContentSeeder(services);
    co_return co_await seeder.seedIfNeeded();
  };
  actions.ensureFirstSample = [&services]() -> QCoro::Task<BetaSampleOpenTarget> {
    BetaSampleContentSeeder seeder = makeBetaSampleContentSeeder(services);
    co_return co_await seeder.ensureFirstSampleForOpen();
  };
  // The sample's tab with the search cleared (a tab request), so that the opened sample is in the
  // list the user sees.
  actions.showSample = [&root](const BetaSampleOpenTarget& target) {
    root.selection()->setRequestedSidebarTab(LibrarySidebarTabs::forBucket(articleLibraryBucket(target.article)));
    root.openArticle(target.article.id);
    root.selection()->toggleRefresh();
  };
  actions.startChromeImport = [&root] { root.startInlineChromeImport(); };
  // Gathers the sources at the moment of the call, so the report shows the state then and not the
  // one at startup; version and channel are copies taken here. Without an update controller the
  // journey reads as unavailable.
  actions.reportProvider = [&services, updates, channel, version]() {
    return BetaDiagnosticReportProvider::makeReport(
        betaDiagnosticSourcesOf(services, &services.aiStreaming(), standardBetaDiagnosticBridgeStatus()),
        version,
        updates ? updates->journeyStatus() : AppUpdateJourneyStatus::unavailable(), channel);
  };
  // Where each article stands, no text: this runs at every library refresh.
  actions.completedArticleIds = [database = services.graph().database] {
    std::set<std::int64_t> ids;
    for (const auto& place : article_light_reads::places(*database->dbWriter())) {
      if (place.completedAt) ids.insert(place.id);
    }
    return ids;
  };
  actions.focusRoundUnderWay = [&root] { return root.sanctuary() && root.sanctuary()->focusRoundUnderWay(); };
  // The browser page offers the store only when the bundle names its listing.
  const bool hasStoreListing = ChromeWebStoreConfiguration::currentURL().has_value();
  auto* host = new BetaOnboardingHost(UserDefaults::shared(channel.bundleIdentifier()), nullptr,
                                      QString::fromStdString(version.displayString()), hasStoreListing,
                                      std::move(actions), &root);
  host->setChromeSetup(new ChromeSetupModel(ChromeSetupModel::standardDependencies(false), host));

  // The root keeps the flags its hosted panels follow; the host decides what they mean.
  QObject::connect(host, &BetaOnboardingHost::onboardingChanged, &root,
                   [host, &root] { root.setShowOnboardingOnScreen(host->isShowingOnboarding()); });
  QObject::connect(host, &BetaOnboardingHost::feedbackChanged, &root,
                   [host, &root] { root.setShowBetaFeedback(host->isShowingFeedback()); });
  // The opposite direction: a flag changed in the root opens or closes the sheet. The comparison
  // with the host ends the exchange, because a change that began in the host finds both sides
  // equal here.
  QObject::connect(&root, &LarkspanRootModel::showOnboardingOnScreenChanged, host, [host, &root] {
    if (root.showOnboardingOnScreen() && !host->isShowingOnboarding()) host->reopenOnboarding();
    if (!root.showOnboardingOnScreen() && host->isShowingOnboarding()) host->dismissOnboarding();
  });
  QObject::connect(&root, &LarkspanRootModel::showBetaFeedbackChanged, host, [host, &root] {
    if (root.showBetaFeedback() && !host->isShowingFeedback()) host->showFeedback();
    if (!root.showBetaFeedback() && host->isShowingFeedback()) host->closeFeedback();
  });
  QObject::connect(root.selection(), &ArticleListSelection::refreshChanged, host, &BetaOnboardingHost::libraryRefreshed);
  return host;
}

// The reader's "问 AI" (its button and selection) opens the drawer the window shows, and closing the
// drawer tells the reader.
void connectReaderToAskAi(LarkspanRootModel& root) {
  auto* panel = qobject_cast<AiFloatingPanelModel*>(root.aiPanel());
  ReaderPaneModel* reader = root.reader();
  if (!panel || !reader) return;
  QObject::connect(reader, &ReaderPaneModel::aiPanelOpenChanged, panel, [panel, reader] {
    // The text goes in before the drawer opens, so that it does not open with the text of an
    // earlier ask. On closing, the text is left as it is.
    if (reader->aiPanelOpen()) panel->setPresentedText(reader->aiPanelText());
    panel->setIsOpen(reader->aiPanelOpen());
  });
  // An ask while the drawer is open already changes what it is about.
  QObject::connect(reader, &ReaderPaneModel::aiPanelRequested, panel,
                   [panel, reader] { panel->setPresentedText(reader->aiPanelText()); });
  // Reports opening as well as closing, so the reader's flag also follows a drawer that was opened
  // some other way.
  QObject::connect(panel, &AiFloatingPanelModel::isOpenChanged, reader,
                   [panel, reader] { reader->setAiPanelOpen(panel->isOpen()); });
}

// The reader's and the drawer's "设置" and the reader's empty state's "从浏览器导入".
void connectWindowRequests(LarkspanRootModel& root) {
  // Shared by the reader and the drawer. For the drawer the request can start in the callback that
  // AppServicesShell::aiPanel() gives its services, which emits settingsRequested.
  const auto openSettings = [&root] { root.setShowSettings(true); };
  if (ReaderPaneModel* reader = root.reader()) {
    QObject::connect(reader, &ReaderPaneModel::settingsRequested, &root, openSettings);
    QObject::connect(reader, &ReaderPaneModel::importRequested, &root, [&root] { root.startInlineChromeImport(); });
  }
  if (auto* panel = qobject_cast<AiFloatingPanelModel*>(root.aiPanel())) {
    QObject::connect(panel, &AiFloatingPanelModel::settingsRequested, &root, openSettings);
  }
}

}  // namespace

void installHostedFeatureViews(LarkspanMain& main, DesignTokens* tokens) {
  // The views need the AppServices object itself, which is reached through AppServicesShell, so
  // another implementation of ShellServices gets no hosted views. The same goes for a main without
  // a root.
  auto* shell = dynamic_cast<AppServicesShell*>(main.services());
  if (!shell || !main.root()) return;
  AppServices& services = shell->services();

  BetaOnboardingHost* host = makeOnboardingHost(main, services);
  // Returns the one host for both sheets instead of a new object, and ignores the offered parent
  // since the root owns it. A second host would have a state of its own, apart from the one the
  // root's flags follow.
  const auto hostFactory = [host](LarkspanRootModel&, ShellServices&, QObject*) -> QObject* { return host; };
  HostedViews::add(QStringLiteral("onboarding"),
                   {QStringLiteral("qrc:/Tindrel/Onboarding/OnboardingSheet.qml"), QStringLiteral("host"), hostFactory});
  HostedViews::add(QStringLiteral("diagnosticReport"),
                   {QStringLiteral("qrc:/Tindrel/Onboarding/FeedbackSheet.qml"), QStringLiteral("host"), hostFactory});

  AppUpdateController* updates = main.updateController();
  // Unlike the onboarding factory, this one asks for a model at each call and passes on the given
  // parent. The context carries a pointer and callbacks into services, so the model must not use
  // them after the services are gone.
  HostedViews::add(QStringLiteral("settings"),
                   {QStringLiteral("qrc:/Tindrel/Settings/SettingsWindow.qml"), QStringLiteral("settings"),
                    [&services, updates, tokens](LarkspanRootModel& root, ShellServices&, QObject* parent) -> QObject* {
                      SettingsWindowContext context;
                      context.initialSection = root.takeRequestedSettingsSection();
                      context.updateController = updates;
                      context.tokens = tokens;
                      context.panelMutex = &services.panelMutex();
                      context.rescheduleWeChatAutoImport = [&services] { services.scheduleWeChatAutoImportIfNeeded(); };
                      context.rescheduleRssAutoImport = [&services] { services.scheduleRssAutoImportIfNeeded(); };
                      return makeSettingsPanelModel(services, context, parent);
                    }});

  // A WeChat link copied while the app was in the background is imported on return.
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    LarkspanRootModel* root = main.root();
    auto* clipboardImport = WeChatClipboardActivationImport::install(services, *application, root);
    QObject::connect(clipboardImport, &WeChatClipboardActivationImport::imported, root,
                     [root] { root->selection()->toggleRefresh(); });
  }

  // Comes after the host's signals are connected and the sheets registered, so a sheet the host
  // decides to show at this point reaches the root's flag and has its view ready.
  host->windowShown();
  connectReaderToAskAi(*main.root());
  connectWindowRequests(*main.root());
  if (ReaderPaneModel* reader = main.root()->reader()) {
    // The focus round's window events follow the window the reader's probe reports.
    LarkspanRootModel* root = main.root();
    // The handler asks the reader for its window at the time of the signal, so a replaced window
    // is passed on as well.
    QObject::connect(reader, &ReaderPaneModel::readerWindowChanged, root,
                     [root, reader] { root->setReaderWindow(reader->sanctuaryReaderWindowObject()); });
  }
}

}  // namespace ls
