/*
 * Checks the AppleScript route to the browser: the exact scripts that are built, the parsing of
 * the flat text an enumeration returns, and whole operations on a ChromeCapture object. The parser
 * and the script builders are called directly, while the fixture tests put a fake runner, a fake
 * availability and a recording sleep around the object. An operation asks the availability first,
 * then hands a script to the runner, then parses or decodes the answer. A read whose answer is
 * marked unstable waits and runs the same script again, within a limit.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture.h"
#include "import/capture/chrome_capture_error.h"
#include "tests/import/capture/fake_browser_automation.h"

namespace ls {
namespace {

using Tab = ChromeCapture::TabSnapshot;
using Window = ChromeCapture::WindowSnapshot;

// ASCII 31 and 30, the same characters the enumeration script sets up as its separators. They are
// std::string objects so that an expression such as "1" + US concatenates.
const std::string US = "\x1f";
const std::string RS = "\x1e";

// The numbers are passed as text so that a case can hold blanks, signs or letters in them. The
// closing RS lets several calls be joined with + into one answer.
std::string record(const std::string& windowIndex, const std::string& windowId, const std::string& tabIndex,
                   const std::string& title, const std::string& url) {
  return windowIndex + US + windowId + US + tabIndex + US + title + US + url + RS;
}

TEST(ParseChromeWindowTabRecords, GroupsByWindowInFirstSeenOrderAndDropsBadRecords) {
  struct Case {
    std::string name;
    std::string text;
    std::vector<Window> windows;
  };
  // A record starts with window index, then window id, while a Tab starts with the id: record("2",
  // "7", "1", ...) becomes Window{2, 7} holding Tab{7, 2, 1}. Records are grouped by id, so a
  // later record with index 4 and id 5 joins the window first seen as index 1, and its tab keeps
  // the 4. With RS inside a title the halves have four and two fields, both short of five. Blanks
  // at the end of the URL go, those around the title stay.
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"separators and line breaks only", RS + RS + "\n" + US + RS + " \n", {}},
      {"interleaved windows keep first-seen order",
       record("2", "7", "1", "A", "https://a") + record("1", "3", "1", "B", "https://b") +
           record("2", "7", "2", "C", "https://c"),
       {Window{2, 7, {Tab{7, 2, 1, "A", "https://a"}, Tab{7, 2, 2, "C", "https://c"}}},
        Window{1, 3, {Tab{3, 1, 1, "B", "https://b"}}}}},
      {"blanks around numbers are trimmed",
       record(" 2 ", "\t7", "1 ", "T", "u"),
       {Window{2, 7, {Tab{7, 2, 1, "T", "u"}}}}},
      {"unreadable numbers drop only their record",
       record("1", "5", "1", "ok", "u1") + record("2a", "5", "2", "bad", "u2") + record("", "5", "3", "bad", "u3") +
           record("+", "5", "4", "bad", "u4") + record("1", "5", "5", "ok", "u5"),
       {Window{1, 5, {Tab{5, 1, 1, "ok", "u1"}, Tab{5, 1, 5, "ok", "u5"}}}}},
      {"a sixth field is dropped",
       "1" + US + "5" + US + "1" + US + "T" + US + "u" + US + "extra" + RS,
       {Window{1, 5, {Tab{5, 1, 1, "T", "u"}}}}},
      {"fewer than five fields",
       "1" + US + "5" + US + "1" + US + "T" + RS,
       {}},
      {"a unit separator in the title shifts the rest into the URL",
       record("1", "5", "1", "Left" + US + "Right", "https://x"),
       {Window{1, 5, {Tab{5, 1, 1, "Left", "Right"}}}}},
      {"a record separator in the title splits the record and both halves go",
       record("1", "5", "1", "Left" + RS + "Right", "https://x") + record("1", "5", "2", "T", "u"),
       {Window{1, 5, {Tab{5, 1, 2, "T", "u"}}}}},
      {"trailing line feed and leading blanks of a record",
       "\n " + record("1", "5", "1", "  T  ", "u  ") + "\n",
       {Window{1, 5, {Tab{5, 1, 1, "  T  ", "u"}}}}},
      {"negative numbers", record("-1", "-5", "-2", "T", "u"), {Window{-1, -5, {Tab{-5, -1, -2, "T", "u"}}}}},
      {"window index of the first record wins",
       record("1", "5", "1", "A", "a") + record("4", "5", "2", "B", "b"),
       {Window{1, 5, {Tab{5, 1, 1, "A", "a"}, Tab{5, 4, 2, "B", "b"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Window equality covers the order of windows and tabs as well, so a change in grouping order
    // fails here.
    EXPECT_EQ(parseChromeWindowTabRecords(c.text), c.windows);
  }
}

TEST(ChromeCaptureScripts, EnumerationScriptLinesAndEscapedName) {
  // The script collects the window ids in one loop and looks each window up by id in a second, so
  // windows that change places in between are not mixed up. The comparison covers the full text,
  // indentation included.
  const std::string expected =
      "set unitSeparator to ASCII character 31\n"
      "set recordSeparator to ASCII character 30\n"
      "set output to \"\"\n"
      "with timeout of 10 seconds\n"
      "  tell application \"My \\\"Chrome\\\\\"\n"
      "    set windowCount to count of windows\n"
      "    set windowIds to {}\n"
      "    repeat with windowIndex from 1 to windowCount\n"
      "      set end of windowIds to id of window windowIndex\n"
      "    end repeat\n"
      "    repeat with windowIndex from 1 to windowCount\n"
      "      set targetWindowId to item windowIndex of windowIds\n"
      "      set currentWindow to first window whose id is targetWindowId\n"
      "      set tabCount to count of tabs of currentWindow\n"
      "      set tabTitles to title of tabs of currentWindow\n"
      "      set tabUrls to URL of tabs of currentWindow\n"
      "      repeat with tabIndex from 1 to tabCount\n"
      "        set tabTitle to item tabIndex of tabTitles\n"
      "        set tabUrl to item tabIndex of tabUrls\n"
      "        set output to output & windowIndex & unitSeparator & targetWindowId & unitSeparator & tabIndex & "
      "unitSeparator & tabTitle & unitSeparator & tabUrl & recordSeparator\n"
      "      end repeat\n"
      "    end repeat\n"
      "  end tell\n"
      "end timeout\n"
      "return output";
  // The name holds a quote and a backslash, and each must gain a backslash to stay inside the
  // AppleScript string literal; a bare quote would end the literal early.
  EXPECT_EQ(ChromeCapture::buildEnumerationScript("My \"Chrome\\"), expected);
}

TEST(ChromeCaptureScripts, ReadScriptWrapsTheJavaScriptInParentheses) {
  const std::string expected =
      "tell application \"Google Chrome\"\n"
      "  with timeout of 10 seconds\n"
      "    set targetWindow to first window whose id is -12\n"
      "    set currentTab to tab 3 of targetWindow\n"
      "    return execute currentTab javascript \"(document.title + \\\"\\\\n\\\")\"\n"
      "  end timeout\n"
      "end tell";
  // The raw string passes a backslash and the letter n, not a line feed. The builder escapes
  // quotes and backslashes once for AppleScript, so the browser gets the JavaScript escape back
  // intact. The negative window id must come out as plain digits with its sign.
  EXPECT_EQ(ChromeCapture::buildReadTabHtmlScript("Google Chrome", -12, 3, R"(document.title + "\n")"), expected);
}

class ChromeCaptureTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::FakeAvailability> availability = std::make_shared<test::FakeAvailability>();
  test::RecordingSleep sleep;

  // The subject shares the fixture's availability object, so a change made after construction is
  // seen by the next call.
  ChromeCapture capture(std::shared_ptr<AppleScriptRunner> runner) {
    return ChromeCapture("Google Chrome", std::move(runner), availability, sleep.function());
  }
};

TEST_F(ChromeCaptureTest, ABrowserThatCannotBeAutomatedGetsNoScript) {
  auto runner = std::make_shared<test::FakeAppleScriptRunner>();
  auto subject = capture(runner);
  try {
    subject.enumerateAllWindowTabs();
    FAIL() << "expected browserNotRunning";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::browserNotRunning("Google Chrome"));
  }
  // The browser is still not listed as running, so this also shows that a reason for being
  // unavailable is reported ahead of browserNotRunning.
  availability->unavailableReasons["Google Chrome"] = "没有注册";
  try {
    subject.readTabHtml(1, 1, "x");
    FAIL() << "expected browserAutomationUnavailable";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, ChromeCaptureError::browserAutomationUnavailable("Google Chrome", "没有注册"));
  }
  EXPECT_TRUE(runner->scripts().empty());
}

TEST_F(ChromeCaptureTest, EnumerationRunsOneScriptAndParsesItsAnswer) {
  availability->runningNames = {"Google Chrome"};
  auto runner = test::FakeAppleScriptRunner::answering({record("1", "42", "1", "标题", "https://example.com/")});
  auto windows = capture(runner).enumerateAllWindowTabs();
  EXPECT_EQ(windows, (std::vector<Window>{Window{1, 42, {Tab{42, 1, 1, "标题", "https://example.com/"}}}}));
  // ASSERT ends the test here on a wrong count, before the next line indexes the list.
  ASSERT_EQ(runner->scripts().size(), 1u);
  EXPECT_EQ(runner->scripts()[0], ChromeCapture::buildEnumerationScript("Google Chrome"));
}

TEST_F(ChromeCaptureTest, ReadDecodesAndRetriesAnUnstableChatGPTCaptureAtMostTwice) {
  availability->runningNames = {"Google Chrome"};
  // A retry needs the marks on the opening article tag itself; the last case below puts the same
  // marks on an inner element and expects a single read.
  const std::string unstable =
      "<article data-larkspan-source=\"chatgpt\" data-ls-capture-completeness=\"incomplete\" "
      "data-ls-capture-reason=\"unstable\" data-ls-capture-stability=\"unstable\">partial</article>";
  const std::string stable = "<article data-larkspan-source=\"chatgpt\">done</article>";
  struct Case {
    std::string name;
    std::vector<std::string> answers;
    std::string result;
    std::size_t scripts;
  };
  // The first answer is percent-encoded UTF-8: %E6%96%87 is the one character 文. Text that does
  // not decode as a whole comes back as it was, such as "50% <b>" with no hex digits after the
  // sign, or %FF%FE, which is not UTF-8. In the three-read case the fourth, stable answer must
  // stay unused.
  const std::vector<Case> cases = {
      {"stable at once", {"%3Cp%3E%E6%96%87%3C%2Fp%3E"}, "<p>文</p>", 1},
      {"stable on the second read", {unstable, stable}, stable, 2},
      {"still unstable after three reads", {unstable, unstable, unstable, stable}, unstable, 3},
      {"a stray percent sign is left alone", {"50% <b>off</b>"}, "50% <b>off</b>", 1},
      {"escapes that are not UTF-8 are left alone", {"%FF%FE"}, "%FF%FE", 1},
      {"marks after the opening tag do not count",
       {"<article data-larkspan-source=\"chatgpt\"><p data-ls-capture-completeness=\"incomplete\" "
        "data-ls-capture-reason=\"unstable\" data-ls-capture-stability=\"unstable\"></p></article>",
        stable},
       "<article data-larkspan-source=\"chatgpt\"><p data-ls-capture-completeness=\"incomplete\" "
       "data-ls-capture-reason=\"unstable\" data-ls-capture-stability=\"unstable\"></p></article>",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder belongs to the fixture and outlives a case, so waits from the case before would
    // be counted again.
    sleep.waits->clear();
    auto runner = test::FakeAppleScriptRunner::answering(c.answers);
    EXPECT_EQ(capture(runner).readTabHtml(9, 2, "capture()"), c.result);
    ASSERT_EQ(runner->scripts().size(), c.scripts);
    for (const auto& script : runner->scripts())
      EXPECT_EQ(script, ChromeCapture::buildReadTabHtmlScript("Google Chrome", 9, 2, "capture()"));
    // One wait of 0.3 lies between two reads and none follows the last: three scripts give {0.3,
    // 0.3}, one gives an empty list. The expected count must be at least 1, since the subtraction
    // is unsigned.
    EXPECT_EQ(*sleep.waits, std::vector<double>(c.scripts - 1, 0.3));
  }
}

TEST_F(ChromeCaptureTest, RunnerAndSleepErrorsPassThroughUnchanged) {
  availability->runningNames = {"Google Chrome"};
  const auto timeout = ChromeCaptureError::appleScriptWatchdogTimeout(20);
  try {
    capture(test::FakeAppleScriptRunner::failing(timeout)).enumerateAllWindowTabs();
    FAIL() << "expected the runner's error";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error, timeout);
  }

  // A type with no base class, so the test fails if the capture turns unknown exceptions into its
  // own error.
  struct Cancelled {};
  // The answer carries the unstable marks, which makes the read reach the wait before its second
  // try, where the sleep function throws.
  ChromeCapture cancelled("Google Chrome",
                          test::FakeAppleScriptRunner::answering(
                              {"<article data-larkspan-source=\"chatgpt\" data-ls-capture-completeness=\"incomplete\" "
                               "data-ls-capture-reason=\"unstable\" data-ls-capture-stability=\"unstable\">"}),
                          availability, [](double, std::stop_token) { throw Cancelled(); });
  EXPECT_THROW(cancelled.readTabHtml(1, 1, "x"), Cancelled);
}

}  // namespace
}  // namespace ls
