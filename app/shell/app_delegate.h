#pragma once

// The launch work that needs the running application: apply the stored appearance, bring the app
// to the front, and, when the start-up migration has just moved the bundle, start the moved copy
// and quit. The app quits when its last window closes. Main thread only.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/channel/legacy_app_bundle_name_migration.h"

namespace ls {

class DesignTokens;
class UserDefaults;

class AppDelegate : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Installed by the program entry")

  Q_PROPERTY(bool migrationRelaunchFailed READ migrationRelaunchFailed NOTIFY migrationRelaunchFailedChanged FINAL)

 public:
  // Starts the app at a bundle path as a new instance; an error text when it cannot.
  using Launcher = std::function<std::optional<std::string>(const std::filesystem::path& bundle)>;

  explicit AppDelegate(QObject* parent = nullptr);

  bool migrationRelaunchFailed() const { return migrationRelaunchFailed_; }

  // Reads "appAppearance" from the defaults and applies it to the tokens, then relaunches a moved
  // bundle. `quit` ends the app (the application's quit by default).
  void applicationDidFinishLaunching(const UserDefaults& defaults, DesignTokens& tokens,
                                     const LegacyAppBundleMigrationOutcome& outcome, const Launcher& launcher,
                                     const std::function<void()>& quit = {});
  // The appearance stored in the defaults ("appAppearance"), applied to the tokens.
  static void applyStoredAppearance(const UserDefaults& defaults, DesignTokens& tokens);
  static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
  // The executable inside the moved bundle, started detached.
  static Launcher defaultLauncher();

 signals:
  void migrationRelaunchFailedChanged();

 private:
  bool migrationRelaunchFailed_ = false;
};

}  // namespace ls
