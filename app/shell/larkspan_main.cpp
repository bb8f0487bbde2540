/*
 * Turns the migration outcome into what the window shows. The outcome gates both factories, the
 * services they yield decide whether a root model exists, and LaunchContentRules makes the launch
 * content from the result. After construction, only the delegate's relaunch-failure signal leads
 * to new content. Menu notifications go straight to the notification centre.
 */
#include "app/shell/larkspan_main.h"

#include "app/shell/app_delegate.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/shell_services.h"
#include "app/ui/app_notifications.h"
#include "app/ui/app_update_controller.h"
#include "core/log/log.h"

namespace ls {

LarkspanMain::LarkspanMain(Environment environment, AppDelegate& delegate, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      delegate_(delegate),
      windowTitle_(QString::fromStdString(environment_.channelDisplayName)) {
  const bool normal = environment_.migration.allowsNormalLaunch();
  // A moved or blocked bundle never touches the database.
  if (normal && environment_.makeServices) {
    // A throw leaves services_ null and its text in initErrorText_, so construction still
    // completes and the window can explain the failure.
    try {
      services_ = environment_.makeServices();
    } catch (const std::exception& e) {
      initErrorText_ = e.what();
      logger("shell").error(std::string("Larkspan AppServices init failed: ") + e.what());
    }
  }
  // The update controller runs also when the services could not be built.
  if (normal && environment_.makeUpdateController) updateController_ = environment_.makeUpdateController();
  // The root model takes both the services and the controller, so it is built last; without
  // services root() stays null.
  if (services_) {
    root_ = std::make_unique<LarkspanRootModel>(*services_, updateController_.get(), environment_.notifications);
  }
  connect(&delegate_, &AppDelegate::migrationRelaunchFailedChanged, this, &LarkspanMain::updateContent);
  content_ = LaunchContentRules::content(environment_.migration, services_ != nullptr, initErrorText_,
                                         delegate_.migrationRelaunchFailed(), environment_.canonicalBundle);
}

LarkspanMain::~LarkspanMain() {
  // The window's model goes before the services it reads.
  root_.reset();
}

void LarkspanMain::updateContent() {
  // Only the relaunch flag can differ from the constructor's call.
  LaunchContent next = LaunchContentRules::content(environment_.migration, services_ != nullptr, initErrorText_,
                                                   delegate_.migrationRelaunchFailed(), environment_.canonicalBundle);
  if (next == content_) return;
  content_ = std::move(next);
  emit launchContentChanged();
}

void LarkspanMain::postNotification(const QString& name) {
  // The root model falls back to the same default centre, so posts reach it either way.
  AppNotificationCenter* centre =
      environment_.notifications ? environment_.notifications : &AppNotificationCenter::defaultCenter();
  centre->post(name);
}

}  // namespace ls
