/*
 * Checks how a tab's HTML is read when the tab has moved since it was listed. A fake browser
 * answers by position and counts its calls, so the cases can tell a plain read from a relocation,
 * which lists the windows once and reads again. Errors that don't mean a lost position, and
 * relocations that find nothing, must surface the first error.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture_error.h"
#include "import/runs/tab_html_reading.h"

namespace ls {
namespace {

// Tabs as the browser has them now; a read at a position that holds no tab fails like AppleScript.
class MovingTabs final : public ChromeCapturing {
 public:
  std::vector<ChromeCaptureWindowSnapshot> windows;
  std::vector<std::pair<std::int64_t, std::int64_t>> reads;
  int listings = 0;
  std::string failure = "Google Chrome got an error: Invalid index.";

  std::vector<ChromeCaptureWindowSnapshot> enumerateAllWindowTabs(std::stop_token) override {
    ++listings;
    return windows;
  }
  std::string readTabHtml(std::int64_t windowId, std::int64_t tabIndex, const std::string&, std::stop_token) override {
    reads.emplace_back(windowId, tabIndex);
    for (const auto& w : windows) {
      for (const auto& t : w.tabs) {
        // The HTML carries the tab's own URL, so the result reveals which tab was read.
        if (t.windowId == windowId && t.index == tabIndex) return "<html>" + t.url + "</html>";
      }
    }
    throw ChromeCaptureError::automationFailed(failure);
  }
};

ChromeCaptureTabSnapshot tab(std::int64_t windowId, std::int64_t index, std::string url) {
  ChromeCaptureTabSnapshot t;
  t.windowId = windowId;
  t.index = index;
  t.url = std::move(url);
  return t;
}

TEST(ReadTabHtml, FindsAMovedTabByItsUrlOnce) {
  MovingTabs browser;
  ChromeCaptureWindowSnapshot w;
  w.windowId = 1;
  // Position 5 doesn't exist, so the read fails and the tab is looked up by normalised URL. Tabs 2
  // and 3 both match once utm_source is dropped, and the first one wins.
  w.tabs = {tab(1, 1, "https://a.example/other"), tab(1, 2, "https://a.example/post?utm_source=x"),
            tab(1, 3, "https://a.example/post")};
  browser.windows = {w};
  EXPECT_EQ(readTabHtml(browser, tab(1, 5, "https://a.example/post"), "s"),
            "<html>https://a.example/post?utm_source=x</html>");
  EXPECT_EQ(browser.listings, 1);
  EXPECT_EQ(browser.reads.size(), 2u);
}

TEST(ReadTabHtml, OtherFailuresAndLostTabsKeepTheFirstError) {
  MovingTabs browser;
  // The typographic apostrophe must be recognised too, as must the straight one in capitals at the
  // end.
  browser.failure = "Can\u2019t get tab 5 of window id 1.";
  try {
    readTabHtml(browser, tab(1, 5, "https://a.example/post"), "s");
    FAIL();
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error.message(), browser.failure);
  }
  EXPECT_EQ(browser.listings, 1);  // relocation was tried and found nothing

  browser.failure = "scripting is turned off";
  EXPECT_THROW(readTabHtml(browser, tab(1, 5, "https://a.example/post"), "s"), ChromeCaptureError);
  // The counter runs on through the case, so 1 still means the single listing from the first read.
  EXPECT_EQ(browser.listings, 1);  // no relocation for other errors

  browser.failure = "Invalid index";
  EXPECT_THROW(readTabHtml(browser, tab(1, 5, ""), "s"), ChromeCaptureError);
  EXPECT_EQ(browser.listings, 1);  // an empty key asks nothing

  EXPECT_FALSE(shouldRetryByRelocatingTab(std::make_exception_ptr(ChromeCaptureError::browserNotRunning("x"))));
  EXPECT_TRUE(shouldRetryByRelocatingTab(
      std::make_exception_ptr(ChromeCaptureError::automationFailed("CAN'T GET TAB 3"))));
}

}  // namespace
}  // namespace ls
