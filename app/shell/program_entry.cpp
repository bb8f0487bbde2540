#include "app/shell/program_entry.h"

#include "app/shell/hosted_feature_views.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/library/library_sidebar_model.h"
#include "app/library/site_icon_image_provider.h"
#include "app/services/app_services.h"
#include "app/secrets/qt_keychain_secret_store.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_services_shell.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/shell_qml_module.h"
#include "app/shell/shell_services.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/design_tokens.h"
#include "app/webengine/web_engine_parts.h"
#include "channel/distribution_channel.h"
#include "channel/legacy_app_bundle_name_migration.h"
#include "core/defaults/user_defaults.h"
#include "core/log/log.h"

namespace ls {
namespace {

// The bundle folder that holds the running executable (<bundle>/Contents/MacOS/<executable>).
std::filesystem::path currentBundlePath() {
  std::error_code error;
  auto executable = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return {};
  return executable.parent_path().parent_path().parent_path();
}

// Computed once per process and shared by everything that reads it afterwards.
const LegacyAppBundleMigrationOutcome& bundleMigration(const DistributionChannel& channel) {
  static const LegacyAppBundleMigrationOutcome outcome = LegacyAppBundleNameMigration::migrateIfNeeded(
      currentBundlePath(), std::filesystem::path(std::string(channel.installPath())));
  return outcome;
}

}  // namespace

void configureShellApplication(QGuiApplication& app) {
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  DesignTokens probe{nullptr};
  QFont font(probe.fontFamily());
  font.setPixelSize(probe.lsBody().pixelSize());
  app.setFont(font);
}

QQuickWindow* loadMainWindow(QQmlEngine& engine, LarkspanMain& main, bool siteIconDownloads) {
  registerShellQmlModule(engine);
  if (!engine.imageProvider(QLatin1String(SiteIconImageProvider::name))) {
    engine.addImageProvider(QLatin1String(SiteIconImageProvider::name),
                            new SiteIconImageProvider(siteIconDownloads ? SiteIconImageProvider::liveFetch()
                                                                        : SiteIconImageProvider::Fetch()));
  }
  if (LarkspanRootModel* root = main.root()) {
    using SiteIcons = LibrarySidebarModel::Dependencies::SiteIcons;
    root->library()->setSiteIcons(siteIconDownloads ? SiteIcons::all : SiteIcons::shipped);
  }
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Shell/Main.qml")));
  if (component.isError()) {
    logger("shell").error("main window failed to load: " + component.errorString().toStdString());
    return nullptr;
  }
  QObject* object = component.createWithInitialProperties({{QStringLiteral("main"), QVariant::fromValue(&main)}});
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (!window) {
    logger("shell").error("main window failed to load: " + component.errorString().toStdString());
    delete object;
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(window, QQmlEngine::JavaScriptOwnership);
  afterFirstFrame(*window, [window] { showMainWindowContent(*window); });
  return window;
}

void showMainWindowContent(QQuickWindow& window) { QMetaObject::invokeMethod(&window, "showContent"); }

bool mainWindowContentShown(const QQuickWindow& window) { return window.property("contentShown").toBool(); }

bool mainWindowSettled(const QQuickWindow& window, const LarkspanMain& main) {
  if (!mainWindowContentShown(window)) return false;
  LarkspanRootModel* root = main.root();
  return !root || !root->library()->loading();
}

void afterFirstFrame(QQuickWindow& window, std::function<void()> action) {
  // The frame may be swapped on the render thread; the action runs on the window's thread, and
  // frames already queued behind the first one find it done.
  auto done = std::make_shared<bool>(false);
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [done, connection, action = std::move(action)] {
        if (*done) return;
        *done = true;
        QObject::disconnect(*connection);
        action();
      },
      Qt::QueuedConnection);
}

int runLarkspan(int argc, char** argv, const MainWindowLoaded& windowLoaded) {
  // The web engine itself is loaded when something first needs it, after the window shows.
  prepareWebEngineBeforeApplication();
  QGuiApplication app(argc, argv);
  const DistributionChannel channel = DistributionChannel::current();
  const std::string bundleIdentifier(channel.bundleIdentifier());
  setDefaultLogSubsystem(bundleIdentifier);
  configureShellApplication(app);

  DesignTokens tokens{nullptr};
  DesignTokens::setShared(&tokens);
  AppDelegate delegate;
  const auto defaults = UserDefaults::shared(bundleIdentifier);
  const LegacyAppBundleMigrationOutcome& migration = bundleMigration(channel);

  LarkspanMain::Environment environment;
  environment.migration = migration;
  environment.channelDisplayName = std::string(channel.displayName());
  // The services' start-up jobs are scheduled once the window has shown its first frame.
  auto scheduleJobs = std::make_shared<std::function<void()>>();
  // The service object reads the founder switch and the channel itself.
  environment.makeServices = [bundleIdentifier, defaults, scheduleJobs]() -> std::unique_ptr<ShellServices> {
    AppServices::ApplicationOptions options;
    // The AI keys live in the desktop's keyring, filed under the bundle identifier.
    options.secrets = std::make_shared<QtKeychainSecretStore>(QString::fromStdString(bundleIdentifier));
    options.scheduleJobsWhenReady = [scheduleJobs](std::function<void()> schedule) {
      *scheduleJobs = std::move(schedule);
    };
    return std::make_unique<AppServicesShell>(AppServices::create(std::move(options)), defaults);
  };
  environment.makeUpdateController = [] { return std::make_unique<AppUpdateController>(); };

  LarkspanMain main(std::move(environment), delegate);
  QQmlEngine engine;
  // The stored appearance comes before the first frame, which would otherwise flash the other one.
  delegate.applicationDidFinishLaunching(*defaults, tokens, migration, AppDelegate::defaultLauncher());
  QQuickWindow* window = loadMainWindow(engine, main, true);
  if (!window) return 1;
  // The other features' views and their start-up work (the onboarding's first look among them)
  // wait for the window to be on screen, after its content.
  afterFirstFrame(*window, [&main, &tokens, scheduleJobs] {
    installHostedFeatureViews(main, &tokens);
    if (*scheduleJobs) (*scheduleJobs)();
  });
  QObject::connect(&engine, &QQmlEngine::quit, &app, &QGuiApplication::quit);
  window->requestActivate();
  if (windowLoaded) windowLoaded(*window, main);
  const int status = app.exec();
  delete window;
  DesignTokens::setShared(nullptr);
  return status;
}

}  // namespace ls
