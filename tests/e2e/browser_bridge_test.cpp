// The whole bridge in a real browser: the installer registers this build's host, headless chromium
// loads the extension from the installer's copy, the browser starts the host, and the app's own
// requester and capture talk to the extension through it.

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge-protocol/chrome_bridge_protocol_error.h"
#include "bridge-protocol/chrome_bridge_request.h"
#include "bridge-protocol/chrome_bridge_response.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/capture/chrome_extension_connection_checker.h"
#include "import/capture/unix_socket_chrome_bridge_requester.h"
#include "tests/e2e/bridge_environment.h"
#include "tests/e2e/loopback_pages.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

using Command = ChromeBridgeRequest::Command;
using test::BridgeEnvironment;
using test::Browser;
using test::eventually;
using test::LoopbackPages;

// Far above the extension's own limits, so only the extension's answers are judged here.
constexpr double kRequestTimeout = 25;

class BrowserBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ChromiumLookup lookup = test::findChromium();
    if (!lookup.binary) GTEST_SKIP() << "No chromium can run here: " << lookup.whyNot;
    chromium = *lookup.binary;
    test::FinishedProcess installed = environment.runInstaller("install");
    ASSERT_EQ(installed.exitStatus, 0) << installed.output << installed.errors;
  }

  void openBrowser(const std::vector<std::string>& urls) {
    browser.emplace(environment, chromium, urls);
    ASSERT_TRUE(eventually([&] { return ping().has_value() || !browser->running(); }))
        << "the extension never answered through the host\n" << browser->logTail();
    ASSERT_TRUE(browser->running()) << browser->logTail();
  }

  ChromeBridgeRequest request(Command command, std::optional<std::int64_t> tabId = std::nullopt) {
    return {1, BridgeUuid::random(), command, tabId};
  }

  ChromeBridgeResponse send(const ChromeBridgeRequest& message) { return requester->send(message); }

  // The extension's install type, once the whole road answers.
  std::optional<std::string> ping() {
    try {
      ChromeBridgeResponse response = send(request(Command::ping));
      return response.extensionInstallType;
    } catch (const ChromeBridgeProtocolError&) {
      return std::nullopt;
    }
  }

  // The tab of the first window showing the address, after an enumeration that lists it.
  std::optional<ChromeCaptureTabSnapshot> tabShowing(const std::string& url, const std::string& title = "") {
    for (const auto& window : capture.enumerateAllWindowTabs())
      for (const auto& tab : window.tabs)
        if (tab.url == url && (title.empty() || tab.title == title)) return tab;
    return std::nullopt;
  }

  // The failure text of reading a tab through the app's capture.
  std::string readFailure(const ChromeCaptureTabSnapshot& tab) {
    try {
      capture.readTabHtml(tab.windowId, tab.index, "");
    } catch (const ChromeCaptureError& error) {
      return error.message();
    }
    return "no failure";
  }

  std::filesystem::path chromium;
  BridgeEnvironment environment;
  LoopbackPages pages;
  std::optional<Browser> browser;
  std::shared_ptr<UnixSocketChromeBridgeRequester> requester =
      std::make_shared<UnixSocketChromeBridgeRequester>(environment.socketPath(), kRequestTimeout);
  ChromeExtensionCapture capture{requester, [] { return true; }};
};

TEST_F(BrowserBridgeTest, ListsTabsAndCapturesTheRenderedPage) {
  std::string page = pages.url("/rendered");
  openBrowser({page});

  // Loaded unpacked, so the browser calls it a development install, which the app reports as such.
  EXPECT_EQ(ping(), "development");
  EXPECT_EQ(ChromeExtensionConnectionChecker(requester).status(), ChromeExtensionConnectionStatus::legacyUnpacked());

  // The title is the one the page's script wrote, so the tab is listed once it has run.
  std::optional<ChromeCaptureTabSnapshot> tab;
  ASSERT_TRUE(eventually([&] { return (tab = tabShowing(page, test::kRenderedTitle)).has_value(); }))
      << browser->logTail();
  EXPECT_EQ(tab->index, 1);
  EXPECT_EQ(capture.browserSource(tab->windowId), ChromiumBrowserSource::chrome());
  // The import's progress names the browser that answered: this one is Chromium, not Chrome.
  EXPECT_EQ(capture.resolvedBrowserAppName(), "Chromium");

  std::string html;
  try {
    html = capture.readTabHtml(tab->windowId, tab->index, "");
  } catch (const ChromeCaptureError& error) {
    FAIL() << error.message() << "\n" << browser->logTail();
  }
  EXPECT_NE(html.find(test::kRenderedMarker), std::string::npos) << html;
  EXPECT_NE(html.find("<article>"), std::string::npos) << html;
}

TEST_F(BrowserBridgeTest, AnswersEveryRequestOnceAndErrorsWithTheirCodes) {
  openBrowser({"about:blank"});

  struct Case {
    const char* name;
    ChromeBridgeRequest request;
    const char* code;
  };
  std::vector<Case> cases = {
      {"missing tab", request(Command::captureTab, 987654321), "tab_not_found"},
      {"capture without a tab", request(Command::captureTab), "invalid_tab_id"},
      {"negative tab", request(Command::captureTab, -5), "invalid_tab_id"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ChromeBridgeResponse response = send(row.request);
    EXPECT_EQ(response.requestId, row.request.requestId);
    ASSERT_TRUE(response.error.has_value());
    EXPECT_EQ(response.error->code, row.code);
    EXPECT_FALSE(response.html.has_value());
  }
  // Each answer was the only one: the next request still gets its own. A page the extension may
  // not read is listed without its address, and refused when asked for.
  ChromeBridgeRequest enumerate = request(Command::enumerateTabs);
  ChromeBridgeResponse listed = send(enumerate);
  EXPECT_EQ(listed.requestId, enumerate.requestId);
  ASSERT_TRUE(listed.windows.has_value());
  ASSERT_EQ(listed.windows->size(), 1u);
  EXPECT_EQ(listed.windows->front().index, 0);
  ASSERT_EQ(listed.windows->front().tabs.size(), 1u);
  const ChromeBridgeTab& blank = listed.windows->front().tabs.front();
  EXPECT_EQ(blank.index, 0);
  EXPECT_EQ(blank.url, "");
  ChromeBridgeResponse refused = send(request(Command::captureTab, blank.tabId));
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_EQ(refused.error->code, "tab_not_capturable");
}

TEST_F(BrowserBridgeTest, PageThatNeverFinishesLoadingGivesTheLoadTimeout) {
  std::string page = pages.url("/never");
  openBrowser({page});

  std::optional<ChromeCaptureTabSnapshot> tab;
  ASSERT_TRUE(eventually([&] { return (tab = tabShowing(page)).has_value(); })) << browser->logTail();
  EXPECT_EQ(readFailure(*tab), "chrome_extension_bridge_failed: tab_load_timeout");
  // The host was answered, so it serves the next request.
  EXPECT_EQ(ping(), "development");
}

TEST_F(BrowserBridgeTest, ConnectsAgainWhenTheHostGoesAway) {
  openBrowser({"about:blank"});
  std::optional<pid_t> first = test::socketPeer(environment.socketPath());
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(test::runsExecutable(*first, test::bundleContentsDir() / "Helpers" / "LarkspanChromeBridgeHost"));

  ::kill(*first, SIGTERM);
  std::optional<pid_t> second;
  ASSERT_TRUE(eventually([&] {
    second = test::socketPeer(environment.socketPath());
    return second.has_value() && *second != *first;
  })) << "no new host after the first one ended\n" << browser->logTail();
  EXPECT_TRUE(eventually([&] { return ping() == "development"; })) << browser->logTail();
}

}  // namespace
}  // namespace ls
