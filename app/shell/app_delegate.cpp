/*
 * Applies the stored appearance once the application object exists and, after a bundle move,
 * starts the moved copy and ends this process. The launcher and the quit action are passed in by
 * the caller. A failed relaunch keeps the app running and is reported through
 * migrationRelaunchFailed.
 */
#include "app/shell/app_delegate.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include "app/ui/app_appearance.h"
#include "app/ui/design_tokens.h"
#include "core/defaults/user_defaults.h"
#include "core/log/log.h"

namespace ls {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

void AppDelegate::applyStoredAppearance(const UserDefaults& defaults, DesignTokens& tokens) {
  std::optional<std::string> stored;
  // A missing value or one that is not a string leaves stored empty, and fromStored() picks the
  // appearance for that case.
  if (auto value = defaults.value(AppAppearances::storageKey); value && value->is_string()) {
    stored = value->get<std::string>();
  }
  tokens.setAppearance(AppAppearances::fromStored(stored));
}

void AppDelegate::applicationDidFinishLaunching(const UserDefaults& defaults, DesignTokens& tokens,
                                                const LegacyAppBundleMigrationOutcome& outcome,
                                                const Launcher& launcher, const std::function<void()>& quit) {
  applyStoredAppearance(defaults, tokens);
  // The cast gives null under a plain QCoreApplication, which has no windows and no such setting.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    app->setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
  }

  if (outcome.kind != LegacyAppBundleMigrationOutcome::Kind::migrated) return;
  // An empty launcher counts as a failure, so the app does not quit without a successor.
  const auto error = launcher ? launcher(outcome.destination) : std::optional<std::string>("no launcher");
  // The platform answers on another queue; here the answer is immediate, so the reaction is
  // queued to keep the same order (after launching has finished).
  QTimer::singleShot(0, this, [this, error, quit] {
    // The lambda holds copies of error and quit, since the caller's references may be gone when
    // the timer fires.
    if (!error) {
      if (quit) {
        quit();
      } else {
        QCoreApplication::quit();
      }
      return;
    }
    logger("shell").error("Tindrel renamed-bundle relaunch failed: " + *error);
    if (!migrationRelaunchFailed_) {
      migrationRelaunchFailed_ = true;
      emit migrationRelaunchFailedChanged();
    }
  });
}

AppDelegate::Launcher AppDelegate::defaultLauncher() {
  return [](const std::filesystem::path& bundle) -> std::optional<std::string> {
    const auto executable = bundle / "Contents" / "MacOS" / "Larkspan";
    // Started detached because this process quits soon after and the new one must outlive it.
    if (!QProcess::startDetached(QString::fromStdString(executable.string()), {})) {
      return "could not start " + executable.string();
    }
    return std::nullopt;
  };
}

}  // namespace ls
