#pragma once

// The capture sources that depend on something outside the app, and the settings row of one: its
// on/off switch (a user default, on when never set), whether its dependency is there, and the way
// to fix it. On this system the browser source depends on the extension answering over the
// bridge; the WeChat window source would need an accessibility interface the desktop does not
// offer, so it shows as not available rather than as a permission to grant.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/capture/chrome_extension_connection_checker.h"

namespace ls {

class UserDefaults;

enum class ImportSourcePermissionKind { chromeExtensionBridge, accessibility };
enum class ImportSourcePermissionStatus { authorized, notDetermined, denied };

struct ConnectedImportSource {
  std::string id;
  std::string displayName;
  std::string storageKey;
  ImportSourcePermissionKind permissionKind = ImportSourcePermissionKind::chromeExtensionBridge;
  // The system page where the permission is granted; none here.
  std::optional<std::string> systemSettingsURL;
  bool operator==(const ConnectedImportSource&) const = default;
};

namespace ImportSourceCatalog {
// "chrome" then "wechat".
const std::vector<ConnectedImportSource>& sources();
const ConnectedImportSource* source(std::string_view id);
}  // namespace ImportSourceCatalog

class ImportSourcePermissionChecking {
 public:
  virtual ~ImportSourcePermissionChecking() = default;
  // Blocking (a bridge ping); never throws; authorized or denied.
  virtual ImportSourcePermissionStatus status(ImportSourcePermissionKind kind) = 0;
};

class DefaultImportSourcePermissionChecker final : public ImportSourcePermissionChecking {
 public:
  explicit DefaultImportSourcePermissionChecker(std::shared_ptr<ChromeExtensionConnectionChecking> chromeExtensionConnectionChecker);
  // The extension answering is authorized; accessibility is never available here.
  ImportSourcePermissionStatus status(ImportSourcePermissionKind kind) override;

 private:
  std::shared_ptr<ChromeExtensionConnectionChecking> checker_;
};

class ImportSourceRowModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString displayName READ displayName CONSTANT FINAL)
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged FINAL)
  Q_PROPERTY(QString statusColorToken READ statusColorToken NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool toggleEnabled READ toggleEnabled NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged FINAL)
  Q_PROPERTY(bool showsButton READ showsButton NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY statusChanged FINAL)
  Q_PROPERTY(QString buttonTitle READ buttonTitle CONSTANT FINAL)
  Q_PROPERTY(QString hint READ hint NOTIFY statusChanged FINAL)

 public:
  ImportSourceRowModel(ConnectedImportSource source, std::shared_ptr<ImportSourcePermissionChecking> checker,
                       std::shared_ptr<UserDefaults> defaults, QObject* parent = nullptr);

  ImportSourcePermissionStatus status() const { return status_; }
  QString displayName() const { return QString::fromStdString(source_.displayName); }
  QString statusText() const;
  QString statusColorToken() const;
  bool toggleEnabled() const { return status_ == ImportSourcePermissionStatus::authorized; }
  // The stored switch while the source is usable; off otherwise, the stored value kept.
  bool enabled() const;
  void setEnabled(bool value);
  // Nothing can be granted for a source that is not available on this system.
  bool showsButton() const;
  bool buttonEnabled() const;
  QString buttonTitle() const;
  QString hint() const;

  // The row came on screen / left it; the app became active (followed by itself; checks only
  // while the row is on screen).
  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
  Q_INVOKABLE void applicationBecameActive();
  Q_INVOKABLE void pressButton();

 signals:
  void statusChanged();
  void enabledChanged();

 private:
  void startRefresh();
  void runCheck(std::uint64_t generation);
  void setStatus(ImportSourcePermissionStatus status);

  ConnectedImportSource source_;
  std::shared_ptr<ImportSourcePermissionChecking> checker_;
  std::shared_ptr<UserDefaults> defaults_;
  ImportSourcePermissionStatus status_ = ImportSourcePermissionStatus::notDetermined;
  // Raised by every start and by leaving the screen; an answer of an older generation is dropped.
  std::uint64_t generation_ = 0;
  bool isRunning_ = false;
  bool restartRequested_ = false;
  bool isVisible_ = false;
};

}  // namespace ls
