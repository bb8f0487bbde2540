/*
 * Captures a rendered page for a worker thread through a capture object that is made on the
 * application's thread at the first call and reused afterwards. Either the caller's stop or the
 * application's quitting ends the wait.
 */
#include "app/services/lazy_tab_render_capture.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/services/application_thread_hand_off.h"
#include "app/services/web_engine_parts.h"
#include "import/capture/chrome_capture_error.h"

namespace ls {

LazyTabRenderCapture::LazyTabRenderCapture(std::stop_token quitting) : quitting_(std::move(quitting)) {}

LazyTabRenderCapture::~LazyTabRenderCapture() {
  // Nothing is deleted if no capture was ever made. The interface pointer is cast to reach
  // deleteLater, which may be called from another thread and leaves the deletion to the object's
  // own.
  if (const auto capture = capture_.take())
    if (auto* object = dynamic_cast<QObject*>(*capture)) object->deleteLater();
}

std::string LazyTabRenderCapture::captureRenderedContent(const std::string& url, const std::string& script,
                                                         std::stop_token stop) {
  const StopEither either(stop, quitting_);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) throw ChromeCaptureError::automationFailed("rendered-tab capture needs the application");
  ChromeTabRenderCapturing* capture =
      capture_.get(*app, [] { return webEngineParts().makeTabRenderCapture(); }, either.token());
  return capture->captureRenderedContent(url, script, either.token());
}

}  // namespace ls
