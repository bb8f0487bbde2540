#pragma once

// The default answer to whether a browser runs and may be automated, from the running
// applications and from where the system has the browser registered.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "import/capture/application_workspace.h"
#include "import/capture/browser_availability_checking.h"

namespace ls {

class ChromeBrowserAvailability final : public BrowserAvailabilityChecking {
 public:
  explicit ChromeBrowserAvailability(std::shared_ptr<ApplicationWorkspace> workspace = systemApplicationWorkspace());

  bool isBrowserRunning(std::string_view appName) override;
  bool isBrowserRunningWithBundleIdentifier(std::string_view bundleIdentifier) override;
  // running; else unavailable with the reason the system gives; else notRunning.
  BrowserAutomationAvailability browserAutomationAvailability(std::string_view appName) override;
  std::optional<std::string> frontmostApplicationName() override;

  // Why a browser that is not running cannot be handed to automation: this system cannot automate
  // browsers at all, or Google Chrome is installed in a usual place but not registered.
  std::optional<std::string> launchServicesUnavailableReason(std::string_view appName);

 private:
  std::shared_ptr<ApplicationWorkspace> workspace_;
};

}  // namespace ls
