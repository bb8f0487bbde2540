/*
 * Drives the updater and folds its callbacks into the availability flag, the can-check flag and
 * the journey status. Construction runs configure, which creates, observes and starts the updater
 * and may begin a silent check. Checks then go out through the updater, and its delegate callbacks
 * come back to move the status. A scheduled update that may not interrupt sets
 * pendingScheduledUpdate_, and the end of reading, activation or a can-check report tries it
 * again.
 */
#include "app/ui/app_update_controller.h"

#include <QGuiApplication>
#include <QPointer>

#include "app/ui/main_bundle_info.h"
#include "core/log/log.h"

namespace ls {

AppUpdateController::AppUpdateController(const PlistDictionary* info, AppUpdaterFactory factory,
                                         std::function<bool()> isApplicationActive, QObject* parent)
    : QObject(parent), isApplicationActive_(std::move(isApplicationActive)) {
  configure(info, factory);
}

AppUpdateController::AppUpdateController(QObject* parent)
    : QObject(parent) {
  // The dictionary needs to live only until configure returns, as no pointer to it is kept.
  auto info = mainBundleInfoDictionary();
  configure(info ? &*info : nullptr, LinuxAppUpdater::factory());
}

AppUpdateController::~AppUpdateController() = default;

QString AppUpdateController::statusMessage() const { return QString::fromStdString(journeyStatus_.message()); }

void AppUpdateController::configure(const PlistDictionary* info, const AppUpdaterFactory& factory) {
  // Leaving here, or on a null updater below, keeps the initial state: unavailable, no checks
  // possible and updater_ null, which the other methods test for.
  if (!AppUpdateConfiguration::isValid(info) || !factory) return;
  updater_ = factory(*this);
  if (!updater_) return;

  QPointer<AppUpdateController> weak(this);
  // Observed before the start, so that reports made during the start are not missed.
  updater_->observeCanCheckForUpdates([weak](bool value) {
    // Reports may come from any thread: each becomes its own task on the main thread, and is
    // dropped when the controller is gone by then.
    AppUpdateController* self = weak.data();
    if (!self) return;
    QMetaObject::invokeMethod(
        self, [weak, value] {
          if (weak) weak->canCheckReported(value);
        },
        Qt::QueuedConnection);
  });

  try {
    updater_->startUpdater();
  } catch (const std::exception& error) {
    // Dropped before anything else: a report queued before the failure then finds updater_ null in
    // canCheckReported and is ignored, as with LinuxAppUpdater, which reports false and then
    // throws.
    updater_.reset();
    setCanCheckForUpdates(false);
    setJourneyStatus(AppUpdateJourneyStatus::unavailable());
    logger("update").error(std::string("Failed to start the updater: ") + error.what());
    return;
  }
  setIsAvailable(true);
  setJourneyStatus(AppUpdateJourneyStatus::ready());
  refreshCanCheckForUpdates();
  if (updater_->automaticallyChecksForUpdates()) {
    // Set before the call, so that a result the updater delivers from within it is not overwritten
    // by "checking".
    setJourneyStatus(AppUpdateJourneyStatus::checking());
    updater_->checkForUpdatesInBackground();
  }
}

void AppUpdateController::checkForUpdates() {
  // Asks the updater itself rather than the cached flag, which can lag behind because reports are
  // queued.
  if (!updater_ || !updater_->canCheckForUpdates()) return;
  setCanCheckForUpdates(false);
  setJourneyStatus(AppUpdateJourneyStatus::checking());
  updater_->checkForUpdates();
}

// Runs on every call, but while reading is true the deferred reminder stops at its own test;
// closing the article is what lets it through.
void AppUpdateController::setReading(bool reading) {
  isReading_ = reading;
  presentDeferredReminderIfPossible();
}

void AppUpdateController::applicationDidBecomeActive() { presentDeferredReminderIfPossible(); }

void AppUpdateController::canCheckReported(bool value) {
  if (!updater_) return;
  setCanCheckForUpdates(value);
  if (value) presentDeferredReminderIfPossible();
}

bool AppUpdateController::applicationIsActive() const {
  if (isApplicationActive_) return isApplicationActive_();
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
         QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// Each condition that fails leaves the reminder pending for the next trigger. When all hold, the
// update is not shown from here: a new background check is started, and its callbacks decide
// again.
void AppUpdateController::presentDeferredReminderIfPossible() {
  if (!pendingScheduledUpdate_) return;
  if (isReading_) return;
  if (!applicationIsActive()) return;
  if (!updater_) return;
  if (!updater_->canCheckForUpdates()) return;
  // Cleared before the check starts, so that a second trigger does not start another. If the
  // update is held back once more, standardUserDriverWillHandleShowingUpdate sets it again.
  pendingScheduledUpdate_ = false;
  setCanCheckForUpdates(false);
  updater_->checkForUpdatesInBackground();
}

void AppUpdateController::refreshCanCheckForUpdates() {
  setCanCheckForUpdates(updater_ ? updater_->canCheckForUpdates() : false);
}

void AppUpdateController::setIsAvailable(bool value) {
  if (value == isAvailable_) return;
  isAvailable_ = value;
  emit isAvailableChanged();
}

void AppUpdateController::setCanCheckForUpdates(bool value) {
  if (value == canCheckForUpdates_) return;
  canCheckForUpdates_ = value;
  emit canCheckForUpdatesChanged();
}

void AppUpdateController::setJourneyStatus(AppUpdateJourneyStatus status) {
  if (status == journeyStatus_) return;
  journeyStatus_ = std::move(status);
  emit journeyStatusChanged();
}

// Passes false for userInitiated, so only reading and activity count: an active app with an
// article open answers false, and the update is deferred.
bool AppUpdateController::standardUserDriverShouldHandleShowingScheduledUpdate(const AppUpdateItem&, bool) {
  return AppUpdateReminderPolicy::decision(isReading_, false, applicationIsActive()) ==
         AppUpdateReminderDecision::showWithUpdater;
}

// False means the updater will not show the update itself, so it is remembered here; true clears
// an older reminder.
void AppUpdateController::standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const AppUpdateItem&) {
  pendingScheduledUpdate_ = !handleShowingUpdate;
}

void AppUpdateController::standardUserDriverDidReceiveUserAttention(const AppUpdateItem&) {
  pendingScheduledUpdate_ = false;
}

void AppUpdateController::standardUserDriverWillFinishUpdateSession() { refreshCanCheckForUpdates(); }

void AppUpdateController::didFindValidUpdate(const AppUpdateItem& item) {
  setJourneyStatus(AppUpdateJourneyStatus::updateAvailable(item.displayVersionString));
}

void AppUpdateController::willDownloadUpdate(const AppUpdateItem& item) {
  setJourneyStatus(AppUpdateJourneyStatus::downloading(item.displayVersionString));
}

void AppUpdateController::didDownloadUpdate(const AppUpdateItem& item) {
  setJourneyStatus(AppUpdateJourneyStatus::readyToInstall(item.displayVersionString));
}

void AppUpdateController::willInstallUpdate(const AppUpdateItem& item) {
  setJourneyStatus(AppUpdateJourneyStatus::installing(item.displayVersionString));
}

// Only a finished download moves on, keeping its version: readyToInstall 2.1 becomes installing
// 2.1. Other states stay as they are.
void AppUpdateController::updaterWillRelaunchApplication() {
  if (journeyStatus_.kind == AppUpdateJourneyStatus::Kind::readyToInstall) {
    setJourneyStatus(AppUpdateJourneyStatus::installing(journeyStatus_.version));
  }
}

void AppUpdateController::updaterDidNotFindUpdate(const AppUpdaterError&) {
  setJourneyStatus(AppUpdateJourneyStatus::upToDate());
}

// Finding no update and the user cancelling also arrive as errors. With the framework's own domain
// they leave the status alone; the same codes from another domain count as failures.
void AppUpdateController::didAbortWithError(const AppUpdaterError& error) {
  const bool benign = error.domain == AppUpdaterError::frameworkDomain &&
                      (error.code == AppUpdaterError::noUpdateFound ||
                       error.code == AppUpdaterError::installationCanceledByUser);
  if (!benign) setJourneyStatus(AppUpdateJourneyStatus::failed());
  refreshCanCheckForUpdates();
}

// Catches a check that ended in an error with no callback having moved the status on. A status
// already reached, such as upToDate, is kept even when the cycle carries an error.
void AppUpdateController::didFinishUpdateCycle(AppUpdateCheckKind, const std::optional<AppUpdaterError>& error) {
  if (error && journeyStatus_.kind == AppUpdateJourneyStatus::Kind::checking) {
    setJourneyStatus(AppUpdateJourneyStatus::failed());
  }
  refreshCanCheckForUpdates();
}

}  // namespace ls
