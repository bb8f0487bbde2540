#pragma once

// Opens a link in a fresh tab, waits until the page has loaded, runs the in-tab script there and
// closes the tab again: the capture for pages whose article only appears after their scripts ran.

#include <stop_token>
#include <string>

namespace ls {

class ChromeTabRenderCapturing {
 public:
  virtual ~ChromeTabRenderCapturing() = default;

  // The in-tab script's answer for the page at `url` (percent escapes decoded). Blocking: call it
  // from a worker thread. Throws ChromeCaptureError; a stop request ends waits early with
  // CancellationError.
  virtual std::string captureRenderedContent(const std::string& url, const std::string& script,
                                             std::stop_token stop = {}) = 0;
};

}  // namespace ls
