#pragma once

// The app's one owner of the update framework: checks the bundle's update configuration, starts
// the updater, turns its callbacks into one journey state with a Chinese status text, and keeps
// scheduled update reminders from interrupting reading. Main thread only; the three properties
// notify only when their value changes.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

#include "app/ui/app_update_rules.h"
#include "app/ui/app_updater.h"
#include "core/channel/property_list.h"

namespace ls {

class AppUpdateController : public QObject, public AppUpdaterDelegate {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Created once by the program entry")

  Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY isAvailableChanged FINAL)
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged FINAL)
  Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY journeyStatusChanged FINAL)

 public:
  // Configures against the given Info.plist dictionary (none: unavailable). isApplicationActive
  // tells whether the app is frontmost; by default the application's state.
  AppUpdateController(const PlistDictionary* info, AppUpdaterFactory factory,
                      std::function<bool()> isApplicationActive = {}, QObject* parent = nullptr);
  // The main bundle's Info.plist with this platform's updater.
  explicit AppUpdateController(QObject* parent = nullptr);
  ~AppUpdateController() override;

  bool isAvailable() const { return isAvailable_; }
  bool canCheckForUpdates() const { return canCheckForUpdates_; }
  const AppUpdateJourneyStatus& journeyStatus() const { return journeyStatus_; }
  QString statusMessage() const;
  bool hasUpdater() const { return updater_ != nullptr; }
  bool pendingScheduledUpdate() const { return pendingScheduledUpdate_; }

  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void setReading(bool reading);
  Q_INVOKABLE void applicationDidBecomeActive();

  // AppUpdaterDelegate
  bool supportsGentleScheduledUpdateReminders() const override { return true; }
  bool standardUserDriverShouldHandleShowingScheduledUpdate(const AppUpdateItem& item, bool immediateFocus) override;
  void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const AppUpdateItem& item) override;
  void standardUserDriverDidReceiveUserAttention(const AppUpdateItem& item) override;
  void standardUserDriverWillFinishUpdateSession() override;
  void didFindValidUpdate(const AppUpdateItem& item) override;
  void willDownloadUpdate(const AppUpdateItem& item) override;
  void didDownloadUpdate(const AppUpdateItem& item) override;
  void willInstallUpdate(const AppUpdateItem& item) override;
  void updaterWillRelaunchApplication() override;
  void updaterDidNotFindUpdate(const AppUpdaterError& error) override;
  void didAbortWithError(const AppUpdaterError& error) override;
  void didFinishUpdateCycle(AppUpdateCheckKind kind, const std::optional<AppUpdaterError>& error) override;

 signals:
  void isAvailableChanged();
  void canCheckForUpdatesChanged();
  void journeyStatusChanged();

 private:
  void configure(const PlistDictionary* info, const AppUpdaterFactory& factory);
  void setIsAvailable(bool value);
  void setCanCheckForUpdates(bool value);
  void setJourneyStatus(AppUpdateJourneyStatus status);
  void refreshCanCheckForUpdates();
  void presentDeferredReminderIfPossible();
  void canCheckReported(bool value);
  bool applicationIsActive() const;

  bool isAvailable_ = false;
  bool canCheckForUpdates_ = false;
  AppUpdateJourneyStatus journeyStatus_ = AppUpdateJourneyStatus::unavailable();
  std::unique_ptr<AppUpdater> updater_;
  bool isReading_ = false;
  bool pendingScheduledUpdate_ = false;
  std::function<bool()> isApplicationActive_;
};

}  // namespace ls
