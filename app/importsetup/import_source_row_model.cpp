/*
 * Lists the sources and drives one settings row from a blocking check run on a worker thread.
 * Appearing, app activation and the button lead to startRefresh, which starts a check or notes
 * that another is wanted. The answer returns through a future watcher to setStatus, whose signals
 * make the row's texts and switch be read again. The worker receives just the checker pointer and
 * the permission kind, so the generation and flags are not shared with it.
 */
#include "app/importsetup/import_source_row_model.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

#include "core/defaults/user_defaults.h"
#include "import/settings/import_source_preferences.h"

namespace ls {

namespace ImportSourceCatalog {

const std::vector<ConnectedImportSource>& sources() {
  static const std::vector<ConnectedImportSource> list = {
      {"chrome", "Chrome", std::string(ImportSourcePreferenceKeys::chromeEnabled),
       ImportSourcePermissionKind::chromeExtensionBridge, std::nullopt},
      {"wechat", "微信窗口", std::string(ImportSourcePreferenceKeys::weChatWindowEnabled),
       ImportSourcePermissionKind::accessibility, std::nullopt},
  };
  return list;
}

// The pointer leads into the static list, which is never changed after it is built, so it stays
// valid for the rest of the run. An unknown id gives null.
const ConnectedImportSource* source(std::string_view id) {
  for (const auto& entry : sources()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

}  // namespace ImportSourceCatalog

DefaultImportSourcePermissionChecker::DefaultImportSourcePermissionChecker(
    std::shared_ptr<ChromeExtensionConnectionChecking> chromeExtensionConnectionChecker)
    : checker_(std::move(chromeExtensionConnectionChecker)) {}

ImportSourcePermissionStatus DefaultImportSourcePermissionChecker::status(ImportSourcePermissionKind kind) {
  // Answered without asking the bridge, so this row's check costs no ping.
  if (kind == ImportSourcePermissionKind::accessibility) return ImportSourcePermissionStatus::denied;
  // Any kind other than disconnected counts as authorized.
  return checker_->status().kind() == ChromeExtensionConnectionStatus::Kind::disconnected
             ? ImportSourcePermissionStatus::denied
             : ImportSourcePermissionStatus::authorized;
}

ImportSourceRowModel::ImportSourceRowModel(ConnectedImportSource source, std::shared_ptr<ImportSourcePermissionChecking> checker,
                                           std::shared_ptr<UserDefaults> defaults, QObject* parent)
    : QObject(parent), source_(std::move(source)), checker_(std::move(checker)), defaults_(std::move(defaults)) {
  // Coming back from a terminal or the browser after fixing the bridge checks again at once.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // With `this` as context the connection ends with the model. Under a plain QCoreApplication
    // nothing is connected, and activation has to be reported by calling applicationBecameActive.
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) applicationBecameActive();
    });
  }
}

void ImportSourceRowModel::applicationBecameActive() {
  if (isVisible_) startRefresh();
}

namespace {
bool isBridge(const ConnectedImportSource& source) {
  return source.permissionKind == ImportSourcePermissionKind::chromeExtensionBridge;
}
}  // namespace

QString ImportSourceRowModel::statusText() const {
  const bool bridge = isBridge(source_);
  switch (status_) {
    case ImportSourcePermissionStatus::authorized: return bridge ? QStringLiteral("已连接") : QStringLiteral("已授权");
    case ImportSourcePermissionStatus::notDetermined: return bridge ? QStringLiteral("连接中") : QStringLiteral("检查中");
    case ImportSourcePermissionStatus::denied: return bridge ? QStringLiteral("未连接") : QStringLiteral("不可用");
  }
  return {};
}

QString ImportSourceRowModel::statusColorToken() const {
  switch (status_) {
    case ImportSourcePermissionStatus::authorized: return QStringLiteral("success");
    case ImportSourcePermissionStatus::notDetermined: return QStringLiteral("muted");
    case ImportSourcePermissionStatus::denied: return isBridge(source_) ? QStringLiteral("danger") : QStringLiteral("muted");
  }
  return {};
}

bool ImportSourceRowModel::enabled() const {
  return toggleEnabled() && defaults_->boolValue(source_.storageKey, true);
}

void ImportSourceRowModel::setEnabled(bool value) {
  // While the source is not authorized, enabled() reads false whatever is stored, so a write is
  // refused and the stored choice survives until the source returns.
  if (!toggleEnabled() || value == enabled()) return;
  defaults_->set(source_.storageKey, value);
  emit enabledChanged();
}

bool ImportSourceRowModel::showsButton() const {
  return status_ != ImportSourcePermissionStatus::authorized && isBridge(source_);
}

bool ImportSourceRowModel::buttonEnabled() const { return status_ != ImportSourcePermissionStatus::notDetermined; }

QString ImportSourceRowModel::buttonTitle() const { return QStringLiteral("重新检查"); }

QString ImportSourceRowModel::hint() const {
  if (isBridge(source_) || status_ == ImportSourcePermissionStatus::authorized) return {};
  return QStringLiteral("此系统没有读取其他应用窗口的辅助功能接口，无法从微信窗口导入，也无需授权。请在微信文章右上角复制链接，在浏览器中打开后点「导入」。");
}

void ImportSourceRowModel::setStatus(ImportSourcePermissionStatus status) {
  if (status == status_) return;
  // enabled() depends on the status, so it is read on both sides of the change. Going from denied
  // to authorized emits both signals if the stored switch is on, only statusChanged if it is off.
  const bool wasEnabled = enabled();
  status_ = status;
  emit statusChanged();
  if (wasEnabled != enabled()) emit enabledChanged();
}

void ImportSourceRowModel::appear() {
  isVisible_ = true;
  startRefresh();
}

void ImportSourceRowModel::disappear() {
  isVisible_ = false;
  // The running check is not cancelled; the new generation makes its answer stale. Clearing
  // isRunning_ lets the next appear start a fresh check without waiting for the old one.
  ++generation_;
  isRunning_ = false;
  restartRequested_ = false;
}

void ImportSourceRowModel::pressButton() {
  // Only the bridge has a button: a recheck, ignored while one shows as running.
  if (status_ != ImportSourcePermissionStatus::notDetermined) startRefresh();
}

void ImportSourceRowModel::startRefresh() {
  if (isRunning_) {
    // However many requests arrive during a check, they leave one flag and so cause one more
    // check.
    restartRequested_ = true;
    return;
  }
  isRunning_ = true;
  // Only the bridge row goes back to its waiting text; the other keeps its last status during a
  // recheck.
  if (isBridge(source_)) setStatus(ImportSourcePermissionStatus::notDetermined);
  runCheck(++generation_);
}

void ImportSourceRowModel::runCheck(std::uint64_t generation) {
  // The watcher is a child of the model, so no answer is delivered once the model is gone.
  auto* watcher = new QFutureWatcher<ImportSourcePermissionStatus>(this);
  connect(watcher, &QFutureWatcher<ImportSourcePermissionStatus>::finished, this, [this, watcher, generation] {
    const ImportSourcePermissionStatus answer = watcher->result();
    watcher->deleteLater();
    // A stale answer must leave the flags alone, as they may belong to a newer check. Its watcher
    // has already been scheduled for deletion.
    if (generation != generation_) return;
    setStatus(answer);
    if (isVisible_ && restartRequested_) {
      // One more check answers every request made during the last one.
      restartRequested_ = false;
      // Keeps the generation and isRunning_ as they are, and the answer just set stays on show
      // meanwhile.
      runCheck(generation);
      return;
    }
    isRunning_ = false;
    restartRequested_ = false;
  });
  // Set after connecting, so a check that ends at once is not missed. The captured shared pointer
  // keeps the checker alive even if the model is destroyed first.
  watcher->setFuture(QtConcurrent::run(
      [checker = checker_, kind = source_.permissionKind] { return checker->status(kind); }));
}

}  // namespace ls
