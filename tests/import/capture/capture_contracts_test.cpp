/*
 * Pins down the values that the capture code hands to others: error codes and messages, the JSON
 * form of a failure, equality, and the default answers of the availability interface. Codes and
 * texts are compared literally, so changing one in the implementation means changing it here. The
 * failure tests start from fresh copies of one valid sample and spoil a single field at a time,
 * which ties each expected error to that field.
 */
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "import/capture/browser_availability_checking.h"
#include "import/capture/browser_source_failure.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chromium_browser_source.h"

namespace ls {
namespace {

TEST(ChromeCaptureError, CodesAndMessagesPerCase) {
  struct Case {
    ChromeCaptureError error;
    std::string code;
    std::string description;
  };
  // The last three rows fix how seconds are shown: the fraction is cut off towards zero, so 20.7
  // gives 20 and -1.9 gives -1. Not-a-number gives 0; it needs a case of its own, since converting
  // it to an integer is undefined in C++.
  const std::vector<Case> cases = {
      {ChromeCaptureError::automationFailed("chrome_tab_render_timeout"), "chrome_automation_failed",
       "chrome_tab_render_timeout"},
      {ChromeCaptureError::browserAutomationUnavailable("Google Chrome", "LaunchServices 无法定位"),
       "browser_not_automatable",
       "Google Chrome 当前不能被系统自动化访问。LaunchServices 无法定位。请从 Finder 打开一次 Google "
       "Chrome，确认浏览器正在运行，并在系统设置允许自动化后重试。"},
      {ChromeCaptureError::browserNotRunning("Arc"), "chrome_not_running",
       "Arc 没有运行。请先打开 Arc 中的文章窗口，再重试导入。"},
      {ChromeCaptureError::noMatchingTab("https://example.com/a"), "chrome_no_matching_tab",
       "未找到匹配的标签页：https://example.com/a"},
      {ChromeCaptureError::appleScriptWatchdogTimeout(20.7), "chrome_automation_watchdog_timeout",
       "浏览器自动化超过 20 秒未响应，已跳过该来源以免卡住导入。请确认浏览器可正常操作后重试。"},
      {ChromeCaptureError::appleScriptWatchdogTimeout(-1.9), "chrome_automation_watchdog_timeout",
       "浏览器自动化超过 -1 秒未响应，已跳过该来源以免卡住导入。请确认浏览器可正常操作后重试。"},
      {ChromeCaptureError::appleScriptWatchdogTimeout(std::nan("")), "chrome_automation_watchdog_timeout",
       "浏览器自动化超过 0 秒未响应，已跳过该来源以免卡住导入。请确认浏览器可正常操作后重试。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    EXPECT_EQ(c.error.diagnosticCode(), c.code);
    EXPECT_EQ(c.error.description(), c.description);
    // what() has to carry the same text, so that a handler that knows only std::exception can
    // still show it.
    EXPECT_EQ(std::string(c.error.what()), c.description);
    EXPECT_EQ(c.error.acceptanceFailureDescription(), c.code + ": " + c.description);
  }
}

// These codes are compared as plain text elsewhere, so the constant and the code of a constructed
// error must stay equal.
TEST(ChromeCaptureError, FixedCodesOtherSubsystemsCompare) {
  EXPECT_EQ(ChromeCaptureError::watchdogTimeoutDiagnosticCode, "chrome_automation_watchdog_timeout");
  EXPECT_EQ(ChromeCaptureError::sourceWallClockExceededDiagnosticCode, "browser_source_wall_clock_exceeded");
  EXPECT_EQ(ChromeCaptureError::appleScriptWatchdogTimeout(20).diagnosticCode(),
            ChromeCaptureError::watchdogTimeoutDiagnosticCode);
  EXPECT_EQ(ChromeCaptureError::browserNotRunning("Google Chrome").acceptanceFailureDescription(),
            "chrome_not_running: Google Chrome 没有运行。请先打开 Google Chrome 中的文章窗口，再重试导入。");
}

TEST(ChromeCaptureError, ThrownKeepsCaseAndPayloadAndComparesByBoth) {
  try {
    throw ChromeCaptureError::browserAutomationUnavailable("Google Chrome", "reason");
  } catch (const std::exception& e) {
    const auto* error = dynamic_cast<const ChromeCaptureError*>(&e);
    // Ends the test before a null pointer is used.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), ChromeCaptureError::Kind::browserAutomationUnavailable);
    EXPECT_EQ(error->name(), "Google Chrome");
    EXPECT_EQ(error->reason(), "reason");
  }
  EXPECT_EQ(ChromeCaptureError::appleScriptWatchdogTimeout(20), ChromeCaptureError::appleScriptWatchdogTimeout(20));
  // The seconds are compared in full, so these two differ although both messages would say 20.
  EXPECT_FALSE(ChromeCaptureError::appleScriptWatchdogTimeout(20) == ChromeCaptureError::appleScriptWatchdogTimeout(20.5));
  // The same text under two kinds is not equal, so the kind counts as well as the payload.
  EXPECT_FALSE(ChromeCaptureError::automationFailed("Arc") == ChromeCaptureError::browserNotRunning("Arc"));
  EXPECT_FALSE(ChromeCaptureError::browserAutomationUnavailable("Arc", "a") ==
               ChromeCaptureError::browserAutomationUnavailable("Arc", "b"));
}

// Returns a new value on each call, so a test can alter its copy without touching another's.
BrowserSourceFailure sampleFailure() {
  return BrowserSourceFailure{"Google Chrome", "com.google.Chrome", "chrome_not_running", "没有运行"};
}

TEST(BrowserSourceFailure, JsonRoundTripUsesExactlyTheFourKeys) {
  const Json json = sampleFailure();
  // Whole objects are compared, so an extra key fails the test just as a missing one does.
  EXPECT_EQ(json, parseJsonOrThrow(R"({"sourceAppName":"Google Chrome","sourceBundleId":"com.google.Chrome",)"
                                   R"("diagnosticCode":"chrome_not_running","message":"没有运行"})"));
  EXPECT_EQ(json.get<BrowserSourceFailure>(), sampleFailure());
}

TEST(BrowserSourceFailure, DecodingFailsWithoutAnyKeyOrWithAWrongType) {
  // Each key is tried absent, as a number and as null. The JSON is built afresh every time, so
  // only the key under test is wrong.
  for (const char* key : {"sourceAppName", "sourceBundleId", "diagnosticCode", "message"}) {
    SCOPED_TRACE(key);
    Json missing = sampleFailure();
    missing.erase(key);
    EXPECT_THROW(missing.get<BrowserSourceFailure>(), JsonError);
    Json wrongType = sampleFailure();
    wrongType[key] = 1;
    EXPECT_THROW(wrongType.get<BrowserSourceFailure>(), JsonError);
    Json null = sampleFailure();
    null[key] = nullptr;
    EXPECT_THROW(null.get<BrowserSourceFailure>(), JsonError);
  }
  // A value that is not an object must fail with the same error type, not with one of the JSON
  // library's others.
  EXPECT_THROW(Json::array().get<BrowserSourceFailure>(), JsonError);
}

TEST(BrowserSourceFailure, DisplayMessageJoinsNameCodeAndMessage) {
  EXPECT_EQ(sampleFailure().displayMessage(), "Google Chrome: chrome_not_running: 没有运行");
  BrowserSourceFailure empty = sampleFailure();
  empty.message.clear();
  // An empty message keeps the separator, so the text ends in a colon and a space.
  EXPECT_EQ(empty.displayMessage(), "Google Chrome: chrome_not_running: ");
  // The exception carries the complete failure, and its what() is the display message, so neither
  // handler loses the code.
  const BrowserSourceOperationFailure thrown(sampleFailure());
  EXPECT_EQ(thrown.failure(), sampleFailure());
  EXPECT_EQ(std::string(thrown.what()), sampleFailure().displayMessage());
}

TEST(ChromiumBrowserSource, ChromeIsTheOnlyDefaultAndHashesOnBothFields) {
  EXPECT_EQ(ChromiumBrowserSource::chrome(), (ChromiumBrowserSource{"Google Chrome", "com.google.Chrome"}));
  EXPECT_EQ(ChromiumBrowserSource::defaultSources(), std::vector<ChromiumBrowserSource>{ChromiumBrowserSource::chrome()});
  // Two of the four entries are equal and the other two each differ from them in one field, which
  // leaves three. If either field were ignored in the comparison, fewer could remain.
  std::unordered_set<ChromiumBrowserSource> set{ChromiumBrowserSource::chrome(),
                                                {"Google Chrome", "com.google.Chrome"},
                                                {"Google Chrome", "com.google.Chrome.canary"},
                                                {"Arc", "com.google.Chrome"}};
  EXPECT_EQ(set.size(), 3u);
}

TEST(BrowserAutomationAvailability, UnavailableEqualsOnlyWithTheSameReason) {
  EXPECT_EQ(BrowserAutomationAvailability::unavailable("a"), BrowserAutomationAvailability::unavailable("a"));
  EXPECT_NE(BrowserAutomationAvailability::unavailable("a"), BrowserAutomationAvailability::unavailable("b"));
  // An empty reason does not turn unavailable into notRunning; the kind is compared too.
  EXPECT_NE(BrowserAutomationAvailability::unavailable(""), BrowserAutomationAvailability::notRunning());
  EXPECT_EQ(BrowserAutomationAvailability::running(), BrowserAutomationAvailability::running());
}

// Answers only the one question a conformer must answer.
class NameOnlyAvailability : public BrowserAvailabilityChecking {
 public:
  // The one override; every other question goes to the defaults of the base class, which are what
  // the next test checks.
  bool isBrowserRunning(std::string_view appName) override { return appName == "Google Chrome"; }
};

// The availability default follows the name check: running for the accepted name, notRunning for
// Arc. The identifier check stays false even for Chrome, whose name counts as running, because a
// name alone does not prove an identifier.
TEST(BrowserAvailabilityChecking, DefaultsNeverClaimMoreThanTheNameCheck) {
  NameOnlyAvailability availability;
  EXPECT_EQ(availability.browserAutomationAvailability("Google Chrome"), BrowserAutomationAvailability::running());
  EXPECT_EQ(availability.browserAutomationAvailability("Arc"), BrowserAutomationAvailability::notRunning());
  EXPECT_FALSE(availability.isBrowserRunningWithBundleIdentifier("com.google.Chrome"));
  EXPECT_EQ(availability.frontmostApplicationName(), std::nullopt);
}

}  // namespace
}  // namespace ls
