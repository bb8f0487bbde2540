#include "app/services/lazy_tab_render_capture.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/services/web_engine_parts.h"
#include "import/capture/chrome_capture_error.h"

namespace ls {

LazyTabRenderCapture::LazyTabRenderCapture() = default;

LazyTabRenderCapture::~LazyTabRenderCapture() {
  if (auto* object = dynamic_cast<QObject*>(capture_)) object->deleteLater();
}

std::string LazyTabRenderCapture::captureRenderedContent(const std::string& url, const std::string& script,
                                                         std::stop_token stop) {
  ChromeTabRenderCapturing* capture = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!capture_) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) throw ChromeCaptureError::automationFailed("rendered-tab capture needs the application");
      if (QThread::currentThread() == app->thread()) {
        capture_ = webEngineParts().makeTabRenderCapture();
      } else {
        QMetaObject::invokeMethod(
            app, [this] { capture_ = webEngineParts().makeTabRenderCapture(); }, Qt::BlockingQueuedConnection);
      }
    }
    capture = capture_;
  }
  return capture->captureRenderedContent(url, script, stop);
}

}  // namespace ls
