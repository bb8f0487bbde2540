/*
 * Lists and captures tabs by sending requests to the browser extension over the bridge. An
 * enumeration converts the extension's positions to positions from 1 and stores which extension
 * tab id belongs to each window and position; readTabHtml looks its tab up there, so an
 * enumeration must have succeeded first. Both go through response, which checks the reply and
 * turns failures into ChromeCaptureError or a cancellation. The tab map and the two browser names
 * are shared state under mutex_, which is not held while a request is waiting.
 */
#include "import/capture/chrome_extension_capture.h"

#include <limits>

#include "bridge-protocol/chrome_bridge_protocol.h"
#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "import/capture/browser_source_failure.h"
#include "import/capture/chrome_extension_connection_checker.h"
#include "import/capture/chromium_browser_source.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {
namespace {

ChromeCaptureError failed(std::string_view detail) {
  return ChromeCaptureError::automationFailed(std::string(ChromeExtensionCapture::diagnosticCode) + ": " +
                                              std::string(detail));
}

// Each request gets a fresh random id, which response later compares with the reply's.
ChromeBridgeRequest makeRequest(ChromeBridgeRequest::Command command, std::optional<std::int64_t> tabId = std::nullopt) {
  return {ChromeBridgeProtocol::currentVersion, BridgeUuid::random(), command, tabId};
}

// The extension's index counted from 1 instead; nothing at the top of the range.
std::optional<std::int64_t> fromOne(std::int64_t index) {
  // Adding 1 to the maximum would overflow a signed integer, which is undefined.
  if (index == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return index + 1;
}

}  // namespace

ChromeExtensionCapture::ChromeExtensionCapture(std::shared_ptr<ChromeBridgeRequesting> requester,
                                               SourceEnabled sourceEnabled, BrowserPresence presence)
    : requester_(std::move(requester)), sourceEnabled_(std::move(sourceEnabled)), presence_(std::move(presence)) {}

// The code comes from the other end of the bridge, so anything but a short snake_case word is
// replaced: "tab_closed" is kept, while "Tab closed" becomes "remote_error" for its capital and
// space.
std::string ChromeExtensionCapture::safeDiagnosticCode(std::string_view code) {
  if (code.empty() || code.size() > 80) return "remote_error";
  for (char c : code) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!allowed) return "remote_error";
  }
  return std::string(code);
}

std::optional<std::string> ChromeExtensionCapture::safeBrowserName(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  // Trims spaces before the length check: in two spaces, "Arc" and one space, the first letter is
  // at 2 and the last at 4, so 4 - 2 + 1 = 3 characters remain.
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name.size() > 40) return std::nullopt;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                         c == '.' || c == '-' || c == '_';
    if (!allowed) return std::nullopt;
  }
  return std::string(name);
}

std::string ChromeExtensionCapture::resolvedBrowserAppName() const {
  std::lock_guard guard(mutex_);
  // The name the extension gave wins over the one found by presence_, and Chrome's name is the
  // last resort.
  if (!browserName_.empty()) return browserName_;
  return presentBrowserName_.empty() ? ChromiumBrowserSource::chrome().appName : presentBrowserName_;
}

bool ChromeExtensionCapture::isBridgeUnavailable(const ChromeCaptureError& error) {
  // The whole message must equal the code, which is how failure and response report a lost
  // connection.
  return (error.kind() == ChromeCaptureError::Kind::automationFailed && error.message() == unavailableDiagnosticCode) ||
         error.kind() == ChromeCaptureError::Kind::browserNotRunning;
}

ChromeCaptureError ChromeExtensionCapture::failure(const ChromeBridgeProtocolError& error) {
  if (error.is<ChromeBridgeProtocolError::IoFailed>() || error.is<ChromeBridgeProtocolError::EndOfStream>())
    return ChromeCaptureError::automationFailed(std::string(unavailableDiagnosticCode));
  return failed(ChromeExtensionConnectionChecker::safeProtocolDiagnosticCode(error));
}

ChromeBridgeResponse ChromeExtensionCapture::response(const ChromeBridgeRequest& request, std::stop_token stop) {
  if (stop.stop_requested()) throw CancellationError();
  std::optional<ChromeBridgeResponse> answer;
  try {
    answer = requester_->send(request, stop);
  } catch (...) {
    // Whatever the cut-off connection reported, the user stopped the import.
    if (stop.stop_requested()) throw CancellationError();
    // Rethrows the same exception to sort it by type: capture errors pass unchanged, protocol
    // errors are translated, and anything else counts as the bridge being unavailable.
    try {
      throw;
    } catch (const ChromeCaptureError&) {
      throw;
    } catch (const ChromeBridgeProtocolError& error) {
      throw failure(error);
    } catch (...) {
      throw ChromeCaptureError::automationFailed(std::string(unavailableDiagnosticCode));
    }
  }
  if (answer->protocolVersion != ChromeBridgeProtocol::currentVersion)
    throw failure(ChromeBridgeProtocolError::unsupportedVersion(ChromeBridgeProtocol::currentVersion, answer->protocolVersion));
  // Checked before the reply's error or content is used, so an answer to another request is never
  // taken for this one's.
  if (answer->requestId != request.requestId)
    throw failure(ChromeBridgeProtocolError::requestIdMismatch(request.requestId, answer->requestId));
  if (answer->error) throw failed(safeDiagnosticCode(answer->error->code));
  return std::move(*answer);
}

std::vector<ChromeCaptureWindowSnapshot> ChromeExtensionCapture::enumerateAllWindowTabs(std::stop_token stop) {
  if (!sourceEnabled_()) {
    std::lock_guard guard(mutex_);
    // Forgets the earlier tabs, so a later readTabHtml fails with tab_mapping_missing instead of
    // reaching a disabled source.
    tabIds_.clear();
    return {};
  }
  std::optional<ChromeBridgeResponse> reply;
  try {
    reply = response(makeRequest(ChromeBridgeRequest::Command::enumerateTabs), stop);
  } catch (const ChromeCaptureError& error) {
    if (!presence_) throw;
    // The failure names the browser the user has; and when nobody listens, says whether that is
    // because the browser itself is not open.
    const ChromiumBrowserPresence present = presence_();
    {
      // The lock ends with this block, because resolvedBrowserAppName below takes mutex_ itself.
      std::lock_guard guard(mutex_);
      presentBrowserName_ = present.name;
    }
    // Where no such browser is found at all, nothing says which one to open: the extension is
    // simply not connected, and the set-up says what to install.
    if (isBridgeUnavailable(error) && !present.running && !present.name.empty())
      throw ChromeCaptureError::browserNotRunning(resolvedBrowserAppName());
    throw;
  }
  ChromeBridgeResponse& answer = *reply;
  if (!answer.windows) throw failed("invalid_enumeration_response");

  std::vector<ChromeCaptureWindowSnapshot> windows;
  // Filled apart from tabIds_, so a reply rejected halfway leaves the previous mapping untouched.
  std::map<TabKey, std::int64_t> tabIds;
  for (ChromeBridgeWindow& window : *answer.windows) {
    const auto windowIndex = fromOne(window.index);
    if (!windowIndex) throw failed("invalid_enumeration_response");
    ChromeCaptureWindowSnapshot snapshot{*windowIndex, window.windowId, {}};
    for (ChromeBridgeTab& tab : window.tabs) {
      const auto tabIndex = fromOne(tab.index);
      if (!tabIndex) throw failed("invalid_enumeration_response");
      snapshot.tabs.push_back({window.windowId, *windowIndex, *tabIndex, std::move(tab.title), std::move(tab.url)});
      // A tab at index 0 is stored under position 1, the number readTabHtml is given. If a
      // position occurs twice, the later tab wins.
      tabIds.insert_or_assign(TabKey{window.windowId, *tabIndex}, tab.tabId);
    }
    windows.push_back(std::move(snapshot));
  }
  std::lock_guard guard(mutex_);
  tabIds_ = std::move(tabIds);
  // A missing or rejected name clears the old one, and resolvedBrowserAppName then falls back.
  browserName_ = answer.browserName ? safeBrowserName(*answer.browserName).value_or("") : "";
  return windows;
}

// The script argument is unused: the request carries just the tab id, and the HTML comes back in
// the reply.
std::string ChromeExtensionCapture::readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string&,
                                                std::stop_token stop) {
  std::optional<std::int64_t> tabId;
  {
    std::lock_guard guard(mutex_);
    if (auto found = tabIds_.find(TabKey{windowId, tabIndex}); found != tabIds_.end()) tabId = found->second;
  }
  if (!tabId) throw failed("tab_mapping_missing");

  std::optional<ChromeBridgeResponse> answer;
  try {
    answer = response(makeRequest(ChromeBridgeRequest::Command::captureTab, *tabId), stop);
  } catch (const ChromeCaptureError& error) {
    // A lost connection is reported as a failure of the whole source; other capture errors, such
    // as a remote code, pass unchanged.
    if (isBridgeUnavailable(error)) {
      // The Chrome source, named as the user's browser is.
      throw BrowserSourceOperationFailure(BrowserSourceFailure{resolvedBrowserAppName(),
                                                               ChromiumBrowserSource::chrome().bundleId,
                                                               std::string(unavailableDiagnosticCode),
                                                               std::string(unavailableDiagnosticCode)});
    }
    throw;
  }
  if (!answer->html) throw failed("invalid_capture_response");
  return std::move(*answer->html);
}

std::optional<ChromiumBrowserSource> ChromeExtensionCapture::browserSource(std::int64_t windowId) const {
  std::lock_guard guard(mutex_);
  // Keys start with the window id. A window listed without tabs has no entry and so yields
  // nothing.
  for (const auto& [key, tabId] : tabIds_)
    if (key.first == windowId) return ChromiumBrowserSource::chrome();
  return std::nullopt;
}

}  // namespace ls
