/*
 * Lists a browser's tabs and reads one tab's HTML by generating AppleScript, running it and
 * interpreting the returned text. Both operations first pass requireAutomation, so no script is
 * run for a browser that is closed or can't be automated. The listing script writes
 * separator-delimited records that parseChromeWindowTabRecords groups into windows; the field
 * order in the two must stay the same. The window ids and tab indexes it yields are what
 * readTabHtml puts into its own script.
 */
#include "import/capture/chrome_capture.h"

#include <utility>

#include "core/text/text.h"
#include "import/capture/apple_script_text.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/rendered_tab_capture.h"
#include "import/watchdog/import_item_watchdog.h"

namespace ls {
namespace {

constexpr char kUnitSeparator = '\x1f';
constexpr char kRecordSeparator = '\x1e';

// Keeps empty parts, so text ending in the separator gives a final empty one: "a" plus a separator
// gives "a" and "". The parts point into text and are valid only as long as its characters are.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

ChromeCapture::ChromeCapture(std::string browserAppName, std::shared_ptr<AppleScriptRunner> scriptRunner,
                             std::shared_ptr<BrowserAvailabilityChecking> availability, Sleep sleep)
    : browserAppName_(std::move(browserAppName)),
      scriptRunner_(std::move(scriptRunner)),
      availability_(std::move(availability)),
      sleep_(std::move(sleep)) {}

ChromeCapture::Sleep ChromeCapture::defaultSleep() { return ImportItemWatchdog::defaultSleep; }

void ChromeCapture::requireAutomation() {
  const BrowserAutomationAvailability availability = availability_->browserAutomationAvailability(browserAppName_);
  switch (availability.kind()) {
    case BrowserAutomationAvailability::Kind::running:
      return;
    case BrowserAutomationAvailability::Kind::notRunning:
      throw ChromeCaptureError::browserNotRunning(browserAppName_);
    case BrowserAutomationAvailability::Kind::unavailable:
      throw ChromeCaptureError::browserAutomationUnavailable(browserAppName_, availability.reason());
  }
}

std::string ChromeCapture::buildEnumerationScript(std::string_view browserAppName) {
  std::string script;
  script += "set unitSeparator to ASCII character 31\n";
  script += "set recordSeparator to ASCII character 30\n";
  script += "set output to \"\"\n";
  script += "with timeout of 10 seconds\n";
  script += "  tell application " + AppleScriptText::literal(browserAppName) + "\n";
  script += "    set windowCount to count of windows\n";
  // The ids are collected before any tab is read, so a window that changes its place in the order
  // meanwhile is still found by its id and keeps the index it was listed under.
  script += "    set windowIds to {}\n";
  script += "    repeat with windowIndex from 1 to windowCount\n";
  script += "      set end of windowIds to id of window windowIndex\n";
  script += "    end repeat\n";
  script += "    repeat with windowIndex from 1 to windowCount\n";
  script += "      set targetWindowId to item windowIndex of windowIds\n";
  script += "      set currentWindow to first window whose id is targetWindowId\n";
  script += "      set tabCount to count of tabs of currentWindow\n";
  // Titles and URLs are fetched as whole lists, one request per window for each instead of one per
  // tab.
  script += "      set tabTitles to title of tabs of currentWindow\n";
  script += "      set tabUrls to URL of tabs of currentWindow\n";
  script += "      repeat with tabIndex from 1 to tabCount\n";
  script += "        set tabTitle to item tabIndex of tabTitles\n";
  script += "        set tabUrl to item tabIndex of tabUrls\n";
  script +=
      "        set output to output & windowIndex & unitSeparator & targetWindowId & unitSeparator & tabIndex & "
      "unitSeparator & tabTitle & unitSeparator & tabUrl & recordSeparator\n";
  script += "      end repeat\n";
  script += "    end repeat\n";
  script += "  end tell\n";
  script += "end timeout\n";
  script += "return output";
  return script;
}

std::string ChromeCapture::buildReadTabHtmlScript(std::string_view browserAppName, std::int64_t windowId,
                                                  std::int64_t tabIndex, std::string_view injectedScript) {
  // The parentheses make the script a single expression whose value execute returns, so the
  // injected text must be an expression without a closing semicolon.
  const std::string wrapped = "(" + std::string(injectedScript) + ")";
  std::string script;
  script += "tell application " + AppleScriptText::literal(browserAppName) + "\n";
  script += "  with timeout of 10 seconds\n";
  script += "    set targetWindow to first window whose id is " + std::to_string(windowId) + "\n";
  script += "    set currentTab to tab " + std::to_string(tabIndex) + " of targetWindow\n";
  script += "    return execute currentTab javascript " + AppleScriptText::literal(wrapped) + "\n";
  script += "  end timeout\n";
  script += "end tell";
  return script;
}

std::vector<ChromeCapture::WindowSnapshot> ChromeCapture::enumerateAllWindowTabs(std::stop_token stop) {
  requireAutomation();
  return parseChromeWindowTabRecords(scriptRunner_->run(buildEnumerationScript(browserAppName_), std::move(stop)));
}

std::string ChromeCapture::readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string& script,
                                       std::stop_token stop) {
  requireAutomation();
  const std::string readScript = buildReadTabHtmlScript(browserAppName_, windowId, tabIndex, script);
  // The same answer rules as the rendered-tab capture's.
  for (int reads = 1;; ++reads) {
    std::string content = ChromeTabRenderCapture::decodeRenderedContent(scriptRunner_->run(readScript, stop));
    // Stable content ends the loop at once. With a maximum of 3, unstable content is followed by
    // two waits at most, and the third read is returned whatever its state.
    if (reads >= ChromeTabRenderCapture::maximumReads || !ChromeTabRenderCapture::isUnstableCapture(content))
      return content;
    // A stop requested during the wait makes this throw, which ends the loop without another read.
    sleep_(ChromeTabRenderCapture::unstableRetryDelay, stop);
  }
}

std::vector<ChromeCaptureWindowSnapshot> parseChromeWindowTabRecords(std::string_view text) {
  std::vector<ChromeCaptureWindowSnapshot> windows;
  for (std::string_view piece : split(text, kRecordSeparator)) {
    // Owns the characters the field views below point to, so it must outlive them. The piece after
    // the last separator comes out empty and is skipped.
    const std::string record = text::trimWhitespace(piece);
    if (record.empty()) continue;
    const std::vector<std::string_view> fields = split(record, kUnitSeparator);
    if (fields.size() < 5) continue;
    const auto windowIndex = AppleScriptText::integerField(fields[0]);
    const auto windowId = AppleScriptText::integerField(fields[1]);
    const auto tabIndex = AppleScriptText::integerField(fields[2]);
    // One unreadable number drops this record alone; the other tabs are still listed.
    if (!windowIndex || !windowId || !tabIndex) continue;
    ChromeCaptureTabSnapshot tab{*windowId, *windowIndex, *tabIndex, std::string(fields[3]), std::string(fields[4])};
    // Records of a window needn't be adjacent: window ids 7, 9, 7 give two windows, 7 with two
    // tabs and then 9. A new window takes its index from its first record.
    auto group = windows.begin();
    while (group != windows.end() && group->windowId != *windowId) ++group;
    if (group != windows.end()) {
      group->tabs.push_back(std::move(tab));
    } else {
      windows.push_back(ChromeCaptureWindowSnapshot{*windowIndex, *windowId, {std::move(tab)}});
    }
  }
  return windows;
}

}  // namespace ls
