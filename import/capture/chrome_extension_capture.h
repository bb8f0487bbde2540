#pragma once

// Google Chrome's tabs listed and read through the app's browser extension, over the bridge
// socket. The extension counts windows and tabs from 0; the snapshots count from 1, as the
// AppleScript sources do. Reading a tab needs an earlier enumeration that listed it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/capture/browser_source_resolving.h"
#include "import/capture/chrome_bridge_requesting.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_capturing.h"
#include "import/capture/chromium_browser_presence.h"

namespace ls {

class ChromeBridgeProtocolError;

class ChromeExtensionCapture final : public ChromeCapturing, public BrowserSourceResolving {
 public:
  // Whether the Chrome source is switched on; asked at every enumeration, from any thread.
  using SourceEnabled = std::function<bool()>;
  // Which browser the user has and whether it runs; asked when the extension cannot be reached.
  using BrowserPresence = std::function<ChromiumBrowserPresence()>;

  static constexpr std::string_view unavailableDiagnosticCode = "chrome_extension_bridge_unavailable";
  // The prefix of every other failure text, followed by ": " and a detail.
  static constexpr std::string_view diagnosticCode = "chrome_extension_bridge_failed";

  // Without a presence, the browser is taken to run and to be Google Chrome.
  ChromeExtensionCapture(std::shared_ptr<ChromeBridgeRequesting> requester, SourceEnabled sourceEnabled,
                         BrowserPresence presence = {});

  // Empty, without a request, while the source is switched off. A failed enumeration keeps the
  // tabs of the last one. A stop ends a request under way: CancellationError. An unreachable
  // extension of a browser that does not run at all is browserNotRunning with its name.
  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token stop = {}) override;
  // The script is the extension's business and is not sent. An unreachable bridge is thrown as
  // the Chrome source's BrowserSourceOperationFailure.
  std::string readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string& script,
                          std::stop_token stop = {}) override;
  // The browser whose extension answered the last enumeration, as it named itself (Chromium,
  // Google Chrome, …); before any, or when the extension named none, the browser the presence
  // found at the last unreachable enumeration; else "Google Chrome".
  std::string resolvedBrowserAppName() const override;
  // Chrome for a window of the last successful enumeration: the extension is the one Chrome
  // source, whatever the browser is called.
  std::optional<ChromiumBrowserSource> browserSource(std::int64_t windowId) const override;

  // The extension's own code when it is 1 to 80 characters of a-z, 0-9 and "_"; else "remote_error".
  static std::string safeDiagnosticCode(std::string_view code);
  // The bridge could not be reached: no host listening, as when the extension is not installed
  // or not connected, or the browser does not run.
  static bool isBridgeUnavailable(const ChromeCaptureError& error);
  // A browser name the interface may show: 1 to 40 ASCII letters, digits, blanks, ".", "-" and
  // "_" once trimmed; nothing for anything else the extension says.
  static std::optional<std::string> safeBrowserName(std::string_view name);

 private:
  using TabKey = std::pair<std::int64_t, std::int64_t>;  // window id, tab index from 1

  // Throws CancellationError once a stop is requested, also when it cut a request short.
  ChromeBridgeResponse response(const ChromeBridgeRequest& request, std::stop_token stop);
  static ChromeCaptureError failure(const ChromeBridgeProtocolError& error);

  const std::shared_ptr<ChromeBridgeRequesting> requester_;
  const SourceEnabled sourceEnabled_;
  const BrowserPresence presence_;
  mutable std::mutex mutex_;  // guards the state below, never held during a request
  std::map<TabKey, std::int64_t> tabIds_;
  std::string browserName_;
  std::string presentBrowserName_;
};

}  // namespace ls
