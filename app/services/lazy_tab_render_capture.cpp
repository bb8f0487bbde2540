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
  if (auto* object = dynamic_cast<QObject*>(capture_)) object->deleteLater();
}

std::string LazyTabRenderCapture::captureRenderedContent(const std::string& url, const std::string& script,
                                                         std::stop_token stop) {
  const StopEither either(stop, quitting_);
  ChromeTabRenderCapturing* capture = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!capture_) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) throw ChromeCaptureError::automationFailed("rendered-tab capture needs the application");
      capture_ = callOnApplicationThread<ChromeTabRenderCapturing*>(
          *app, [] { return webEngineParts().makeTabRenderCapture(); }, either.token());
    }
    capture = capture_;
  }
  return capture->captureRenderedContent(url, script, either.token());
}

}  // namespace ls
