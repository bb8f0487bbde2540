/*
 * Opens an address in a browser tab, waits until the page has loaded, runs a script in it and
 * returns the decoded answer, sending each step as generated AppleScript through the injected
 * runner. The ids read from the first answer address the tab in all later scripts, so it need not
 * stay the active one. Order matters: the browser and the address are checked before a tab exists,
 * and the closing is arranged as soon as the ids are known, before anything else can throw.
 */
#include "import/capture/rendered_tab_capture.h"

#include <chrono>
#include <thread>
#include <utility>

#include "core/text/text.h"
#include "import/capture/apple_script_text.h"
#include "import/capture/chrome_capture_error.h"
#include "import/watchdog/import_item_watchdog.h"

namespace ls {

namespace {

// Must stay the character that buildOpenTabScript creates with "ASCII character 31", which is 1f
// in hexadecimal.
constexpr char unitSeparator = '\x1f';

// Leaves two blocks open, so each script built on it has to finish with "end timeout" and then
// "end tell".
std::string tellPrefix(std::string_view browserAppName) {
  return "tell application " + AppleScriptText::literal(browserAppName) + "\n  with timeout of 10 seconds\n";
}

std::string targetTabLines(std::int64_t windowId, std::int64_t tabId, std::string_view indent) {
  std::string out;
  out += indent;
  out += "set targetWindow to first window whose id is " + std::to_string(windowId) + "\n";
  out += indent;
  out += "set targetTab to first tab of targetWindow whose id is " + std::to_string(tabId) + "\n";
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The clamp on the poll interval guarantees a pause between two polls, and replacing an empty
// sleep keeps sleep_ callable, since calling an empty std::function throws.
ChromeTabRenderCapture::ChromeTabRenderCapture(std::string browserAppName,
                                               std::shared_ptr<AppleScriptRunner> scriptRunner,
                                               std::shared_ptr<BrowserAvailabilityChecking> availability,
                                               double readyStateTimeout, double pollInterval, Sleep sleep)
    : browserAppName_(std::move(browserAppName)),
      scriptRunner_(std::move(scriptRunner)),
      availability_(std::move(availability)),
      readyStateTimeout_(clampedReadyStateTimeout(readyStateTimeout)),
      pollInterval_(clampedPollInterval(pollInterval)),
      sleep_(sleep ? std::move(sleep) : Sleep(ImportItemWatchdog::defaultSleep)) {}

std::string ChromeTabRenderCapture::captureRenderedContent(const std::string& url, const std::string& script,
                                                           std::stop_token stop) {
  const BrowserAutomationAvailability availability = availability_->browserAutomationAvailability(browserAppName_);
  switch (availability.kind()) {
    case BrowserAutomationAvailability::Kind::notRunning:
      throw ChromeCaptureError::browserNotRunning(browserAppName_);
    case BrowserAutomationAvailability::Kind::unavailable:
      throw ChromeCaptureError::browserAutomationUnavailable(browserAppName_, availability.reason());
    case BrowserAutomationAvailability::Kind::running:
      break;
  }
  const std::string trimmed = text::trimWhitespace(url);
  if (trimmed.empty()) throw ChromeCaptureError::automationFailed(std::string(emptyUrlMessage));
  if (!isOpenableAddress(trimmed)) throw ChromeCaptureError::automationFailed(std::string(unsupportedUrlMessage));

  const OpenedTab tab = openTab(trimmed, stop);
  // Its destructor runs on the normal return and on any exception from here on, including one from
  // a stopped sleep. The close does not use the capture's stop token, so a cancelled capture still
  // has its tab closed.
  struct CloseTab {
    ChromeTabRenderCapture* capture;
    OpenedTab tab;
    ~CloseTab() { capture->closeTabInBackground(tab); }
  } close{this, tab};

  waitUntilReady(tab, stop);
  const std::string readScript = buildReadRenderedContentScript(browserAppName_, tab.windowId, tab.tabId, script);
  // With a maximum of 3 there are at most two pauses; the third content is returned even if it is
  // still unstable.
  for (int reads = 1;; ++reads) {
    std::string content = decodeRenderedContent(scriptRunner_->run(readScript, stop));
    if (reads >= maximumReads || !isUnstableCapture(content)) return content;
    sleep_(unstableRetryDelay, stop);
  }
}

ChromeTabRenderCapture::OpenedTab ChromeTabRenderCapture::openTab(const std::string& url, std::stop_token stop) {
  const std::string answer = scriptRunner_->run(buildOpenTabScript(browserAppName_, url), std::move(stop));
  const auto tab = parseOpenedTab(answer);
  // Without ids there is no tab to address, so nothing is closed on this path; the raw answer goes
  // into the message for diagnosis.
  if (!tab) throw ChromeCaptureError::automationFailed(std::string(openFailedPrefix) + answer);
  return *tab;
}

void ChromeTabRenderCapture::waitUntilReady(const OpenedTab& tab, std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  // A steady clock keeps changes of the system time from shortening or stretching the wait.
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(readyStateTimeout_));
  const std::string readyStateScript = buildReadyStateScript(browserAppName_, tab.windowId, tab.tabId);
  while (true) {
    const std::string state = text::toLower(text::trimWhitespace(scriptRunner_->run(readyStateScript, stop)));
    if (state == "complete") return;
    // The state is asked before the deadline is tested, so a budget of 0 still allows one query
    // and succeeds on a page already complete. The deadline does not interrupt a running query or
    // pause, so the wait can exceed the budget by that much.
    if (Clock::now() >= deadline) throw ChromeCaptureError::automationFailed(readyStateTimeoutMessage(state));
    sleep_(pollInterval_, stop);
  }
}

// The task holds copies of the runner pointer and the finished script text, and nothing that
// points back to the capture.
void ChromeTabRenderCapture::closeTabInBackground(const OpenedTab& tab) {
  // Nobody waits for the close; the capture joins it when it goes. Without a thread to be had
  // the tab stays open, as when the browser refuses to close it.
  (void)closing_.start(
      [runner = scriptRunner_, script = buildCloseTabScript(browserAppName_, tab.windowId, tab.tabId)](
          std::stop_token stop) {
        // The capture's result is already settled by now, so a failed close has nobody to report
        // to.
        try {
          runner->run(script, std::move(stop));
        } catch (...) {
        }
      });
}

double ChromeTabRenderCapture::clampedReadyStateTimeout(double seconds) {
  return seconds > 0 ? seconds : 0;
}

double ChromeTabRenderCapture::clampedPollInterval(double seconds) {
  return seconds > 0.01 ? seconds : 0.01;
}

// The ids are made text before they are joined, because "&" on a number would build a list. Window
// 12 and tab 34 are answered as "12", the separator, "34", the form parseOpenedTab reads.
std::string ChromeTabRenderCapture::buildOpenTabScript(std::string_view browserAppName, std::string_view url) {
  return "set unitSeparator to ASCII character 31\n" + tellPrefix(browserAppName) +
         "    if (count of windows) is 0 then\n"
         "      make new window\n"
         "    end if\n"
         "    set targetWindow to window 1\n"
         "    set newTab to make new tab at end of tabs of targetWindow with properties {URL:" +
         AppleScriptText::literal(url) +
         "}\n"
         "    return (id of targetWindow as text) & unitSeparator & (id of newTab as text)\n"
         "  end timeout\n"
         "end tell";
}

std::string ChromeTabRenderCapture::buildReadyStateScript(std::string_view browserAppName, std::int64_t windowId,
                                                          std::int64_t tabId) {
  return tellPrefix(browserAppName) + targetTabLines(windowId, tabId, "    ") +
         "    return execute targetTab javascript \"document.readyState\"\n"
         "  end timeout\n"
         "end tell";
}

std::string ChromeTabRenderCapture::buildReadRenderedContentScript(std::string_view browserAppName,
                                                                   std::int64_t windowId, std::int64_t tabId,
                                                                   std::string_view injectedScript) {
  // The parentheses make the source one expression whose value is the answer. A function in it
  // must therefore call itself, and a semicolon at its end would be a syntax error.
  const std::string expression = "(" + std::string(injectedScript) + ")";
  return tellPrefix(browserAppName) + targetTabLines(windowId, tabId, "    ") +
         "    return execute targetTab javascript " + AppleScriptText::literal(expression) +
         "\n"
         "  end timeout\n"
         "end tell";
}

std::string ChromeTabRenderCapture::buildCloseTabScript(std::string_view browserAppName, std::int64_t windowId,
                                                        std::int64_t tabId) {
  // The lookup lines stand inside the try as well, because for a tab already gone it is the lookup
  // that fails, before the close is reached.
  return tellPrefix(browserAppName) + "    try\n" + targetTabLines(windowId, tabId, "      ") +
         "      close targetTab\n"
         "    end try\n"
         "  end timeout\n"
         "end tell";
}

std::optional<ChromeTabRenderCapture::OpenedTab> ChromeTabRenderCapture::parseOpenedTab(std::string_view answer) {
  const std::string trimmed = text::trimWhitespace(answer);
  const std::size_t separator = trimmed.find(unitSeparator);
  if (separator == std::string::npos) return std::nullopt;
  // For "12", separator, "34", separator, "x", the separators are at 2 and 5, so the second field
  // has 5 - 2 - 1 = 2 characters, "34". Without a second separator it runs to the end.
  const std::size_t secondEnd = trimmed.find(unitSeparator, separator + 1);
  const std::string_view all(trimmed);
  const auto windowId = AppleScriptText::integerField(all.substr(0, separator));
  const auto tabId = AppleScriptText::integerField(
      all.substr(separator + 1, secondEnd == std::string::npos ? std::string::npos : secondEnd - separator - 1));
  if (!windowId || !tabId) return std::nullopt;
  return OpenedTab{*windowId, *tabId};
}

// Cuts the address down step by step: after the slashes, "u@host:80/a" becomes "u@host:80", then
// "host:80", then "host". With ":80" alone the host is empty and the address is refused.
bool ChromeTabRenderCapture::isOpenableAddress(std::string_view trimmedUrl) {
  const std::size_t colon = trimmedUrl.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = text::asciiLower(trimmedUrl.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = trimmedUrl.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return false;
  rest.remove_prefix(2);
  const std::size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  // This comes before the search for a port, since the user part may hold a colon of its own. The
  // last "@" is the one that ends it.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A host is what stands before an optional port; an IPv6 literal keeps its brackets.
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    // The colons inside the brackets belong to the address and must not be taken for the start of
    // a port.
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(0, close + 1);
  } else if (const std::size_t portColon = host.find(':'); portColon != std::string_view::npos) {
    host = host.substr(0, portColon);
  }
  return !host.empty();
}

// Works all or nothing: one malformed escape discards what was decoded so far. A plus sign stays a
// plus sign, unlike in form encoding.
std::string ChromeTabRenderCapture::decodeRenderedContent(std::string_view answer) {
  std::string decoded;
  decoded.reserve(answer.size());
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] != '%') {
      decoded += answer[i];
      continue;
    }
    // Both digits must exist: in "a%4" the sign is at 1 and 1 + 2 reaches the size 3, so the
    // answer is returned as it came.
    if (i + 2 >= answer.size()) return std::string(answer);
    const int high = hexValue(answer[i + 1]);
    const int low = hexValue(answer[i + 2]);
    if (high < 0 || low < 0) return std::string(answer);
    // "%E4" gives 14 * 16 + 4 = 228, a single byte that may be only part of a character; that is
    // why UTF-8 is checked after the loop and not here.
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (!text::isValidUtf8(decoded)) return std::string(answer);
  return decoded;
}

bool ChromeTabRenderCapture::isUnstableCapture(std::string_view content) {
  if (content.substr(0, 9) != "<article ") return false;
  const std::size_t close = content.find('>');
  if (close == std::string_view::npos) return false;
  // Only the opening tag is searched, so page text that happens to quote these attributes does not
  // cause another read. All four must be present, in any order.
  const std::string_view openingTag = content.substr(0, close);
  for (std::string_view marker : {R"(data-larkspan-source="chatgpt")", R"(data-ls-capture-completeness="incomplete")",
                                  R"(data-ls-capture-reason="unstable")", R"(data-ls-capture-stability="unstable")"}) {
    if (openingTag.find(marker) == std::string_view::npos) return false;
  }
  return true;
}

std::string ChromeTabRenderCapture::readyStateTimeoutMessage(std::string_view state) {
  return std::string(timeoutPrefix) + (state.empty() ? std::string("unknown") : std::string(state));
}

}  // namespace ls
