#pragma once

// The application description: decides once at start-up whether the app may run normally, builds
// the window's services and the update controller, and tells the main window what to show (the
// library, or a message that explains why it cannot start). The menus post their notifications
// through it.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/larkspan_root_model.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/launch_content.h"
#include "core/channel/legacy_app_bundle_name_migration.h"

namespace ls {

class AppDelegate;
class AppNotificationCenter;
class ShellServices;

class LarkspanMain : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the program entry")

  Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT FINAL)
  Q_PROPERTY(QString helpTitle READ helpTitle CONSTANT FINAL)
  Q_PROPERTY(bool normalLaunch READ normalLaunch CONSTANT FINAL)
  Q_PROPERTY(ls::LarkspanRootModel* root READ root CONSTANT FINAL)
  Q_PROPERTY(ls::AppUpdateController* updateController READ updateController CONSTANT FINAL)
  Q_PROPERTY(QString launchHeadline READ launchHeadline NOTIFY launchContentChanged FINAL)
  Q_PROPERTY(QString launchText READ launchText NOTIFY launchContentChanged FINAL)
  Q_PROPERTY(bool launchShowsProgress READ launchShowsProgress NOTIFY launchContentChanged FINAL)
  Q_PROPERTY(bool launchTextSelectable READ launchTextSelectable NOTIFY launchContentChanged FINAL)
  Q_PROPERTY(bool launchTextCentred READ launchTextCentred NOTIFY launchContentChanged FINAL)
  Q_PROPERTY(int launchSpacing READ launchSpacing NOTIFY launchContentChanged FINAL)

 public:
  struct Environment {
    LegacyAppBundleMigrationOutcome migration = LegacyAppBundleMigrationOutcome::notNeeded();
    std::filesystem::path canonicalBundle;  // where the bundle belongs: the migration's destination
    std::string channelDisplayName;
    // Builds the services; may throw, which the window then explains.
    std::function<std::unique_ptr<ShellServices>()> makeServices;
    // Builds the update controller (the main bundle's by default).
    std::function<std::unique_ptr<AppUpdateController>()> makeUpdateController;
    AppNotificationCenter* notifications = nullptr;  // the process's centre by default
  };

  LarkspanMain(Environment environment, AppDelegate& delegate, QObject* parent = nullptr);
  ~LarkspanMain() override;

  QString windowTitle() const { return windowTitle_; }
  // The disabled help item: the channel's name, a blank and "帮助".
  QString helpTitle() const { return windowTitle_ + QStringLiteral(" 帮助"); }
  bool normalLaunch() const { return content_.kind == LaunchContent::Kind::normal; }
  LarkspanRootModel* root() const { return root_.get(); }
  AppUpdateController* updateController() const { return updateController_.get(); }
  ShellServices* services() const { return services_.get(); }
  const std::optional<std::string>& initErrorText() const { return initErrorText_; }
  const LaunchContent& launchContent() const { return content_; }

  QString launchHeadline() const { return QString::fromStdString(content_.headline); }
  QString launchText() const { return QString::fromStdString(content_.text); }
  bool launchShowsProgress() const { return content_.showsProgress; }
  bool launchTextSelectable() const { return content_.textSelectable; }
  bool launchTextCentred() const { return content_.textCentred; }
  int launchSpacing() const { return content_.spacing; }

  // The menus post; they never call a view or a service.
  Q_INVOKABLE void postNotification(const QString& name);

 signals:
  void launchContentChanged();

 private:
  void updateContent();

  Environment environment_;
  AppDelegate& delegate_;
  QString windowTitle_;
  std::optional<std::string> initErrorText_;
  std::unique_ptr<ShellServices> services_;
  std::unique_ptr<AppUpdateController> updateController_;
  std::unique_ptr<LarkspanRootModel> root_;
  LaunchContent content_;
};

}  // namespace ls
