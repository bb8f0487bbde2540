#pragma once

// The browser-extension set-up block (in settings and the onboarding): the bridge status with its
// explanation, the next step for that status, the developer-mode fallback with the steps a Linux
// user takes to load the unpacked extension, and one line of feedback for the last action. The
// status check and the browser launch run off the interface thread.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/importsetup/chrome_extensions_open_action.h"
#include "app/importsetup/chrome_setup_status.h"

namespace ls {

class UserDefaults;

// The texts of one status: its label, the colour token of the label, and the explanation. An
// unpacked extension is "旧版扩展" only where a store listing offers the regular install.
struct ChromeSetupStatusTexts {
  const char* label;
  const char* colorToken;  // "muted", "danger", "warning" or "success"
  const char* explanation;
};
ChromeSetupStatusTexts chromeSetupStatusTexts(ChromeSetupStatus::Kind kind, bool hasStoreListing);

class ChromeSetupModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool showsSourceToggle READ showsSourceToggle CONSTANT FINAL)
  Q_PROPERTY(QString statusKey READ statusKey NOTIFY statusChanged FINAL)
  Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusChanged FINAL)
  Q_PROPERTY(QString statusColorToken READ statusColorToken NOTIFY statusChanged FINAL)
  Q_PROPERTY(QString explanation READ explanation NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool toggleEnabled READ toggleEnabled NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool sourceEnabled READ sourceEnabled WRITE setSourceEnabled NOTIFY sourceEnabledChanged FINAL)
  Q_PROPERTY(bool showsInstallButton READ showsInstallButton NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool recheckEnabled READ recheckEnabled NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool showsRepairButton READ showsRepairButton NOTIFY statusChanged FINAL)
  Q_PROPERTY(bool isOpeningExtensions READ isOpeningExtensions NOTIFY openingChanged FINAL)
  Q_PROPERTY(QString openButtonTitle READ openButtonTitle NOTIFY openingChanged FINAL)
  Q_PROPERTY(QString actionMessage READ actionMessage NOTIFY actionMessageChanged FINAL)
  Q_PROPERTY(QString extensionDirectory READ extensionDirectory CONSTANT FINAL)
  Q_PROPERTY(QStringList linuxSteps READ linuxSteps CONSTANT FINAL)

 public:
  struct Dependencies {
    std::shared_ptr<ChromeSetupStatusChecking> checker;  // default: the standard checker
    bool showsSourceToggle = false;
    std::optional<std::string> storeURL;  // a checked store listing
    std::shared_ptr<ChromeExtensionsOpening> extensionsOpener;
    std::shared_ptr<ChromeSetupPasteboardWriting> pasteboardWriter;
    std::shared_ptr<UserDefaults> defaults;                  // default: the standard defaults
    std::function<void(const std::string&)> openURL;         // default: the desktop's browser
    std::function<std::string()> extensionDirectory;         // default: the channel's folder
    std::function<std::string()> repairCommand;              // default: the installer command
  };

  explicit ChromeSetupModel(Dependencies dependencies, QObject* parent = nullptr);
  // Settings and onboarding: all defaults, the Chrome listing of the running bundle.
  static Dependencies standardDependencies(bool showsSourceToggle);

  bool showsSourceToggle() const { return showsSourceToggle_; }
  const ChromeSetupStatus& status() const { return status_; }
  QString statusKey() const;
  QString statusLabel() const;
  QString statusColorToken() const;
  QString explanation() const;
  bool toggleEnabled() const { return status_.isReachable(); }
  // The stored switch while the extension answers; off otherwise.
  bool sourceEnabled() const;
  // Stored only while the extension answers.
  void setSourceEnabled(bool enabled);
  bool showsInstallButton() const;
  bool recheckEnabled() const { return status_.kind() != ChromeSetupStatus::Kind::checking; }
  bool showsRepairButton() const;
  bool isOpeningExtensions() const { return isOpeningExtensions_; }
  QString openButtonTitle() const;
  QString actionMessage() const { return actionMessage_; }
  QString extensionDirectory() const;
  QStringList linuxSteps() const;

  // Shown: a fresh check (the view calls this each time it appears).
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void openStore();
  Q_INVOKABLE void copyRepairCommand();
  Q_INVOKABLE void openChromeExtensions();
  Q_INVOKABLE void copyExtensionDirectory();

  // For the pictures: a status without a check.
  void showStatus(ChromeSetupStatus status);

 signals:
  void statusChanged();
  void sourceEnabledChanged();
  void openingChanged();
  void actionMessageChanged();

 private:
  ChromeSetupStatusTexts texts() const;
  void setActionMessage(QString message);

  std::shared_ptr<ChromeSetupStatusChecking> checker_;
  bool showsSourceToggle_;
  std::optional<std::string> storeURL_;
  std::shared_ptr<ChromeExtensionsOpening> opener_;
  std::shared_ptr<ChromeSetupPasteboardWriting> pasteboard_;
  std::shared_ptr<UserDefaults> defaults_;
  std::function<void(const std::string&)> openURL_;
  std::function<std::string()> extensionDirectory_;
  std::function<std::string()> repairCommand_;
  ChromeSetupStatus status_ = ChromeSetupStatus::checking();
  QString actionMessage_;
  bool isOpeningExtensions_ = false;
};

}  // namespace ls
