// The rendered-tab capture's fixed parts: scripts, answer parsing, address check, decoding, the
// unstable-capture rule and the in-tab script's loading.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "import/capture/chrome_capture_error.h"
#include "import/capture/rendered_content_script.h"
#include "import/capture/rendered_tab_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

using Capture = ChromeTabRenderCapture;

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
  EXPECT_NE(script.find(R"(tell application "Ch\"ro\\me")"), std::string::npos);
  EXPECT_NE(script.find(R"({URL:"https://e.com/?q=\"a\\b\""})"), std::string::npos);
}

TEST(RenderedTabScripts, TabScriptsAddressTheOpenedTab) {
  EXPECT_EQ(Capture::buildReadyStateScript("Google Chrome", 12, -34),
            "tell application \"Google Chrome\"\n"
            "  with timeout of 10 seconds\n"
            "    set targetWindow to first window whose id is 12\n"
            "    set targetTab to first tab of targetWindow whose id is -34\n"
            "    return execute targetTab javascript \"document.readyState\"\n"
            "  end timeout\n"
            "end tell");
  EXPECT_EQ(Capture::buildReadRenderedContentScript("B", 1, 2, R"(x = "\n")"),
            "tell application \"B\"\n"
            "  with timeout of 10 seconds\n"
            "    set targetWindow to first window whose id is 1\n"
            "    set targetTab to first tab of targetWindow whose id is 2\n"
            "    return execute targetTab javascript \"(x = \\\"\\\\n\\\")\"\n"
            "  end timeout\n"
            "end tell");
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
  EXPECT_EQ(Capture::clampedPollInterval(0), 0.01);
  EXPECT_EQ(Capture::clampedPollInterval(std::nan("")), 0.01);
  EXPECT_EQ(Capture::readyStateTimeoutMessage("interactive"), "chrome_tab_render_timeout: readyState=interactive");
  EXPECT_EQ(Capture::readyStateTimeoutMessage(""), "chrome_tab_render_timeout: readyState=unknown");
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RenderedContentScript, LoadsTheRawScriptFirstThenThePlainOne) {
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
  const std::string script = loadRenderedContentScript(test::bundleContentsDir() / "Resources", {});
  EXPECT_EQ(script.find("renderedContentScript = "), std::string::npos);
  EXPECT_NE(script.find("(function ()"), std::string::npos);
}

}  // namespace
}  // namespace ls
