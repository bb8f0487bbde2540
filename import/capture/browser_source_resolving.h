#pragma once

// Maps a window of the last enumeration back to the browser it belongs to.

#include <cstdint>
#include <optional>

#include "import/capture/chromium_browser_source.h"

namespace ls {

class BrowserSourceResolving {
 public:
  virtual ~BrowserSourceResolving() = default;
  // Nothing when no window of the last enumeration had that id.
  virtual std::optional<ChromiumBrowserSource> browserSource(std::int64_t windowId) const = 0;
};

}  // namespace ls
