#pragma once

// The rendered-tab capture's fixed parts, shared by its implementations: the AppleScript texts
// that drive a browser tab, the reading of their answers, and the rules applied to the in-tab
// script's result (percent decoding, the re-read of an unstable ChatGPT capture).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ls {

class ChromeTabRenderCapture {
 public:
  // The browser's own identifiers of the window and tab that were opened.
  struct OpenedTab {
    std::int64_t windowId = 0;
    std::int64_t tabId = 0;
    bool operator==(const OpenedTab&) const = default;
  };

  static constexpr double defaultReadyStateTimeout = 15;
  static constexpr double defaultPollInterval = 0.3;
  // An unstable capture is read at most this many times, this many seconds apart.
  static constexpr int maximumReads = 3;
  static constexpr double unstableRetryDelay = 0.3;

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
};

}  // namespace ls
