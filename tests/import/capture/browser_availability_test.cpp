/*
 * Checks how browser names are matched, how a browser's availability is judged and how a capture
 * settles on one browser. FakeWorkspace describes a system through plain fields, and the fixture
 * shares it with the checker, so a test can change the system after the checker exists. The
 * ActiveBrowserCapture tests replace both availability and script running with fakes, and compare
 * the scripts that were run with those built for the expected browser. Most tests are tables whose
 * rows are independent of each other.
 */
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/active_browser_capture.h"
#include "import/capture/browser_capture_target.h"
#include "import/capture/chrome_browser_availability.h"
#include "import/capture/chrome_capture.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/system_application_workspace.h"
#include "tests/import/capture/fake_browser_automation.h"

namespace ls {
namespace {

namespace stdfs = std::filesystem;
using Names = std::vector<std::string>;

// A match returns the spelling of the list, not that of the input, so "OPERA gx" gives "Opera GX".
// Absent, empty and blank names all match nothing.
TEST(BrowserCaptureTarget, SupportedNamesMatchAfterTrimmingAndLowerCasing) {
  const Names& names = BrowserCaptureTarget::supportedBrowserAppNames();
  ASSERT_EQ(names.size(), 13u);
  EXPECT_EQ(names.front(), "Google Chrome");
  EXPECT_EQ(names.back(), "Atlas");

  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> match;
  };
  const std::vector<Case> cases = {
      {"google chrome", "Google Chrome"},
      {"  Google Chrome\n", "Google Chrome"},
      {"OPERA gx", "Opera GX"},
      {"Safari", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("(absent)"));
    // The view is set only for a present name, so an absent one arrives as nothing and not as an
    // empty string. It points into the row, which outlives the call.
    std::optional<std::string_view> name;
    if (c.name) name = *c.name;
    EXPECT_EQ(BrowserCaptureTarget::supportedAppName(name, names), c.match);
  }
}

// The localized name, the bundle identifier or the bundle's file name can each carry a match by
// itself. Names are compared whole: "Google Chrome Canary" begins with the asked name and still
// does not match.
TEST(BrowserCaptureTarget, RunningApplicationMatching) {
  struct Case {
    std::string asked;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundleFileName;
    bool matches;
  };
  // The first row can match only by identifier, since the translated name differs and there is no
  // file name. The third can match only by file name.
  const std::vector<Case> cases = {
      {"Google Chrome", "谷歌浏览器", "com.google.Chrome", std::nullopt, true},  // translated name, same identifier
      {"google chrome", "Google Chrome", std::nullopt, std::nullopt, true},
      {"Google Chrome", std::nullopt, std::nullopt, "Google Chrome", true},
      {"Google Chrome", "Google Chrome Canary", "com.google.Chrome.canary", "Google Chrome Canary", false},
      {"Arc", "Arc", "company.thebrowser.Browser", "Arc", true},
      {"Arc", "arc", std::nullopt, std::nullopt, true},
      {"My Browser", " my browser ", std::nullopt, std::nullopt, true},  // not in the list: normalised names
      {"My Browser", std::nullopt, std::nullopt, "MY BROWSER", true},
      {"My Browser", "Other", std::nullopt, "Other", false},
      {"Google Chrome", "Chromium", "org.chromium.Chromium", "Chromium", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked + " / " + c.localizedName.value_or("-"));
    // The parameter is a reference, so the returned view points into the row's string; taking it
    // by value would leave the view dangling.
    auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
      if (!text) return std::nullopt;
      return std::string_view(*text);
    };
    EXPECT_EQ(BrowserCaptureTarget::runningApplicationMatches(c.asked, view(c.localizedName), view(c.bundleIdentifier),
                                                              view(c.bundleFileName)),
              c.matches);
  }
}

TEST(BrowserCaptureTarget, InstalledBundlePlaces) {
  const stdfs::path home = "/home/reader";
  // A listed browser is looked up under its listed spelling, so the lower-case input still gives
  // "Google Chrome.app". The system folder comes before the one in the home.
  EXPECT_EQ(BrowserCaptureTarget::installedApplicationBundleURLs("google chrome", home),
            (std::vector<stdfs::path>{"/Applications/Google Chrome.app", "/home/reader/Applications/Google Chrome.app"}));
  // A name that already ends in .app does not get the ending twice.
  EXPECT_EQ(BrowserCaptureTarget::installedApplicationBundleURLs("Custom.app", home),
            (std::vector<stdfs::path>{"/Applications/Custom.app", "/home/reader/Applications/Custom.app"}));
  // The ending is recognised only in lower case, so "Custom.APP" counts as a bare name and .app is
  // added.
  EXPECT_EQ(BrowserCaptureTarget::installedApplicationBundleURLs("Custom.APP", home).front(),
            stdfs::path("/Applications/Custom.APP.app"));
}

// The system as a test describes it.
class FakeWorkspace final : public ApplicationWorkspace {
 public:
  // Public so that tests can fill them in directly; left alone, they describe a system with
  // nothing running, registered or installed.
  std::vector<RunningApplication> running;
  std::optional<RunningApplication> front;
  std::map<std::string, stdfs::path> registered;
  std::map<stdfs::path, std::optional<OpenedBundle>> files;  // existing paths; nothing = not a bundle
  std::optional<std::string> platformReason;

  std::vector<RunningApplication> runningApplications() override { return running; }
  std::optional<RunningApplication> frontmostApplication() override { return front; }
  // The lookup is exact, so an identifier in another case is not registered.
  std::optional<stdfs::path> urlForApplication(std::string_view id) override {
    auto found = registered.find(std::string(id));
    if (found == registered.end()) return std::nullopt;
    return found->second;
  }
  bool fileExists(const stdfs::path& path) override { return files.contains(path); }
  // Gives nothing both for an unknown path and for a path listed without a bundle. Only fileExists
  // tells the two apart, and the table of usual places below depends on that difference.
  std::optional<OpenedBundle> openBundle(const stdfs::path& path) override {
    auto found = files.find(path);
    return found == files.end() ? std::nullopt : found->second;
  }
  stdfs::path homeDirectory() override { return "/home/reader"; }
  std::optional<std::string> automationUnavailableReason() override { return platformReason; }
};

class ChromeBrowserAvailabilityTest : public ::testing::Test {
 protected:
  // Declared before the checker because members are initialised in order of declaration and the
  // checker is built from this pointer.
  std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
  ChromeBrowserAvailability availability{workspace};
};

// The Brave entry has no localized name and its path ends in a slash, so the match by name has to
// take "Brave Browser" from the path all the same.
TEST_F(ChromeBrowserAvailabilityTest, RunningByNameAndByExactBundleIdentifier) {
  workspace->running = {
      RunningApplication{"Finder", "com.apple.finder", stdfs::path("/System/Finder.app")},
      RunningApplication{std::nullopt, "com.brave.Browser", stdfs::path("/Applications/Brave Browser.app/")},
      RunningApplication{"Helper", std::nullopt, std::nullopt},
  };
  EXPECT_TRUE(availability.isBrowserRunning("brave browser"));  // by the bundle's file name
  EXPECT_FALSE(availability.isBrowserRunning("Google Chrome"));
  EXPECT_TRUE(availability.isBrowserRunningWithBundleIdentifier("com.brave.Browser"));
  // Unlike names, identifiers are compared with their case: browser is not Browser.
  EXPECT_FALSE(availability.isBrowserRunningWithBundleIdentifier("com.brave.browser"));
  EXPECT_EQ(availability.browserAutomationAvailability("Brave Browser"), BrowserAutomationAvailability::running());
}

// Nothing runs in these rows, so the answer is either notRunning or unavailable. It is unavailable
// when a bundle sits in a usual place while its identifier is not registered, and the reason names
// the path that was found.
TEST_F(ChromeBrowserAvailabilityTest, UnregisteredChromeInAUsualPlaceIsUnavailableWithTheReason) {
  struct Case {
    std::string name;
    std::map<stdfs::path, std::optional<OpenedBundle>> files;
    std::map<std::string, stdfs::path> registered;
    std::optional<std::string> reasonPath;  // nothing: notRunning
  };
  // The two identifiers separate a bundle that really is the browser from another application
  // under the same file name.
  const OpenedBundle chrome{"com.google.Chrome"};
  const OpenedBundle other{"com.example.other"};
  // A bundle that cannot be opened, or that states no identifier, still counts as the browser. One
  // with a different identifier is passed over: in the fourth row the system folder holds the
  // other application, so the path in the home is reported. In the fifth there is no second place
  // to turn to, which leaves notRunning.
  const std::vector<Case> cases = {
      {"Google Chrome", {{"/Applications/Google Chrome.app", chrome}}, {}, "/Applications/Google Chrome.app"},
      {"Google Chrome", {{"/Applications/Google Chrome.app", std::nullopt}}, {}, "/Applications/Google Chrome.app"},
      {"Google Chrome", {{"/Applications/Google Chrome.app", OpenedBundle{}}}, {}, "/Applications/Google Chrome.app"},
      {"Google Chrome",
       {{"/Applications/Google Chrome.app", other}, {"/home/reader/Applications/Google Chrome.app", chrome}},
       {},
       "/home/reader/Applications/Google Chrome.app"},
      {"Google Chrome", {{"/Applications/Google Chrome.app", other}}, {}, std::nullopt},
      {"Google Chrome", {}, {}, std::nullopt},
      {"Google Chrome",
       {{"/Applications/Google Chrome.app", chrome}},
       {{"com.google.Chrome", "/Applications/Google Chrome.app"}},
       std::nullopt},  // registered: just not running
      {"Arc", {{"/Applications/Arc.app", OpenedBundle{}}}, {}, std::nullopt},  // no identifier known
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.reasonPath.value_or("-"));
    // Both maps are replaced for each row, so no file or registration carries over from the row
    // before.
    workspace->files = c.files;
    workspace->registered = c.registered;
    const auto result = availability.browserAutomationAvailability(c.name);
    if (!c.reasonPath) {
      EXPECT_EQ(result, BrowserAutomationAvailability::notRunning());
      continue;
    }
    // The whole sentence is compared, so a change of wording in the checker has to be made here as
    // well.
    EXPECT_EQ(result, BrowserAutomationAvailability::unavailable("LaunchServices 无法定位 com.google.Chrome，但 " +
                                                                 *c.reasonPath +
                                                                 " 存在；macOS 当前没有把 Google Chrome 注册给自动化"));
  }
}

TEST_F(ChromeBrowserAvailabilityTest, ASystemWithoutAutomationMakesEveryBrowserUnavailable) {
  workspace->platformReason = "没有 osascript";
  // The platform's reason is handed on unchanged, and it applies although Arc is neither running
  // nor installed in this workspace.
  EXPECT_EQ(availability.browserAutomationAvailability("Arc"), BrowserAutomationAvailability::unavailable("没有 osascript"));

  // This part asks the real workspace of the system the test runs on. Only the kind and the
  // presence of a reason are checked, not its wording.
  auto system = std::make_shared<SystemApplicationWorkspace>();
  ChromeBrowserAvailability onThisSystem(system);
  EXPECT_FALSE(onThisSystem.isBrowserRunning("Google Chrome"));
  const auto answer = onThisSystem.browserAutomationAvailability("Google Chrome");
  EXPECT_EQ(answer.kind(), BrowserAutomationAvailability::Kind::unavailable);
  EXPECT_FALSE(answer.reason().empty());
}

TEST_F(ChromeBrowserAvailabilityTest, FrontmostNameFallsBackToTheBundleFileName) {
  EXPECT_EQ(availability.frontmostApplicationName(), std::nullopt);
  // With no localized name, the name comes from the path without its .app ending.
  workspace->front = RunningApplication{std::nullopt, std::nullopt, stdfs::path("/Applications/Vivaldi.app")};
  EXPECT_EQ(availability.frontmostApplicationName(), "Vivaldi");
  // The path is still set, so this shows that the localized name wins over the file name.
  workspace->front->localizedName = "Vivaldi 浏览器";
  EXPECT_EQ(availability.frontmostApplicationName(), "Vivaldi 浏览器");
  // An application with neither name nor path gives nothing, not an empty string.
  workspace->front = RunningApplication{};
  EXPECT_EQ(availability.frontmostApplicationName(), std::nullopt);
}

// Names are compared trimmed and in lower case, so the second spelling of Google Chrome is
// dropped, as is the empty name. The rest keep their order.
TEST(ActiveBrowserCapture, UniqueNamesKeepTheFirstWrittenForm) {
  EXPECT_EQ(ActiveBrowserCapture::uniqueBrowserNames({"Google Chrome", " google chrome", "", "Arc"}),
            (Names{"Google Chrome", "Arc"}));
}

TEST(ActiveBrowserCapture, ChoosesPreferredThenFrontmostThenFallbackThenAnyRunning) {
  struct Case {
    std::string name;
    std::optional<std::string> preferred;
    std::optional<std::string> frontmost;
    std::set<std::string> running;
    std::string chosen;
  };
  // In the first row " arc " is trimmed and matched to "Arc" and wins although only Brave Browser
  // runs. Safari is not among the names, so the second row moves on to the frontmost browser.
  // Finder is no candidate either, and Google Chrome is not running, so Arc is taken as the first
  // running name in candidate order. With nothing running the fallback is still named.
  const std::vector<Case> cases = {
      {"preferred even when not running", " arc ", "Brave Browser", {"Brave Browser"}, "Arc"},
      {"preferred not among the names", "Safari", "Brave Browser", {"Brave Browser"}, "Brave Browser"},
      {"frontmost when running", std::nullopt, "brave browser", {"Brave Browser", "Google Chrome"}, "Brave Browser"},
      {"frontmost not running", std::nullopt, "Brave Browser", {"Google Chrome"}, "Google Chrome"},
      {"first running name", std::nullopt, "Finder", {"Brave Browser", "Arc"}, "Arc"},
      {"nothing runs", std::nullopt, std::nullopt, {}, "Google Chrome"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto availability = std::make_shared<test::FakeAvailability>();
    availability->runningNames = c.running;
    availability->frontmost = c.frontmost;
    auto runner = test::FakeAppleScriptRunner::answering({""});
    ActiveBrowserCapture capture(c.preferred, "Google Chrome", {"Arc", "Brave Browser"}, runner, availability);
    // The fallback leads the list and the others follow. The preferred name adds nothing to it,
    // whether it is known like " arc " or unknown like "Safari".
    EXPECT_EQ(capture.browserAppNames(), (Names{"Google Chrome", "Arc", "Brave Browser"}));
    try {
      // Enumerating is what makes the choice. It may throw for a browser that is not running, and
      // the chosen name is checked afterwards in either case.
      capture.enumerateAllWindowTabs();
    } catch (const ChromeCaptureError& error) {
      EXPECT_EQ(error, ChromeCaptureError::browserNotRunning(c.chosen));  // the chosen browser is not running
    }
    EXPECT_EQ(capture.resolvedBrowserAppName(), c.chosen);
  }
}

TEST(ActiveBrowserCapture, TheEnvironmentNamesThePreferredBrowser) {
  ::setenv("LARKSPAN_BROWSER_APP_NAME", "Arc", 1);
  auto availability = std::make_shared<test::FakeAvailability>();
  availability->runningNames = {"Arc", "Google Chrome"};
  // Google Chrome is running, in front and the fallback, so only the name from the environment can
  // lead to Arc.
  availability->frontmost = "Google Chrome";
  auto runner = test::FakeAppleScriptRunner::answering({""});
  // This constructor takes no preferred name. The variable is removed right after it, so the
  // checks below hold only if the name was read during construction, and later tests do not see
  // it.
  ActiveBrowserCapture capture("Google Chrome", {"Arc"}, runner, availability);
  ::unsetenv("LARKSPAN_BROWSER_APP_NAME");
  EXPECT_EQ(capture.preferredBrowserAppName(), "Arc");
  EXPECT_TRUE(capture.enumerateAllWindowTabs().empty());
  EXPECT_EQ(capture.resolvedBrowserAppName(), "Arc");
  // The script shows which browser was really addressed. at() throws if none was run, where plain
  // indexing would be undefined.
  EXPECT_EQ(runner->scripts().at(0), ChromeCapture::buildEnumerationScript("Arc"));
}

TEST(ActiveBrowserCapture, AReadChoosesAgainWhenTheBrowserStoppedRunning) {
  auto availability = std::make_shared<test::FakeAvailability>();
  availability->runningNames = {"Google Chrome"};
  // The answers are used up in order: the empty one by the enumeration, the HTML by the read.
  auto runner = test::FakeAppleScriptRunner::answering({"", "<p>x</p>"});
  ActiveBrowserCapture capture(std::nullopt, "Google Chrome", {"Arc"}, runner, availability);
  capture.enumerateAllWindowTabs();
  // The browser chosen by the enumeration is gone and only Arc is left, so the read has to give up
  // the earlier choice instead of failing with it.
  availability->runningNames = {"Arc"};
  EXPECT_EQ(capture.readTabHtml(5, 1, "js"), "<p>x</p>");
  EXPECT_EQ(capture.resolvedBrowserAppName(), "Arc");
  // The second script must address Arc, with the arguments of the read passed on unchanged.
  EXPECT_EQ(runner->scripts().at(1), ChromeCapture::buildReadTabHtmlScript("Arc", 5, 1, "js"));
}

}  // namespace
}  // namespace ls
