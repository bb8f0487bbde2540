#pragma once

// The application's rendered-tab capture, made on first use: the web engine profile behind it
// is not started with the app, only when a queued link first needs a rendered page. Blocking,
// for worker threads, as every ChromeTabRenderCapturing; the capture itself lives on the
// application's thread. A worker waiting for that thread gives up (CancellationError) when
// `quitting` is requested, whatever its own stop (see application_thread_hand_off.h).

#include <memory>
#include <stop_token>
#include <string>

#include "app/services/application_thread_hand_off.h"
#include "import/capture/rendered_tab_capturing.h"

namespace ls {

class LazyTabRenderCapture final : public ChromeTabRenderCapturing {
 public:
  explicit LazyTabRenderCapture(std::stop_token quitting = {});
  // Hands the capture back to the application's thread to be deleted there.
  ~LazyTabRenderCapture() override;

  std::string captureRenderedContent(const std::string& url, const std::string& script,
                                     std::stop_token stop = {}) override;

 private:
  std::stop_token quitting_;
  MadeOnApplicationThread<ChromeTabRenderCapturing*> capture_;  // a QObject of the application's thread
};

}  // namespace ls
