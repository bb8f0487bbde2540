/*
 * Turns application activations into imports: install() wires the state signal to a coroutine that
 * checks the feature gate, probes the clipboard, awaits the import and reports by signal. Failures
 * are logged even when this object has gone, but signals are sent only while it exists.
 */
#include "app/services/wechat_clipboard_activation_import.h"

#include <exception>

#include <QGuiApplication>
#include <QPointer>

#include "app/services/app_services.h"
#include "app/services/qt_wechat_clipboard.h"
#include "app/ui/feature_gate.h"
#include "app/ui/user_error_text.h"
#include "core/log/log.h"

namespace ls {

WeChatClipboardActivationImport::WeChatClipboardActivationImport(AppServices& services,
                                                                 const WeChatClipboard& clipboard, QObject* parent)
    : QObject(parent), services_(services), clipboard_(clipboard) {}

WeChatClipboardActivationImport* WeChatClipboardActivationImport::install(AppServices& services,
                                                                         QGuiApplication& application,
                                                                         QObject* parent) {
  // The clipboard counts its changes from now on; it goes with the import that reads it.
  auto* clipboard = new QtWeChatClipboard();
  auto* import = new WeChatClipboardActivationImport(services, *clipboard, parent);
  // The import holds the clipboard by reference, so it takes ownership here to make both end
  // together.
  clipboard->setParent(import);
  // With the import as context object, Qt drops the connection when the import is destroyed.
  QObject::connect(&application, &QGuiApplication::applicationStateChanged, import,
                   [import](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) import->applicationBecameActive();
                   });
  return import;
}

QCoro::Task<void> WeChatClipboardActivationImport::applicationBecameActive() {
  // The gate comes before the probe, so a hidden feature leaves both clipboard and probe
  // untouched.
  if (!services_.featureGate(FeatureGate::weChatImport)) co_return;
  auto request = probe_.checkOnceOnActivation(clipboard_);
  if (!request) co_return;
  // Taken before the await, since this object may be deleted while the import runs.
  QPointer<WeChatClipboardActivationImport> self(this);
  try {
    ImportResult result = co_await services_.importWeChatArticleCandidates(std::move(request->candidates));
    // An import that adds no new article ends silently.
    if (self && result.newArticleCount > 0) emit self->imported(static_cast<int>(result.newArticleCount));
  } catch (const std::exception& error) {
    logger("wechat-clipboard").error("import failed: " + errorDetail(error));
    if (self) emit self->importFailed(QString::fromStdString(userErrorText(error)));
  }
}

}  // namespace ls
