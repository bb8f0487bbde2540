/*
 * Backs the set-up block: it holds one bridge status, from which the label, explanation, buttons
 * and source switch are derived, and one feedback line for the last action. The status check and
 * the browser launch run on pool threads, and their results come back through future watchers to
 * the model's own thread, where state changes and signals are emitted. A new status goes through
 * showStatus, so that the switch, which depends on both the status and the stored preference, is
 * announced along with it. Collaborators left empty by the caller are filled in by the
 * constructor, and later methods use them without a null test.
 */
#include "app/importsetup/chrome_setup_model.h"

#include <QDesktopServices>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <system_error>

#include "app/importsetup/chrome_setup_paths.h"
#include "core/defaults/user_defaults.h"
#include "import/settings/import_source_preferences.h"

namespace ls {

// The returned pointers refer to string literals, so the struct can be copied and kept freely. A
// listing changes only the legacyUnpacked texts: without one that state reads as connected, with
// one it is a warning that suggests the store version.
ChromeSetupStatusTexts chromeSetupStatusTexts(ChromeSetupStatus::Kind kind, bool hasStoreListing) {
  using Kind = ChromeSetupStatus::Kind;
  switch (kind) {
    case Kind::checking:
      return {"检查中", "muted", "正在检查 Chrome 连接。"};
    case Kind::bridgeNotInstalled:
      return {"原生桥未注册", "danger",
              "原生桥未注册或已失效（与扩展是否安装是两回事）。点「修复连接」复制安装命令到终端运行，再点重新检查。"};
    case Kind::extensionNotConnected:
      return {"扩展未连接", "danger",
              "扩展未连上。有「安装栖铃 Bridge」时点它打开直链；否则展开「开发者模式兜底」加载扩展。若仍不通，点「修复连接」注册原生桥后重新检查。"};
    case Kind::legacyUnpacked:
      // Without a store listing the unpacked extension is the one install there is: the steps
      // of this block lead here, and it is simply connected.
      if (!hasStoreListing)
        return {"已连接", "success", "扩展已按开发者模式加载并连上栖铃，可以导入浏览器中打开的文章。"};
      return {"旧版扩展", "warning",
              "检测到开发者模式旧扩展，现仍可导入。有「安装栖铃 Bridge」时可换商店版；装好后到 chrome://extensions 移除旧扩展并重启 Chrome。"};
    case Kind::connected:
      return {"已连接", "success", "Chrome 已经可以向栖铃发送当前标签页。"};
    case Kind::protocolMismatch:
      return {"版本异常", "danger", "扩展与 App 版本不一致。请更新扩展并重新运行原生桥安装命令（「修复连接」）。"};
  }
  // Reached only for a value outside the enumerators; each named kind returns above.
  return {"", "muted", ""};
}

ChromeSetupModel::Dependencies ChromeSetupModel::standardDependencies(bool showsSourceToggle) {
  Dependencies dependencies;
  dependencies.showsSourceToggle = showsSourceToggle;
  // Unlike the collaborators, the store address gets no default in the constructor. Left empty, it
  // hides the install button, makes openStore do nothing and selects the wording for set-ups
  // without a listing.
  if (auto url = ChromeWebStoreConfiguration::currentURL()) dependencies.storeURL = url->string();
  return dependencies;
}

ChromeSetupModel::ChromeSetupModel(Dependencies dependencies, QObject* parent)
    : QObject(parent),
      checker_(std::move(dependencies.checker)),
      showsSourceToggle_(dependencies.showsSourceToggle),
      storeURL_(std::move(dependencies.storeURL)),
      opener_(std::move(dependencies.extensionsOpener)),
      pasteboard_(std::move(dependencies.pasteboardWriter)),
      defaults_(std::move(dependencies.defaults)),
      openURL_(std::move(dependencies.openURL)),
      extensionDirectory_(std::move(dependencies.extensionDirectory)),
      repairCommand_(std::move(dependencies.repairCommand)) {
  // The members are tested rather than the dependencies, which have been moved from by now.
  if (!checker_) checker_ = DefaultChromeSetupStatusChecker::standard();
  if (!opener_) opener_ = std::make_shared<DefaultChromeExtensionsOpener>();
  if (!pasteboard_) pasteboard_ = std::make_shared<DefaultChromeSetupPasteboardWriter>();
  if (!defaults_) defaults_ = ImportSourcePreferences::standardDefaults();
  if (!openURL_) {
    openURL_ = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  }
  // Kept as functions rather than fixed strings, so the folder and the command are worked out at
  // each use.
  if (!extensionDirectory_) extensionDirectory_ = [] { return ChromeSetupPaths::extensionDirectoryURL().string(); };
  if (!repairCommand_) repairCommand_ = [] { return ChromeSetupPaths::repairInstallCommand(); };
}

QString ChromeSetupModel::statusKey() const {
  using Kind = ChromeSetupStatus::Kind;
  switch (status_.kind()) {
    case Kind::checking: return QStringLiteral("checking");
    case Kind::bridgeNotInstalled: return QStringLiteral("bridgeNotInstalled");
    case Kind::extensionNotConnected: return QStringLiteral("extensionNotConnected");
    case Kind::legacyUnpacked: return QStringLiteral("legacyUnpacked");
    case Kind::connected: return QStringLiteral("connected");
    case Kind::protocolMismatch: return QStringLiteral("protocolMismatch");
  }
  return {};
}

ChromeSetupStatusTexts ChromeSetupModel::texts() const { return chromeSetupStatusTexts(status_.kind(), storeURL_.has_value()); }
QString ChromeSetupModel::statusLabel() const { return QString::fromUtf8(texts().label); }
QString ChromeSetupModel::statusColorToken() const { return QString::fromLatin1(texts().colorToken); }
QString ChromeSetupModel::explanation() const { return QString::fromUtf8(texts().explanation); }

bool ChromeSetupModel::sourceEnabled() const {
  return status_.isReachable() && defaults_->boolValue(ImportSourcePreferenceKeys::chromeEnabled, true);
}

void ChromeSetupModel::setSourceEnabled(bool enabled) {
  // While a check runs sourceEnabled() is false whatever is stored, so a request for true would
  // pass the second test; the first one keeps it from reaching the preferences.
  if (!status_.isReachable() || enabled == sourceEnabled()) return;
  defaults_->set(ImportSourcePreferenceKeys::chromeEnabled, enabled);
  emit sourceEnabledChanged();
}

bool ChromeSetupModel::showsInstallButton() const {
  // Also true during a check and for an unpacked extension, which can still be replaced by the
  // store version.
  return storeURL_.has_value() && status_.kind() != ChromeSetupStatus::Kind::connected;
}

bool ChromeSetupModel::showsRepairButton() const {
  // Hidden during a check, when no fault is known yet. For legacyUnpacked it shows, next to the
  // install button if there is a listing.
  return status_.kind() != ChromeSetupStatus::Kind::connected && status_.kind() != ChromeSetupStatus::Kind::checking;
}

QString ChromeSetupModel::openButtonTitle() const {
  return isOpeningExtensions_ ? QStringLiteral("正在打开…") : QStringLiteral("打开 Chrome 扩展页");
}

QString ChromeSetupModel::extensionDirectory() const { return QString::fromStdString(extensionDirectory_()); }

QStringList ChromeSetupModel::linuxSteps() const {
  return {
      QStringLiteral("1. 点「修复连接」，在终端粘贴运行安装命令（为 Chrome 与 Chromium 注册原生桥）。"),
      QStringLiteral("2. 在 Chromium 或 Google Chrome 的地址栏打开 chrome://extensions/，打开右上角的「开发者模式」。"),
      QStringLiteral("3. 点「加载已解压的扩展程序」（英文界面为 Load unpacked），选择扩展目录（点「复制扩展目录」后按 Ctrl+L 粘贴）。"),
      QStringLiteral("4. 回到这里点「重新检查」。"),
  };
}

void ChromeSetupModel::setActionMessage(QString message) {
  // An unchanged text emits nothing, so repeating an action that gives the same feedback causes no
  // update.
  if (message == actionMessage_) return;
  actionMessage_ = std::move(message);
  emit actionMessageChanged();
}

void ChromeSetupModel::showStatus(ChromeSetupStatus status) {
  // Must be read before status_ is replaced, because the switch is derived from it. With the
  // stored switch on, going from checking to connected turns false into true and emits; going from
  // legacyUnpacked to connected leaves it true and emits only statusChanged.
  const bool wasEnabled = sourceEnabled();
  status_ = std::move(status);
  emit statusChanged();
  if (wasEnabled != sourceEnabled()) emit sourceEnabledChanged();
}

void ChromeSetupModel::refresh() {
  // Falling back to checking makes the extension unreachable for the model, so the switch shows
  // off and cannot be changed until the answer arrives. The stored preference is not touched.
  showStatus(ChromeSetupStatus::checking());
  setActionMessage({});
  // A later check does not cancel this one; whichever answer arrives last stays.
  auto* watcher = new QFutureWatcher<ChromeSetupStatus>(this);
  // Connected before the future is set below, so that a check that ends at once is not missed. The
  // watcher is deleted later, not here, because this code runs inside its own signal.
  connect(watcher, &QFutureWatcher<ChromeSetupStatus>::finished, this, [this, watcher] {
    showStatus(watcher->result());
    watcher->deleteLater();
  });
  // The task holds its own share of the checker and no pointer to the model. If the model is
  // destroyed during the check, the watcher goes with it as its child, and the task can still
  // finish.
  watcher->setFuture(QtConcurrent::run([checker = checker_] { return checker->status(); }));
}

void ChromeSetupModel::openStore() {
  if (!storeURL_) return;
  openURL_(*storeURL_);
  // openURL_ returns nothing, so this text appears whether or not a page came up and names the
  // fallback as well.
  setActionMessage(QStringLiteral("已打开栖铃 Bridge 商店页。若链接不可用，请展开「开发者模式兜底」加载扩展。安装后请回来重新检查。"));
}

void ChromeSetupModel::copyRepairCommand() {
  pasteboard_->write(repairCommand_());
  setActionMessage(QStringLiteral("已复制修复命令。在终端粘贴运行，然后点「重新检查」。"));
}

void ChromeSetupModel::openChromeExtensions() {
  // One launch at a time: a second click is ignored until the handler below clears the flag. The
  // same flag drives the button's title.
  if (isOpeningExtensions_) return;
  isOpeningExtensions_ = true;
  emit openingChanged();
  setActionMessage(QStringLiteral("正在打开…"));
  auto* watcher = new QFutureWatcher<ChromeExtensionsOpenAttempt>(this);
  connect(watcher, &QFutureWatcher<ChromeExtensionsOpenAttempt>::finished, this, [this, watcher] {
    // The clipboard is written here, on the interface thread.
    setActionMessage(QString::fromStdString(ChromeExtensionsOpenAction::message(watcher->result(), *pasteboard_)));
    // Cleared after the message is set, so whoever reacts to openingChanged already finds the
    // final text instead of the "opening" one.
    isOpeningExtensions_ = false;
    emit openingChanged();
    watcher->deleteLater();
  });
  watcher->setFuture(QtConcurrent::run([opener = opener_] { return opener->openExtensionsPage(); }));
}

void ChromeSetupModel::copyExtensionDirectory() {
  const std::string folder = extensionDirectory_();
  std::error_code error;
  // The error_code form does not throw on a file system error but yields false. A missing folder,
  // a plain file and an unreadable path thus all lead to the hint below, with the clipboard left
  // as it was.
  if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
    pasteboard_->write(folder);
    setActionMessage(QStringLiteral("已复制开发者模式兜底目录。在“加载已解压的扩展程序”窗口按 Ctrl+L 后粘贴。内部数据目录名是历史遗留，不影响使用。"));
  } else {
    setActionMessage(QStringLiteral("找不到开发者模式兜底目录。请先点「修复连接」完成安装，再重新打开 Chrome 扩展页。"));
  }
}

}  // namespace ls
