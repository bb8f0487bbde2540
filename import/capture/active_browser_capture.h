#pragma once

// A tab source that picks the browser itself: the one named from outside, else the browser in
// front, else a running one, else the fallback; then reads it through a ChromeCapture.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "import/capture/apple_script_runner.h"
#include "import/capture/browser_availability_checking.h"
#include "import/capture/chrome_capture.h"
#include "import/capture/chrome_capturing.h"

namespace ls {

class ActiveBrowserCapture final : public ChromeCapturing {
 public:
  // The environment variable that names the preferred browser.
  static constexpr const char* preferredBrowserEnvironmentVariable = "LARKSPAN_BROWSER_APP_NAME";

  // browserAppNames become the fallback followed by the given names, without blanks and without a
  // second written form of the same browser.
  ActiveBrowserCapture(std::optional<std::string> preferredBrowserAppName, std::string fallbackBrowserAppName,
                       const std::vector<std::string>& browserAppNames,
                       std::shared_ptr<AppleScriptRunner> scriptRunner,
                       std::shared_ptr<BrowserAvailabilityChecking> availability,
                       ChromeCapture::Sleep sleep = ChromeCapture::defaultSleep());
  // The preferred browser read from LARKSPAN_BROWSER_APP_NAME.
  ActiveBrowserCapture(std::string fallbackBrowserAppName, const std::vector<std::string>& browserAppNames,
                       std::shared_ptr<AppleScriptRunner> scriptRunner,
                       std::shared_ptr<BrowserAvailabilityChecking> availability);

  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token stop = {}) override;
  // Chooses again first when the browser chosen last no longer runs; window ids are those of the
  // browser chosen at the enumeration.
  std::string readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string& script,
                          std::stop_token stop = {}) override;
  std::string resolvedBrowserAppName() const override { return activeBrowserAppName(); }

  const std::optional<std::string>& preferredBrowserAppName() const { return preferredBrowserAppName_; }
  const std::string& fallbackBrowserAppName() const { return fallbackBrowserAppName_; }
  const std::vector<std::string>& browserAppNames() const { return browserAppNames_; }
  std::string activeBrowserAppName() const;

  // Names in order, skipping blank ones and later written forms of a browser already listed.
  static std::vector<std::string> uniqueBrowserNames(const std::vector<std::string>& names);

 private:
  std::string resolveBrowserAppName();
  ChromeCapture captureFor(std::string browserAppName) const;

  const std::optional<std::string> preferredBrowserAppName_;
  const std::string fallbackBrowserAppName_;
  const std::vector<std::string> browserAppNames_;
  const std::shared_ptr<AppleScriptRunner> scriptRunner_;
  const std::shared_ptr<BrowserAvailabilityChecking> availability_;
  const ChromeCapture::Sleep sleep_;
  mutable std::mutex mutex_;
  std::string activeBrowserAppName_;
};

}  // namespace ls
