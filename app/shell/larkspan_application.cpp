#include "app/shell/larkspan_application.h"

#include <QLocale>
#include <QTranslator>
#include <QQmlEngine>
#include <QQuickWindow>

#include <functional>
#include <string>

#include "app/services/app_services.h"
#include "app/services/service_locations.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_services_shell.h"
#include "app/shell/hosted_feature_views.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/library_update.h"
#include "app/shell/program_entry.h"
#include "app/shell/qml_engine_confinement.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/app_version_info.h"
#include "app/ui/design_tokens.h"
#include "app/ui/main_bundle_info.h"
#include "app/ui/qt_chinese_translations.h"
#include "core/channel/distribution_channel.h"
#include "core/channel/legacy_app_bundle_name_migration.h"
#include "core/ai/ai_proxy_client.h"
#include "core/defaults/user_defaults.h"
#include "core/log/log.h"

namespace ls {

LarkspanApplication::LarkspanApplication(Environment environment) {
  // The interface speaks Chinese whatever the system's locale: its dates and numbers follow the
  // interface's language, not an English system's "18 Dec 2026".
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
  qtTranslations_ = installQtChineseTranslations();
  if (!environment.bundle.empty()) useMainBundle(environment.bundle);
  const DistributionChannel channel = DistributionChannel::current();
  const std::string bundleIdentifier(channel.bundleIdentifier());
  setDefaultLogSubsystem(bundleIdentifier);
  // The relay is told the bundle's version; a relay that wants a newer one locks every AI route.
  AiProxyClient::setApplicationVersion(AppVersionInfo::current().appVersion);

  tokens_ = std::make_unique<DesignTokens>(nullptr);
  DesignTokens::setShared(tokens_.get());
  delegate_ = std::make_unique<AppDelegate>();
  const auto defaults = UserDefaults::shared(bundleIdentifier);
  const std::filesystem::path canonicalBundle(std::string(channel.installPath()));
  const LegacyAppBundleMigrationOutcome migration =
      LegacyAppBundleNameMigration::migrateIfNeeded(mainBundleDirectory(), canonicalBundle);

  engine_ = std::make_unique<QQmlEngine>();
  confineQmlEngine(*engine_);
  // A library an earlier version made is updated before the services open it, in a window of its
  // own; the user who closes that window quits.
  if (migration.allowsNormalLaunch()) {
    AppDelegate::applyStoredAppearance(*defaults, *tokens_);
    if (!updateLibraryIfDue(*engine_, ServiceLocations::defaultDatabasePath(),
                            QString::fromStdString(std::string(channel.displayName())))) {
      quitDuringUpdate_ = true;
      return;
    }
  }

  LarkspanMain::Environment mainEnvironment;
  mainEnvironment.migration = migration;
  mainEnvironment.canonicalBundle = canonicalBundle;
  mainEnvironment.channelDisplayName = std::string(channel.displayName());
  // The services' start-up jobs are scheduled once the window has shown its first frame.
  auto scheduleJobs = std::make_shared<std::function<void()>>();
  // The service object reads the founder switch, the channel's folders and the keyring itself.
  mainEnvironment.makeServices = [defaults, scheduleJobs]() -> std::unique_ptr<ShellServices> {
    AppServices::ApplicationOptions options;
    options.scheduleJobsWhenReady = [scheduleJobs](std::function<void()> schedule) {
      *scheduleJobs = std::move(schedule);
    };
    return std::make_unique<AppServicesShell>(AppServices::create(std::move(options)), defaults);
  };
  mainEnvironment.makeUpdateController = [] { return std::make_unique<AppUpdateController>(); };
  main_ = std::make_unique<LarkspanMain>(std::move(mainEnvironment), *delegate_);

  // The stored appearance comes before the first frame, which would otherwise flash the other one.
  delegate_->applicationDidFinishLaunching(*defaults, *tokens_, migration, AppDelegate::defaultLauncher());
  window_ = loadMainWindow(*engine_, *main_, true);
  if (!window_) return;
  // The other features' views and their start-up work (the onboarding's first look among them)
  // wait for the window to be on screen, after its content.
  afterFirstFrame(*window_, [main = main_.get(), tokens = tokens_.get(), scheduleJobs] {
    installHostedFeatureViews(*main, tokens);
    if (*scheduleJobs) (*scheduleJobs)();
  });
}

LarkspanApplication::~LarkspanApplication() {
  delete window_;
  engine_.reset();
  main_.reset();
  delegate_.reset();
  DesignTokens::setShared(nullptr);
}

AppServices* LarkspanApplication::services() const {
  if (!main_) return nullptr;
  auto* shell = dynamic_cast<AppServicesShell*>(main_->services());
  return shell ? &shell->services() : nullptr;
}

}  // namespace ls
