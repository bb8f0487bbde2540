/*
 * Drives one capture over several Chromium-family browsers with a fake AppleScript runner, a fake
 * availability check and a timer that fires on demand, so no real browser or real delay is
 * involved. A test registers browsers with running(), builds the subject with capture(), then
 * enumerates and reads tabs. The runner's handler finds the addressed browser in the script text
 * and returns, throws or hangs as the fixture's map says at that moment. A hanging script reports
 * itself to the timer, which then ends the budget wait it is racing. Changing the map between
 * calls therefore changes what the same subject meets next.
 */
#include <condition_variable>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture.h"
#include "import/capture/chromium_browser_sources_capture.h"
#include "tests/import/capture/fake_browser_automation.h"
#include "tests/import/support/manual_timer.h"

namespace ls {
namespace {

using Tab = ChromeCaptureTabSnapshot;
using Window = ChromeCaptureWindowSnapshot;

const ChromiumBrowserSource kChrome = ChromiumBrowserSource::chrome();
const ChromiumBrowserSource kBrave{"Brave Browser", "com.brave.Browser"};

// One tab as the listing script prints it: fields split by 0x1f and the record closed by 0x1e, so
// records can simply be concatenated. The window's index comes before its id here, while Tab takes
// the id first: record(1, 42, 2, "b") is expected back as Tab{42, 1, 2, "b", ...}.
std::string record(int windowIndex, int windowId, int tabIndex, const std::string& title) {
  return std::to_string(windowIndex) + "\x1f" + std::to_string(windowId) + "\x1f" + std::to_string(tabIndex) + "\x1f" +
         title + "\x1fhttps://example.com/" + title + "\x1e";
}

// The budget's timer: it fires only for a script that hangs, one firing per hung script, so the
// other races of a test are never cut short.
class BudgetTimer {
 public:
  void scriptHung() {
    {
      std::lock_guard lock(mutex_);
      // Counted rather than merely signalled, so a script that hangs before the timer thread has
      // begun to wait still gets its firing.
      ++pending_;
    }
    wake_.notify_all();
  }

  // Shared with the timer threads, which may end after the test.
  static ChromeCapture::Sleep sleeper(std::shared_ptr<BudgetTimer> timer) {
    // The requested duration is ignored: returning normally means the budget has run out, throwing
    // means the wait was called off. A budget of 45 thus costs no real time and matters just for
    // the failure text.
    return [timer](double, std::stop_token stop) {
      std::unique_lock lock(timer->mutex_);
      // The stop token wakes the wait when the race is already decided, and the 30 seconds bound a
      // wait that nobody stops. Waiting with a stop token needs condition_variable_any; the plain
      // condition_variable has no such overload.
      timer->wake_.wait_for(lock, stop, std::chrono::seconds(30), [&] { return timer->pending_ > 0; });
      // Stop is checked first, so a cancelled timer leaves the pending firing to the timer that is
      // racing the hung script.
      if (stop.stop_requested() || timer->pending_ == 0) throw CancellationError();
      --timer->pending_;
    };
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  int pending_ = 0;
};

// Browsers as AppleScript sees them: each answers its listing and its reads, fails, or hangs.
struct FakeBrowser {
  // Kept as the first member because tests write {record(...)} to set the listing alone; another
  // member placed before it would take that value instead.
  std::string listing = "";
  std::string page = "<p>page</p>";
  std::optional<ChromeCaptureError> listingError = std::nullopt;
  std::optional<ChromeCaptureError> readError = std::nullopt;
  bool hangOnListing = false;
  bool hangOnRead = false;
};

class ChromiumBrowserSourcesCaptureTest : public ::testing::Test {
 protected:
  std::map<std::string, FakeBrowser> browsers;
  // The timer and the release signal must be declared before the runner: members are initialised
  // in declaration order, and the runner's handler copies both pointers.
  std::shared_ptr<BudgetTimer> timer = std::make_shared<BudgetTimer>();
  std::shared_ptr<test::Signal> release = std::make_shared<test::Signal>();
  std::shared_ptr<test::FakeAvailability> availability = std::make_shared<test::FakeAvailability>();
  std::shared_ptr<test::FakeAppleScriptRunner> runner = std::make_shared<test::FakeAppleScriptRunner>(
      [this, timer = timer, release = release](const std::string& script, std::stop_token stop) -> std::string {
        // The prefix is 18 characters long, counting its opening quote, so start lands on the
        // first letter of the name and the next quote ends it.
        const auto start = script.find("tell application \"") + 18;
        const std::string name = script.substr(start, script.find('"', start) - start);
        // Throws std::out_of_range when a script addresses a browser the test never registered.
        const FakeBrowser& browser = browsers.at(name);
        // Listing and reading scripts are told apart by this one line of AppleScript, so renaming
        // that variable in the listing script would make the fake answer listings with page text.
        const bool listing = script.find("set unitSeparator") != std::string::npos;
        if (listing ? browser.hangOnListing : browser.hangOnRead) {
          // The hang must be reported before blocking; otherwise the timer would have nothing to
          // fire on and the budget would not run out.
          timer->scriptHung();
          release->waitOrStop(stop);
          // Differs from the other answers, so a result accepted after the budget would show up in
          // the expectations.
          return "late";
        }
        if (listing && browser.listingError) throw *browser.listingError;
        if (!listing && browser.readError) throw *browser.readError;
        return listing ? browser.listing : browser.page;
      });
  std::set<std::string> disabled;

  // Lets go of scripts still held in the handler, so none stays blocked once the test is over.
  void TearDown() override { release->raise(); }

  // Marks the browser as running under both its name and its bundle id, and replaces any earlier
  // behaviour stored for that name, so a loop can call it again for the same source.
  void running(const ChromiumBrowserSource& source, FakeBrowser browser) {
    availability->runningNames.insert(source.appName);
    availability->runningBundleIds.insert(source.bundleId);
    browsers[source.appName] = std::move(browser);
  }

  // The enabled check looks at the fixture's disabled set whenever it is called, so a test can
  // switch sources off after the subject has been built.
  std::unique_ptr<ChromiumBrowserSourcesCapture> capture(std::vector<ChromiumBrowserSource> sources,
                                                         double budget = 45) {
    return std::make_unique<ChromiumBrowserSourcesCapture>(
        std::move(sources), runner, availability,
        [this](const ChromiumBrowserSource& source) { return !disabled.contains(source.appName); }, budget,
        SystemClock::shared(), BudgetTimer::sleeper(timer));
  }

  std::size_t scriptsFor(const std::string& name) const {
    std::size_t count = 0;
    // The closing quote is part of the search, so a name that merely begins with this one is not
    // counted.
    for (const auto& script : runner->scripts())
      if (script.find("tell application \"" + name + "\"") != std::string::npos) ++count;
    return count;
  }
};

std::string wallClockMessage(const std::string& app, const std::string& budget) {
  return "「" + app + "」连续 " + budget + " 秒无进展（单次枚举/捕获未返回），已跳过该来源，其余来源继续导入";
}

TEST_F(ChromiumBrowserSourcesCaptureTest, TheFirstSourceKeepsTheBrowsersOwnIds) {
  running(kChrome, {record(1, 42, 1, "a") + record(1, 42, 2, "b")});
  auto subject = capture(ChromiumBrowserSource::defaultSources());
  EXPECT_EQ(subject->resolvedBrowserAppName(), "Google Chrome");
  const auto windows = subject->enumerateAllWindowTabs();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].windowId, 42);
  EXPECT_EQ(windows[0].index, 1);
  EXPECT_EQ(windows[0].tabs[1], (Tab{42, 1, 2, "b", "https://example.com/b"}));
  EXPECT_EQ(subject->resolvedBrowserAppName(), "Google Chrome");
  EXPECT_EQ(subject->browserSource(42), kChrome);
  EXPECT_TRUE(subject->lastSourceFailures().empty());
}

TEST_F(ChromiumBrowserSourcesCaptureTest, LaterSourcesHandOutIdsOfTheirOwnAndReadsGoBackToThem) {
  running(kChrome, {record(1, 7, 1, "chrome")});
  running(kBrave, {record(2, 7, 1, "brave")});
  auto subject = capture({kChrome, kBrave});
  const auto windows = subject->enumerateAllWindowTabs();
  ASSERT_EQ(windows.size(), 2u);
  // Both browsers report window id 7, so the second source's numbers are shifted to stay distinct:
  // index 2 becomes 1002 and id 7 becomes 1000000007.
  EXPECT_EQ(windows[1], (Window{1002, 1000000007, {Tab{1000000007, 1002, 1, "brave", "https://example.com/brave"}}}));
  EXPECT_EQ(subject->browserSource(1000000007), kBrave);
  EXPECT_EQ(subject->browserSource(7), kChrome);
  EXPECT_EQ(subject->browserSource(8), std::nullopt);
  EXPECT_EQ(subject->resolvedBrowserAppName(), "Google Chrome + Brave Browser");

  browsers[kBrave.appName].page = "<p>brave</p>";
  EXPECT_EQ(subject->readTabHtml(1000000007, 1, "js"), "<p>brave</p>");
  // The script must carry the browser's own id, 7, because the browser knows nothing of the
  // shifted one.
  EXPECT_EQ(runner->scripts().back(), ChromeCapture::buildReadTabHtmlScript("Brave Browser", 7, 1, "js"));
}

TEST_F(ChromiumBrowserSourcesCaptureTest, ASourcePastItsBudgetIsRecordedAndTheOthersGoOn) {
  running(kChrome, {.hangOnListing = true});
  running(kBrave, {record(1, 3, 1, "brave")});
  auto subject = capture({kChrome, kBrave});
  const auto windows = subject->enumerateAllWindowTabs();
  ASSERT_EQ(windows.size(), 1u);
  // The shift follows the source's place in the list, not its success: Brave's id 3 is still moved
  // to 1000000003 although Chrome delivered no windows.
  EXPECT_EQ(windows[0].windowId, 1000000003);
  EXPECT_EQ(subject->lastSourceFailures(),
            (std::vector<BrowserSourceFailure>{{"Google Chrome", "com.google.Chrome", "browser_source_wall_clock_exceeded",
                                                wallClockMessage("Google Chrome", "45")}}));
  EXPECT_EQ(subject->resolvedBrowserAppName(), "Brave Browser");
}

TEST_F(ChromiumBrowserSourcesCaptureTest, BudgetTextInTheFailureMessage) {
  struct Case {
    double budget;
    std::string text;
  };
  // From one second up the fraction is cut, not rounded (1.9 gives "1"); below that one decimal is
  // kept, so 0.04 reads "0.0".
  for (const Case& c : {Case{45, "45"}, Case{0.5, "0.5"}, Case{1.9, "1"}, Case{0.04, "0.0"}}) {
    SCOPED_TRACE(c.text);
    running(kChrome, {.hangOnListing = true});
    try {
      // With a single source, its running out of budget means that all have failed, so the
      // enumeration throws instead of returning an empty list.
      capture({kChrome}, c.budget)->enumerateAllWindowTabs();
      FAIL() << "expected every source to fail";
    } catch (const ChromeCaptureError& error) {
      EXPECT_EQ(error.message(), "chromium_sources_failed: Google Chrome: browser_source_wall_clock_exceeded: " +
                                     wallClockMessage("Google Chrome", c.text));
    }
  }
}

TEST_F(ChromiumBrowserSourcesCaptureTest, AReadPastTheBudgetTripsTheSourceUntilTheNextEnumeration) {
  // Two windows, so the second read can go to a tab that has not hung itself and show that the
  // whole source is tripped.
  running(kChrome, {.listing = record(1, 1, 1, "a") + record(2, 2, 1, "b"), .hangOnRead = true});
  auto subject = capture({kChrome});
  subject->enumerateAllWindowTabs();

  BrowserSourceFailure tripped;
  try {
    subject->readTabHtml(1, 1, "js");
    FAIL() << "expected the wall-clock failure";
  } catch (const BrowserSourceOperationFailure& failure) {
    tripped = failure.failure();
    EXPECT_EQ(tripped.diagnosticCode, "browser_source_wall_clock_exceeded");
  }
  // Counted after the hung read, so an equal count later proves that the second read failed
  // without reaching the runner.
  const std::size_t scripts = runner->scripts().size();
  try {
    subject->readTabHtml(2, 1, "js");
    FAIL() << "expected the same failure at once";
  } catch (const BrowserSourceOperationFailure& failure) {
    EXPECT_EQ(failure.failure(), tripped);
  }
  EXPECT_EQ(runner->scripts().size(), scripts);  // nothing sent
  EXPECT_EQ(subject->lastSourceFailures(), std::vector<BrowserSourceFailure>{tripped});

  browsers[kChrome.appName].hangOnRead = false;
  // Repairing the browser is not enough by itself; the new enumeration clears the recorded failure
  // and lets reads through again.
  subject->enumerateAllWindowTabs();
  EXPECT_TRUE(subject->lastSourceFailures().empty());
  EXPECT_EQ(subject->readTabHtml(2, 1, "js"), "<p>page</p>");
}

TEST_F(ChromiumBrowserSourcesCaptureTest, EverySourceFailingFailsTheEnumeration) {
  running(kChrome, {.listingError = ChromeCaptureError::automationFailed("AppleScript execution failed")});
  running(kBrave, {.listingError = ChromeCaptureError::browserAutomationUnavailable("Brave Browser", "未注册")});
  auto subject = capture({kChrome, kBrave});
  try {
    subject->enumerateAllWindowTabs();
    FAIL() << "expected automationFailed";
  } catch (const ChromeCaptureError& error) {
    // The failures stay readable after the throw, in source order, and the message joins their
    // display texts with "; ".
    const auto failures = subject->lastSourceFailures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], (BrowserSourceFailure{"Google Chrome", "com.google.Chrome", "chrome_automation_failed",
                                                 "AppleScript execution failed"}));
    EXPECT_EQ(error.message(),
              "chromium_sources_failed: " + failures[0].displayMessage() + "; " + failures[1].displayMessage());
  }
  EXPECT_EQ(subject->resolvedBrowserAppName(), "Google Chrome + Brave Browser");  // unchanged by a failure
}

TEST_F(ChromiumBrowserSourcesCaptureTest, BrowsersThatAreNotRunningAreLeftOutWithoutAFailure) {
  struct Case {
    std::string name;
    bool bundleRunning;
    bool nameRunning;
  };
  // Either check alone is enough to leave a browser out: the second row has the bundle id running
  // but not the name.
  for (const Case& c : {Case{"identifier not running", false, false}, Case{"name check says not running", true, false}}) {
    SCOPED_TRACE(c.name);
    availability->runningBundleIds.clear();
    availability->runningNames.clear();
    // Written straight to the map because running() would mark the browser as running. The listing
    // holds a tab, so an empty result shows that it was not used.
    browsers[kChrome.appName] = {record(1, 1, 1, "a")};
    if (c.bundleRunning) availability->runningBundleIds.insert(kChrome.bundleId);
    auto subject = capture({kChrome});
    EXPECT_TRUE(subject->enumerateAllWindowTabs().empty());
    EXPECT_TRUE(subject->lastSourceFailures().empty());
    EXPECT_EQ(subject->resolvedBrowserAppName(), "Google Chrome");
  }
}

TEST_F(ChromiumBrowserSourcesCaptureTest, DisabledSourcesAreNotRead) {
  running(kChrome, {record(1, 1, 1, "a")});
  // An empty listing is a valid answer with no windows, not a failure.
  running(kBrave, {""});
  disabled = {"Google Chrome"};
  auto subject = capture({kChrome, kBrave});
  EXPECT_TRUE(subject->enumerateAllWindowTabs().empty());
  EXPECT_EQ(scriptsFor("Google Chrome"), 0u);
  EXPECT_EQ(subject->resolvedBrowserAppName(), "Brave Browser");  // the enabled ones when none gave windows
  disabled = {"Google Chrome", "Brave Browser"};
  EXPECT_TRUE(subject->enumerateAllWindowTabs().empty());
  EXPECT_EQ(subject->resolvedBrowserAppName(), "");
}

TEST_F(ChromiumBrowserSourcesCaptureTest, ReadErrorsOfOneTabAreNotSourceFailures) {
  running(kChrome, {record(1, 1, 1, "a")});
  auto subject = capture({kChrome});
  subject->enumerateAllWindowTabs();

  // An invalid index concerns the tab asked for, so the error is passed on and the source stays
  // free of failures.
  browsers[kChrome.appName].readError =
      ChromeCaptureError::automationFailed("Google Chrome got an error: Invalid index.");
  EXPECT_THROW(subject->readTabHtml(1, 1, "js"), ChromeCaptureError);
  EXPECT_TRUE(subject->lastSourceFailures().empty());

  browsers[kChrome.appName].readError = ChromeCaptureError::automationFailed("AppleScript execution failed");
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      subject->readTabHtml(1, 1, "js");
      FAIL() << "expected a source failure";
    } catch (const BrowserSourceOperationFailure& failure) {
      EXPECT_EQ(failure.failure().diagnosticCode, "chrome_automation_failed");
    }
  }
  EXPECT_EQ(subject->lastSourceFailures().size(), 1u);  // the same failure twice is recorded once

  subject->enumerateAllWindowTabs();
  try {
    // No listed window has id 99. The fake would still throw its read error here, so the different
    // message shows that the lookup failed before a read was sent.
    subject->readTabHtml(99, 1, "js");
    FAIL() << "expected the mapping to be missing";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::automationFailed("browser_source_mapping_missing"));
  }
}

TEST(ChromiumBrowserSourcesCapture, WhichReadErrorsCountAsSourceFailures) {
  struct Case {
    ChromeCaptureError error;
    bool sourceFailure;
  };
  // The rows pin down the text matching: case does not matter, and the straight and the curly
  // apostrophe both count. A missing tab is the tab's own problem, while a missing window is held
  // against the source.
  const std::vector<Case> cases = {
      {ChromeCaptureError::automationFailed("Google Chrome got an error: INVALID INDEX."), false},
      {ChromeCaptureError::automationFailed("Can't get tab 3 of window id 1."), false},
      {ChromeCaptureError::automationFailed("Can\u2019t get tab 3 of window id 1."), false},
      {ChromeCaptureError::automationFailed("Can't get window 1."), true},
      {ChromeCaptureError::browserAutomationUnavailable("Google Chrome", "r"), true},
      {ChromeCaptureError::browserNotRunning("Google Chrome"), true},
      {ChromeCaptureError::noMatchingTab("https://example.com"), false},
      {ChromeCaptureError::appleScriptWatchdogTimeout(20), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.acceptanceFailureDescription());
    EXPECT_EQ(ChromiumBrowserSourcesCapture::shouldTreatReadErrorAsSourceFailure(c.error), c.sourceFailure);
  }
}

TEST(ChromiumBrowserSourcesCapture, ANegativeOrNaNBudgetSwitchesItOff) {
  auto runner = std::make_shared<test::FakeAppleScriptRunner>();
  auto availability = std::make_shared<test::FakeAvailability>();
  auto enabled = [](const ChromiumBrowserSource&) { return true; };
  EXPECT_EQ(ChromiumBrowserSourcesCapture({}, runner, availability, enabled, -3).sourceWallClockBudget(), 0);
  // NaN needs its own row because every ordered comparison with it is false, so a plain "less than
  // zero" test would let it through.
  EXPECT_EQ(ChromiumBrowserSourcesCapture({}, runner, availability, enabled, std::nan("")).sourceWallClockBudget(), 0);
}

}  // namespace
}  // namespace ls
