#pragma once

// One Chromium-family browser read through AppleScript: every window and tab listed by one script,
// and the in-tab capture script run in one tab. The captures that pick browsers create one of
// these per call.

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "import/capture/apple_script_runner.h"
#include "import/capture/browser_availability_checking.h"
#include "import/capture/chrome_capturing.h"

namespace ls {

class ChromeCapture final : public ChromeCapturing {
 public:
  using TabSnapshot = ChromeCaptureTabSnapshot;
  using WindowSnapshot = ChromeCaptureWindowSnapshot;
  // Waits the seconds; throws when the stop is requested first.
  using Sleep = std::function<void(double seconds, std::stop_token stop)>;

  static constexpr std::string_view defaultBrowser = "Google Chrome";

  ChromeCapture(std::string browserAppName, std::shared_ptr<AppleScriptRunner> scriptRunner,
                std::shared_ptr<BrowserAvailabilityChecking> availability, Sleep sleep = defaultSleep());

  static Sleep defaultSleep();

  const std::string& browserAppName() const { return browserAppName_; }

  // Throws browserNotRunning or browserAutomationUnavailable before any script is sent, and the
  // runner's errors unchanged.
  std::vector<WindowSnapshot> enumerateAllWindowTabs(std::stop_token stop = {}) override;
  // windowId is the browser's own id; tabIndex counts from 1. The answer is percent-decoded, and a
  // ChatGPT page still rendering is read again, at most three reads 0.3 s apart.
  std::string readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string& script,
                          std::stop_token stop = {}) override;
  std::string resolvedBrowserAppName() const override { return browserAppName_; }

  static std::string buildEnumerationScript(std::string_view browserAppName);
  static std::string buildReadTabHtmlScript(std::string_view browserAppName, std::int64_t windowId,
                                            std::int64_t tabIndex, std::string_view injectedScript);

 private:
  void requireAutomation();

  const std::string browserAppName_;
  const std::shared_ptr<AppleScriptRunner> scriptRunner_;
  const std::shared_ptr<BrowserAvailabilityChecking> availability_;
  const Sleep sleep_;
};

// The listing script's answer: one record per tab, five fields (window index, window id, tab
// index, title, URL) joined by U+001F, each record ended by U+001E. Windows come out in the order
// of their first record, tabs in record order. Unreadable records are dropped; never fails.
std::vector<ChromeCaptureWindowSnapshot> parseChromeWindowTabRecords(std::string_view text);

}  // namespace ls
