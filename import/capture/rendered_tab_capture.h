#pragma once

// The rendered-tab capture through AppleScript: the link is opened in a new tab at the end of the
// browser's first window, its load state is polled until "complete", the in-tab script is run in
// it, and the tab is closed again. The static parts (the AppleScript texts, the reading of their
// answers, the rules applied to the in-tab script's result) are shared with the other
// implementation of ChromeTabRenderCapturing and with the AppleScript tab read.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "import/capture/apple_script_runner.h"
#include "import/capture/browser_availability_checking.h"
#include "import/capture/rendered_tab_capturing.h"
#include "import/watchdog/worker_threads.h"

namespace ls {

class ChromeTabRenderCapture final : public ChromeTabRenderCapturing {
 public:
  // The browser's own identifiers of the window and tab that were opened.
  struct OpenedTab {
    std::int64_t windowId = 0;
    std::int64_t tabId = 0;
    bool operator==(const OpenedTab&) const = default;
  };

  // Waits the seconds; throws when the stop is requested first.
  using Sleep = std::function<void(double seconds, std::stop_token stop)>;

  static constexpr double defaultReadyStateTimeout = 15;
  static constexpr double defaultPollInterval = 0.3;
  // An unstable capture is read at most this many times, this many seconds apart.
  static constexpr int maximumReads = 3;
  static constexpr double unstableRetryDelay = 0.3;

  // Stores the ready-state budget as at least 0 and the poll interval as at least 0.01 seconds.
  // `sleep` serves every wait; by default the standard blocking sleep.
  ChromeTabRenderCapture(std::string browserAppName, std::shared_ptr<AppleScriptRunner> scriptRunner,
                         std::shared_ptr<BrowserAvailabilityChecking> availability,
                         double readyStateTimeout = defaultReadyStateTimeout,
                         double pollInterval = defaultPollInterval, Sleep sleep = {});

  // Blocking. Throws browserNotRunning or browserAutomationUnavailable before any script is sent;
  // automationFailed for an empty or non-web address (no tab is opened), an unreadable open-tab
  // answer, or a page not complete in time; the runner's and the sleep's errors unchanged. Once the
  // tab is known it is closed on every way out, by a close script that runs on its own thread.
  std::string captureRenderedContent(const std::string& url, const std::string& script,
                                     std::stop_token stop = {}) override;

  const std::string& browserAppName() const { return browserAppName_; }
  double readyStateTimeout() const { return readyStateTimeout_; }
  double pollInterval() const { return pollInterval_; }

  // The clamps applied to the constructor's arguments: at least 0, and at least 0.01 (NaN gives
  // the bound).
  static double clampedReadyStateTimeout(double seconds);
  static double clampedPollInterval(double seconds);

  // Opens `url` (already trimmed) in a new tab at the end of the first window, making a window
  // when there is none; answers "<window id><US><tab id>".
  static std::string buildOpenTabScript(std::string_view browserAppName, std::string_view url);
  static std::string buildReadyStateScript(std::string_view browserAppName, std::int64_t windowId,
                                           std::int64_t tabId);
  // Runs "(" + injectedScript + ")" in the tab and answers its value.
  static std::string buildReadRenderedContentScript(std::string_view browserAppName, std::int64_t windowId,
                                                    std::int64_t tabId, std::string_view injectedScript);
  // Closes the tab; a window or tab that is gone already is ignored by the script itself.
  static std::string buildCloseTabScript(std::string_view browserAppName, std::int64_t windowId,
                                         std::int64_t tabId);

  // Reads the open-tab script's answer: two decimal integers separated by the character of code
  // 31 (further parts ignored); nothing otherwise.
  static std::optional<OpenedTab> parseOpenedTab(std::string_view answer);

  // Only http and https addresses with a host are opened: the capture loads whatever it is given
  // in a real browser engine, and links arrive from feeds, pages and the clipboard.
  static bool isOpenableAddress(std::string_view trimmedUrl);

  // The in-tab script's answer with its percent escapes decoded; the answer unchanged when it is
  // not valid percent-encoded UTF-8.
  static std::string decodeRenderedContent(std::string_view answer);
  // True when the content is an article element whose opening tag marks an incomplete, unstable
  // ChatGPT capture, which is read again.
  static bool isUnstableCapture(std::string_view content);

  // The snake_case diagnostics carried by ChromeCaptureError::automationFailed.
  static constexpr std::string_view emptyUrlMessage = "chrome_tab_render_empty_url";
  static constexpr std::string_view unsupportedUrlMessage = "chrome_tab_render_unsupported_url";
  static constexpr std::string_view openFailedPrefix = "chrome_tab_render_open_failed: ";
  static constexpr std::string_view timeoutPrefix = "chrome_tab_render_timeout: readyState=";
  // "chrome_tab_render_timeout: readyState=" + the state, or "unknown" when it is empty.
  static std::string readyStateTimeoutMessage(std::string_view state);

 private:
  OpenedTab openTab(const std::string& url, std::stop_token stop);
  void waitUntilReady(const OpenedTab& tab, std::stop_token stop);
  void closeTabInBackground(const OpenedTab& tab);

  const std::string browserAppName_;
  const std::shared_ptr<AppleScriptRunner> scriptRunner_;
  const std::shared_ptr<BrowserAvailabilityChecking> availability_;
  const double readyStateTimeout_;
  const double pollInterval_;
  const Sleep sleep_;
  // The closes of the opened tabs, joined when the capture goes.
  WorkerThreads closing_;
};

}  // namespace ls
