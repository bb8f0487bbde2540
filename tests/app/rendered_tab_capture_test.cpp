// The rendered-tab capture through AppleScript (with a fake runner) and its fixed parts: scripts,
// answer parsing, address check, decoding, the unstable-capture rule and the in-tab script's loading.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture_error.h"
#include "import/capture/rendered_content_script.h"
#include "import/capture/rendered_tab_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

using Capture = ChromeTabRenderCapture;

// The whole script is compared as one string, so a change to any space or newline fails here. Its
// answer joins window id and tab id with ASCII 31, the same separator parseOpenedTab splits on.
TEST(RenderedTabScripts, OpenTabScriptTextAndEscaping) {
  EXPECT_EQ(Capture::buildOpenTabScript("Google Chrome", "https://example.com/a"),
            "set unitSeparator to ASCII character 31\n"
            "tell application \"Google Chrome\"\n"
            "  with timeout of 10 seconds\n"
            "    if (count of windows) is 0 then\n"
            "      make new window\n"
            "    end if\n"
            "    set targetWindow to window 1\n"
            "    set newTab to make new tab at end of tabs of targetWindow with properties {URL:\"https://example.com/a\"}\n"
            "    return (id of targetWindow as text) & unitSeparator & (id of newTab as text)\n"
            "  end timeout\n"
            "end tell");
  // Backslashes doubled first, then quotes escaped, in the name and in the address.
  const std::string script = Capture::buildOpenTabScript(R"(Ch"ro\me)", R"(https://e.com/?q="a\b")");
  // For the name Ch"ro\me, doubling backslashes gives Ch"ro\\me, and escaping quotes then gives
  // Ch\"ro\\me. In the other order the backslash put before the quote would itself be doubled, and
  // the quote would end the AppleScript string early.
  EXPECT_NE(script.find(R"(tell application "Ch\"ro\\me")"), std::string::npos);
  EXPECT_NE(script.find(R"({URL:"https://e.com/?q=\"a\\b\""})"), std::string::npos);
}

TEST(RenderedTabScripts, TabScriptsAddressTheOpenedTab) {
  // Both lookups go by id, not by position, so the script still finds its tab after windows or
  // tabs are reordered. A negative id is written with its sign.
  EXPECT_EQ(Capture::buildReadyStateScript("Google Chrome", 12, -34),
            "tell application \"Google Chrome\"\n"
            "  with timeout of 10 seconds\n"
            "    set targetWindow to first window whose id is 12\n"
            "    set targetTab to first tab of targetWindow whose id is -34\n"
            "    return execute targetTab javascript \"document.readyState\"\n"
            "  end timeout\n"
            "end tell");
  // The JavaScript is wrapped in parentheses and then escaped for AppleScript: the two characters
  // \n become \\n and each quote becomes \". AppleScript undoes that one level, so the page
  // evaluates (x = "\n"). Because of the parentheses the injected script has to be a single
  // expression; a trailing semicolon would be a syntax error.
  EXPECT_EQ(Capture::buildReadRenderedContentScript("B", 1, 2, R"(x = "\n")"),
            "tell application \"B\"\n"
            "  with timeout of 10 seconds\n"
            "    set targetWindow to first window whose id is 1\n"
            "    set targetTab to first tab of targetWindow whose id is 2\n"
            "    return execute targetTab javascript \"(x = \\\"\\\\n\\\")\"\n"
            "  end timeout\n"
            "end tell");
  // The try block swallows the lookup error when the window or tab is already gone, so closing
  // twice or closing late ends quietly.
  EXPECT_EQ(Capture::buildCloseTabScript("B", 1, 2),
            "tell application \"B\"\n"
            "  with timeout of 10 seconds\n"
            "    try\n"
            "      set targetWindow to first window whose id is 1\n"
            "      set targetTab to first tab of targetWindow whose id is 2\n"
            "      close targetTab\n"
            "    end try\n"
            "  end timeout\n"
            "end tell");
}

TEST(RenderedTabScripts, ParseOpenedTab) {
  using Tab = Capture::OpenedTab;
  // Literals are split after \x1f because a C++ hex escape takes in every hex digit that follows;
  // "\x1f34" would be read as one oversized escape. Before a minus sign or a space no split is
  // needed.
  const struct {
    std::string answer;
    std::optional<Tab> expected;
  } cases[] = {
      {"12\x1f" "34", Tab{12, 34}},
      {" 12 \x1f 34\n", Tab{12, 34}},
      {"12\x1f" "34\x1f" "56", Tab{12, 34}},
      {"+12\x1f-34", Tab{12, -34}},
      {"-9223372036854775808\x1f" "9223372036854775807", Tab{INT64_MIN, INT64_MAX}},
      {"12", std::nullopt},
      {"word\x1f" "34", std::nullopt},
      {"\x1f" "34", std::nullopt},
      {"12\x1f", std::nullopt},
      {"12\x1f" "3 4", std::nullopt},
      {"12\x1f" "9223372036854775808", std::nullopt},
      {"+\x1f" "1", std::nullopt},
  };
  // Space around either id is dropped, a leading plus is accepted and fields after the second are
  // ignored. Each id must be a whole signed 64-bit number: 9223372036854775807 parses, while one
  // more gives no value instead of wrapping, and a bare plus has no digits to read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(Capture::parseOpenedTab(c.answer), c.expected);
  }
}

TEST(RenderedTabScripts, OnlyWebAddressesWithAHostAreOpened) {
  const struct {
    std::string url;
    bool openable;
  } cases[] = {
      {"https://example.com/a?b#c", true},
      {"HTTP://example.com", true},
      {"http://user@127.0.0.1:8080/", true},
      {"http://[::1]:80/x", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"chrome://settings", false},
      {"ftp://example.com/", false},
      {"http://", false},
      {"http:///path", false},
      {"http:example.com", false},
      {"example.com", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Capture::isOpenableAddress(c.url), c.openable);
  }
}

TEST(RenderedTabScripts, DecodesPercentEscapesOrKeepsTheAnswer) {
  // Decoding is all or nothing. One malformed escape, or decoded bytes that are not UTF-8, leaves
  // the whole answer as it came, so a page's literal "100% sure" survives. A plus stays a plus,
  // since this is percent decoding and not form decoding.
  const struct {
    std::string answer;
    std::string content;
  } cases[] = {
      {"%3Cp%3E%E4%BD%A0%E5%A5%BD%3C%2Fp%3E", "<p>你好</p>"},
      {"plain text", "plain text"},
      {"100% sure", "100% sure"},
      {"ends with %", "ends with %"},
      {"%4", "%4"},
      {"%ZZ", "%ZZ"},
      {"%FF%FE", "%FF%FE"},  // not UTF-8 once decoded
      {"a+b", "a+b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(Capture::decodeRenderedContent(c.answer), c.content);
  }
}

TEST(RenderedTabScripts, UnstableCaptureNeedsAllFourMarkersInTheOpeningTag) {
  const std::string markers =
      R"(data-larkspan-source="chatgpt" data-ls-capture-completeness="incomplete" )"
      R"(data-ls-capture-reason="unstable" data-ls-capture-stability="unstable")";
  // The content must begin with a lowercase <article and that tag must be closed by >, so a
  // leading space, capitals or markers on an inner element all give false. The last two cases drop
  // one marker and change one value, showing that each must be present with its exact value.
  const struct {
    std::string content;
    bool unstable;
  } cases[] = {
      {"<article " + markers + "><p>x</p></article>", true},
      {"<article data-ls-turn-count=\"2\" " + markers + ">", true},
      {"<article " + markers, false},  // no end of the opening tag
      {"<article><p " + markers + "></p></article>", false},
      {" <article " + markers + ">", false},
      {"<ARTICLE " + markers + ">", false},
      {R"(<article data-larkspan-source="chatgpt" data-ls-capture-completeness="incomplete" )"
       R"(data-ls-capture-reason="unstable">)",
       false},
      {R"(<article data-larkspan-source="chatgpt" data-ls-capture-completeness="complete" )"
       R"(data-ls-capture-reason="unstable" data-ls-capture-stability="unstable">)",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(Capture::isUnstableCapture(c.content), c.unstable);
  }
}

TEST(RenderedTabScripts, ClampsAndTimeoutText) {
  EXPECT_EQ(Capture::clampedReadyStateTimeout(-1), 0);
  EXPECT_EQ(Capture::clampedReadyStateTimeout(2.5), 2.5);
  // The floor keeps polling from turning into a loop with no pause. NaN needs its own case because
  // every ordering comparison with it is false, so a plain maximum may let it through depending on
  // argument order.
  EXPECT_EQ(Capture::clampedPollInterval(0), 0.01);
  EXPECT_EQ(Capture::clampedPollInterval(std::nan("")), 0.01);
  EXPECT_EQ(Capture::readyStateTimeoutMessage("interactive"), "chrome_tab_render_timeout: readyState=interactive");
  EXPECT_EQ(Capture::readyStateTimeoutMessage(""), "chrome_tab_render_timeout: readyState=unknown");
}

// Binary mode writes the bytes unchanged, which the non-UTF-8 case relies on. The temporary stream
// is closed at the end of the statement, so the file is complete before the loader reads it.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RenderedContentScript, LoadsTheRawScriptFirstThenThePlainOne) {
  // Files are added from lowest to highest priority, so each load shows the newest one winning.
  // The raw name outranks the directory: a raw script in the bundle beats a plain one in the
  // resources.
  test::TempDir resources;
  test::TempDir bundle;
  writeFile(resources / "injected-scripts/renderedContent.js", "plain()");
  EXPECT_EQ(loadRenderedContentScript(resources.path(), bundle.path()), "plain()");
  writeFile(bundle / "injected-scripts/renderedContent.raw.js", "raw-in-bundle()");
  EXPECT_EQ(loadRenderedContentScript(resources.path(), bundle.path()), "raw-in-bundle()");
  writeFile(resources / "injected-scripts/renderedContent.raw.js", "raw()");
  EXPECT_EQ(loadRenderedContentScript(resources.path(), bundle.path()), "raw()");
  // A file that is not UTF-8 does not count.
  writeFile(resources / "injected-scripts/renderedContent.raw.js", "\xff\xfe");
  // An unreadable first choice falls through to the next candidate, here the bundle's raw script,
  // and does not end the search.
  EXPECT_EQ(loadRenderedContentScript(resources.path(), bundle.path()), "raw-in-bundle()");
}

TEST(RenderedContentScript, MissingScriptIsAnAutomationFailure) {
  test::TempDir empty;
  try {
    loadRenderedContentScript(empty.path(), {});
    FAIL() << "expected a failure";
  } catch (const ChromeCaptureError& error) {
    EXPECT_EQ(error.kind(), ChromeCaptureError::Kind::automationFailed);
    EXPECT_STREQ(error.what(), "renderedContent.js 资源缺失");
  }
}

TEST(RenderedContentScript, UnwrapsAJsonStringAssignment) {
  const struct {
    std::string text;
    std::string script;
  } cases[] = {
      {"(function(){})()", "(function(){})()"},
      {"var renderedContentScript = \"a\\\"b\\nc\";\n", "a\"b\nc"},
      {"renderedContentScript = \"\\u4f60\" ", "你"},
      {"renderedContentScript = \"not \\q json\";", "not \\q json"},
      {"renderedContentScript = \"\"open\";", "open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(unwrapRenderedContentScript(c.text), c.script);
  }
}

TEST(RenderedContentScript, TheBundledScriptIsOneExpression) {
  // This loads the real resource. An assignment left in place would not be the bare function
  // expression that the read script wraps in parentheses.
  const std::string script = loadRenderedContentScript(test::bundleContentsDir() / "Resources", {});
  EXPECT_EQ(script.find("renderedContentScript = "), std::string::npos);
  EXPECT_NE(script.find("(function ()"), std::string::npos);
}

// Answers the capture's scripts by their kind and records them; the close script arrives on
// another thread.
class FakeRunner : public AppleScriptRunner {
 public:
  std::string openAnswer = "7\x1f" "41";
  // Both queues are consumed front to back, one entry per poll or read. Once empty they answer
  // "complete" and "", so a test lists only the answers it cares about. Tests fill them without
  // the mutex, so only between captures.
  std::deque<std::string> states;
  std::deque<std::string> reads;
  bool failReads = false;

  std::string run(const std::string& script, std::stop_token) override {
    std::lock_guard lock(mutex_);
    scripts_.push_back(script);
    // The close is recognised first and touches only the members guarded by the mutex, so one
    // arriving late from its own thread does not race with a test setting up its next answers.
    if (script.find("close targetTab") != std::string::npos) {
      ++closes_;
      closed_.notify_all();
      return "";
    }
    if (script.find("make new tab") != std::string::npos) return openAnswer;
    // The surrounding quotes are part of the match, so a read script that merely mentions
    // document.readyState inside longer JavaScript is not taken for a poll.
    if (script.find("\"document.readyState\"") != std::string::npos) return take(states, "complete");
    if (failReads) throw ChromeCaptureError::automationFailed("read refused");
    return take(reads, "");
  }

  std::vector<std::string> scripts() {
    // Returns a copy made under the lock, because the closing thread may still append to the list.
    std::lock_guard lock(mutex_);
    return scripts_;
  }
  // Waits a little for the close, which runs on its own thread.
  int closes() {
    std::unique_lock lock(mutex_);
    // Waiting releases the mutex, which lets run record the close. The count is never reset, so
    // after the first close this returns at once. If none comes within five seconds it returns 0
    // and the expectation fails instead of hanging.
    closed_.wait_for(lock, std::chrono::seconds(5), [&] { return closes_ > 0; });
    return closes_;
  }

 private:
  // Called from run with the mutex already held, so it must not lock again.
  static std::string take(std::deque<std::string>& queue, const char* fallback) {
    if (queue.empty()) return fallback;
    std::string next = queue.front();
    queue.pop_front();
    return next;
  }

  std::mutex mutex_;
  std::condition_variable closed_;
  std::vector<std::string> scripts_;
  int closes_ = 0;
};

class FakeAvailability : public BrowserAvailabilityChecking {
 public:
  BrowserAutomationAvailability answer = BrowserAutomationAvailability::running();
  // Derived from the same answer as the fuller check, so the two can't contradict each other.
  bool isBrowserRunning(std::string_view) override { return answer == BrowserAutomationAvailability::running(); }
  BrowserAutomationAvailability browserAutomationAvailability(std::string_view) override { return answer; }
};

struct AppleScriptCaptureTest : ::testing::Test {
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  std::shared_ptr<FakeAvailability> availability = std::make_shared<FakeAvailability>();
  std::vector<double> waits;

  ChromeTabRenderCapture capture(double readyStateTimeout = 15) {
    // The injected wait records its length instead of sleeping, so tests run at once and can check
    // the 0.3 second poll interval. It captures the fixture, which must outlive the capture.
    return ChromeTabRenderCapture("Google Chrome", runner, availability, readyStateTimeout, 0.3,
                                  [this](double seconds, std::stop_token) { waits.push_back(seconds); });
  }
  // Joins code and message so one comparison covers both. Other exception types are not caught and
  // fail the test.
  std::string failureOf(ChromeTabRenderCapture& capture, const std::string& url) {
    try {
      capture.captureRenderedContent(url, "script()");
    } catch (const ChromeCaptureError& error) {
      return std::string(error.diagnosticCode()) + ": " + error.what();
    }
    return "no failure";
  }
};

TEST_F(AppleScriptCaptureTest, OpensPollsReadsAndClosesTheTab) {
  // The first poll sees "loading" and causes one wait; the second is accepted once trimmed and
  // compared without case.
  runner->states = {"loading", " Complete \n"};
  runner->reads = {"%3Cp%3E%E4%BD%A0%3C%2Fp%3E"};
  auto subject = capture();
  EXPECT_EQ(subject.captureRenderedContent(" https://example.com/a \n", "script()"), "<p>你</p>");
  // Waiting for the close before copying the scripts matters: it comes from another thread, and
  // without it the list might hold four entries instead of five (open, two polls, read, close).
  EXPECT_EQ(runner->closes(), 1);
  const auto scripts = runner->scripts();
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_EQ(scripts[0], ChromeTabRenderCapture::buildOpenTabScript("Google Chrome", "https://example.com/a"));
  EXPECT_EQ(scripts[1], ChromeTabRenderCapture::buildReadyStateScript("Google Chrome", 7, 41));
  EXPECT_EQ(scripts[3], ChromeTabRenderCapture::buildReadRenderedContentScript("Google Chrome", 7, 41, "script()"));
  EXPECT_EQ(scripts[4], ChromeTabRenderCapture::buildCloseTabScript("Google Chrome", 7, 41));
  EXPECT_EQ(waits, std::vector<double>({0.3}));
}

TEST_F(AppleScriptCaptureTest, RefusalsBeforeAnyTabIsOpened) {
  auto subject = capture();
  // The address is trimmed before the empty check, so blank input is reported as empty and not as
  // unsupported.
  EXPECT_EQ(failureOf(subject, "  \n"), "chrome_automation_failed: chrome_tab_render_empty_url");
  EXPECT_EQ(failureOf(subject, "file:///etc/passwd"), "chrome_automation_failed: chrome_tab_render_unsupported_url");
  availability->answer = BrowserAutomationAvailability::notRunning();
  EXPECT_EQ(failureOf(subject, "https://example.com/"),
            "chrome_not_running: Google Chrome 没有运行。请先打开 Google Chrome 中的文章窗口，再重试导入。");
  availability->answer = BrowserAutomationAvailability::unavailable("未授权");
  // Only the code is compared here, leaving the wording of the message free.
  EXPECT_EQ(failureOf(subject, "https://example.com/").rfind("browser_not_automatable: ", 0), 0u);
  EXPECT_TRUE(runner->scripts().empty());
}

TEST_F(AppleScriptCaptureTest, FailuresAfterTheOpenStillCloseTheTab) {
  runner->openAnswer = "no ids";
  auto subject = capture();
  EXPECT_EQ(failureOf(subject, "https://example.com/"), "chrome_automation_failed: chrome_tab_render_open_failed: no ids");
  EXPECT_EQ(runner->scripts().size(), 1u);  // without ids nothing can be closed

  runner->openAnswer = "7\x1f" "41";
  runner->states = {"interactive"};
  // A timeout of 0 still allows one poll, whose state ends up in the message. A second poll would
  // find the queue empty, get "complete" and succeed.
  auto impatient = capture(0);
  EXPECT_EQ(failureOf(impatient, "https://example.com/"),
            "chrome_automation_failed: chrome_tab_render_timeout: readyState=interactive");
  EXPECT_EQ(runner->closes(), 1);

  // A blank state is trimmed to nothing and reported as unknown.
  runner->states = {" "};
  EXPECT_EQ(failureOf(impatient, "https://example.com/"),
            "chrome_automation_failed: chrome_tab_render_timeout: readyState=unknown");

  // With no states queued the poll answers "complete" at once, so the failure comes from the read,
  // and the runner's own error reaches the caller unchanged.
  runner->failReads = true;
  EXPECT_EQ(failureOf(subject, "https://example.com/"), "chrome_automation_failed: read refused");
}

TEST_F(AppleScriptCaptureTest, AnUnstableCaptureIsReadThreeTimesAtMost) {
  const std::string unstable =
      R"(<article data-larkspan-source="chatgpt" data-ls-capture-completeness="incomplete" )"
      R"(data-ls-capture-reason="unstable" data-ls-capture-stability="unstable">)";
  // The third read is returned although it is still unstable: a partial capture is preferred to an
  // error. The fourth entry would show up in the result if the limit were higher.
  runner->reads = {unstable + "1", unstable + "2", unstable + "3", "never read"};
  auto subject = capture();
  EXPECT_EQ(subject.captureRenderedContent("https://chatgpt.com/c/1", "script()"), unstable + "3");
  // Both waits fall between reads; the page is complete at the first poll, so polling adds none.
  EXPECT_EQ(waits, std::vector<double>({0.3, 0.3}));
}

}  // namespace
}  // namespace ls
