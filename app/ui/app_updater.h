#pragma once

// What the update controller needs of an application-update framework, as an interface: start,
// the can-check state, background and user-initiated checks. The framework reports back through
// AppUpdaterDelegate. This platform has no such framework: LinuxAppUpdater refuses to start, so
// the controller stays unavailable and says why.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ls {

struct AppUpdateItem {
  std::string displayVersionString;
};

struct AppUpdaterError {
  // The framework's own domain and its codes for the two benign endings.
  static constexpr const char* frameworkDomain = "ls.updater";
  static constexpr int noUpdateFound = 1001;
  static constexpr int installationCanceledByUser = 4007;

  std::string domain;
  int code = 0;
  std::string description;
};

class AppUpdaterStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class AppUpdateCheckKind { updates, updatesInBackground, updateInformation };

// The callbacks of the updater and of its standard interface.
class AppUpdaterDelegate {
 public:
  virtual ~AppUpdaterDelegate() = default;
  // Standard interface.
  virtual bool supportsGentleScheduledUpdateReminders() const = 0;
  virtual bool standardUserDriverShouldHandleShowingScheduledUpdate(const AppUpdateItem& item, bool immediateFocus) = 0;
  virtual void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const AppUpdateItem& item) = 0;
  virtual void standardUserDriverDidReceiveUserAttention(const AppUpdateItem& item) = 0;
  virtual void standardUserDriverWillFinishUpdateSession() = 0;
  // Updater.
  virtual void didFindValidUpdate(const AppUpdateItem& item) = 0;
  virtual void willDownloadUpdate(const AppUpdateItem& item) = 0;
  virtual void didDownloadUpdate(const AppUpdateItem& item) = 0;
  virtual void willInstallUpdate(const AppUpdateItem& item) = 0;
  virtual void updaterWillRelaunchApplication() = 0;
  virtual void updaterDidNotFindUpdate(const AppUpdaterError& error) = 0;
  virtual void didAbortWithError(const AppUpdaterError& error) = 0;
  virtual void didFinishUpdateCycle(AppUpdateCheckKind kind, const std::optional<AppUpdaterError>& error) = 0;
};

class AppUpdater {
 public:
  virtual ~AppUpdater() = default;
  // Throws AppUpdaterStartError when the updater cannot run.
  virtual void startUpdater() = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual bool automaticallyChecksForUpdates() const = 0;
  // Reports the current value at once and every change after it, possibly on another thread,
  // until the updater is destroyed.
  virtual void observeCanCheckForUpdates(std::function<void(bool)> report) = 0;
  virtual void checkForUpdatesInBackground() = 0;
  // A user-initiated check through the standard interface.
  virtual void checkForUpdates() = 0;
};

// Creates the framework's standard updater, not yet started, reporting to the delegate.
using AppUpdaterFactory = std::function<std::unique_ptr<AppUpdater>(AppUpdaterDelegate& delegate)>;

class LinuxAppUpdater : public AppUpdater {
 public:
  void startUpdater() override;
  bool canCheckForUpdates() const override { return false; }
  bool automaticallyChecksForUpdates() const override { return false; }
  void observeCanCheckForUpdates(std::function<void(bool)> report) override;
  void checkForUpdatesInBackground() override {}
  void checkForUpdates() override {}

  static AppUpdaterFactory factory();
};

}  // namespace ls
