/*
 * Answers availability questions by matching the workspace's list of running applications and, for
 * a browser that isn't running, by comparing its registration with the usual install places.
 * browserAutomationAvailability ties the two together: a running match settles the question, and
 * the registration is looked at only after that. Nothing but the workspace is kept between calls,
 * so each call asks it again.
 */
#include "import/capture/chrome_browser_availability.h"

#include <utility>

#include "import/capture/browser_capture_target.h"

namespace ls {
namespace {

std::optional<std::string> bundleFileName(const RunningApplication& application) {
  if (!application.bundleURL) return std::nullopt;
  std::filesystem::path url = *application.bundleURL;
  // A trailing slash leaves the path without a file name; its parent is then the bundle itself,
  // whose stem is "Arc".
  if (!url.has_filename()) url = url.parent_path();  // "/Applications/Arc.app/"
  return url.stem().string();
}

std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

}  // namespace

ChromeBrowserAvailability::ChromeBrowserAvailability(std::shared_ptr<ApplicationWorkspace> workspace)
    : workspace_(std::move(workspace)) {}

bool ChromeBrowserAvailability::isBrowserRunning(std::string_view appName) {
  for (const RunningApplication& application : workspace_->runningApplications()) {
    // Kept in a local because view() only borrows the characters, which must live until the match
    // returns.
    const auto fileName = bundleFileName(application);
    if (BrowserCaptureTarget::runningApplicationMatches(appName, view(application.localizedName),
                                                        view(application.bundleIdentifier), view(fileName)))
      return true;
  }
  return false;
}

bool ChromeBrowserAvailability::isBrowserRunningWithBundleIdentifier(std::string_view bundleIdentifier) {
  for (const RunningApplication& application : workspace_->runningApplications())
    if (application.bundleIdentifier && *application.bundleIdentifier == bundleIdentifier) return true;
  return false;
}

BrowserAutomationAvailability ChromeBrowserAvailability::browserAutomationAvailability(std::string_view appName) {
  if (isBrowserRunning(appName)) return BrowserAutomationAvailability::running();
  if (auto reason = launchServicesUnavailableReason(appName))
    return BrowserAutomationAvailability::unavailable(std::move(*reason));
  return BrowserAutomationAvailability::notRunning();
}

std::optional<std::string> ChromeBrowserAvailability::frontmostApplicationName() {
  const auto front = workspace_->frontmostApplication();
  if (!front) return std::nullopt;
  if (front->localizedName) return front->localizedName;
  return bundleFileName(*front);
}

std::optional<std::string> ChromeBrowserAvailability::launchServicesUnavailableReason(std::string_view appName) {
  // The system's own reason comes first: where automation is impossible, registration doesn't
  // matter.
  if (auto reason = workspace_->automationUnavailableReason()) return reason;
  const std::string canonical = BrowserCaptureTarget::canonicalName(appName);
  const auto identifier = BrowserCaptureTarget::bundleIdentifier(canonical);
  // A name without a known bundle identifier can't be looked up, so no reason is given and
  // browserAutomationAvailability reports notRunning.
  if (!identifier) return std::nullopt;
  if (workspace_->urlForApplication(*identifier)) return std::nullopt;
  for (const auto& place :
       BrowserCaptureTarget::installedApplicationBundleURLs(canonical, workspace_->homeDirectory())) {
    if (!workspace_->fileExists(place)) continue;
    const auto bundle = workspace_->openBundle(place);
    // Skips a different application at the usual path. A bundle that can't be opened or has no
    // identifier still counts as the browser.
    if (bundle && bundle->bundleIdentifier && *bundle->bundleIdentifier != *identifier) continue;
    return "LaunchServices 无法定位 " + *identifier + "，但 " + place.string() + " 存在；macOS 当前没有把 " +
           canonical + " 注册给自动化";
  }
  return std::nullopt;
}

}  // namespace ls
