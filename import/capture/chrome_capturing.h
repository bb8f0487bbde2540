#pragma once

// A source of open browser tabs: the contract of every tab source the batch import reads.

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "import/capture/chrome_capture_snapshots.h"

namespace ls {

class ChromeCapturing {
 public:
  virtual ~ChromeCapturing() = default;

  // Every window the source can see, in the source's window order. Blocking; throws
  // ChromeCaptureError (or BrowserSourceOperationFailure) when the source cannot be read.
  virtual std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token stop = {}) = 0;
  // Runs the in-tab capture script in one tab (a window id from the enumeration, a tab index
  // from 1) and returns its result, the tab's captured HTML. Blocking; throws like the above.
  virtual std::string readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string& script,
                                  std::stop_token stop = {}) = 0;
  // The browser (or browsers) the source reads, for progress texts and import records.
  virtual std::string resolvedBrowserAppName() const { return "Google Chrome"; }
};

}  // namespace ls
