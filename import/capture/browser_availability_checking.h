#pragma once

// Asks the system about a browser application. A conformer must answer isBrowserRunning(); the
// other questions have conservative defaults.

#include <optional>
#include <string>
#include <string_view>

#include "import/capture/browser_automation_availability.h"

namespace ls {

class BrowserAvailabilityChecking {
 public:
  virtual ~BrowserAvailabilityChecking() = default;

  // True when a running application is the browser of that name.
  virtual bool isBrowserRunning(std::string_view appName) = 0;
  // True when a running application has exactly that bundle identifier.
  virtual bool isBrowserRunningWithBundleIdentifier(std::string_view /*bundleIdentifier*/) { return false; }
  // Without more knowledge a browser that is not running is only notRunning, never unavailable.
  virtual BrowserAutomationAvailability browserAutomationAvailability(std::string_view appName) {
    return isBrowserRunning(appName) ? BrowserAutomationAvailability::running()
                                     : BrowserAutomationAvailability::notRunning();
  }
  // The name of the application in front, when known.
  virtual std::optional<std::string> frontmostApplicationName() { return std::nullopt; }
};

}  // namespace ls
