/*
 * Checks the rules a batch import decides by, each called directly with plain values, so no
 * browser, network or database is needed. They cover how an error becomes one line of text, which
 * pages are left out, when an error counts as the failure of a whole browser source, and which
 * action and timing path a route leads to. The exact texts matter because rules read one another's
 * output: a watchdog timeout is told from other failures by the words in its reason.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/importing/import_source_definition.h"
#include "core/net/http_client.h"
#include "core/records/radov_iruzi.h"
#include "import/capture/chrome_capture_error.h"
#include "import/runs/batch_import_rules.h"
#include "import/runs/text_measures.h"

namespace ls {
namespace {

TEST(ChromeImportItemWatchdogTimeoutError, ReasonDropsTheFraction) {
  // The seconds are cut, not rounded: 30.9 gives 30 and 2.9 gives 2. The object's reason, its
  // what() and the static function must all yield the same text for the same number.
  EXPECT_EQ(ChromeImportItemWatchdogTimeoutError(30).diagnosticReason(),
            "item_watchdog_timeout: 单项处理超过 30 秒未返回，已跳过该项继续导入其余内容");
  EXPECT_STREQ(ChromeImportItemWatchdogTimeoutError(30.9).what(),
               "item_watchdog_timeout: 单项处理超过 30 秒未返回，已跳过该项继续导入其余内容");
  EXPECT_EQ(ChromeImportItemWatchdogTimeoutError::diagnosticReason(2.9),
            "item_watchdog_timeout: 单项处理超过 2 秒未返回，已跳过该项继续导入其余内容");
  EXPECT_EQ(ChromeImportItemWatchdogTimeoutError::diagnosticReason(0),
            "item_watchdog_timeout: 单项处理超过 0 秒未返回，已跳过该项继续导入其余内容");
  // The reason passes through unchanged, which keeps the word "timeout" in it for the timing rule
  // tested at the end.
  EXPECT_EQ(importFailureReason(ChromeImportItemWatchdogTimeoutError(30)),
            ChromeImportItemWatchdogTimeoutError::diagnosticReason(30));
}

// An error whose message is empty, needed to reach the fallback text.
struct Silent : std::exception {
  const char* what() const noexcept override { return ""; }
};

TEST(ImportFailureReason, NamesEveryErrorOnce) {
  EXPECT_EQ(importFailureReason(RadovIruzi::notFound("article 4")), "article 4");
  EXPECT_EQ(importFailureReason(RadovIruzi::badRequest("URL 无效")), "URL 无效");
  EXPECT_EQ(importFailureReason(RadovIruzi::internalInconsistency("x")), "x");
  // The code and the first detail are joined with a colon, and the empty second detail adds
  // nothing.
  EXPECT_EQ(importFailureReason(RadovIruzi::conflict("content_downgrade", {"shorter", ""})),
            "content_downgrade: shorter");
  // A conflict with no code and no details stays empty; it does not get the fallback text that an
  // ordinary exception with an empty message gets.
  EXPECT_EQ(importFailureReason(RadovIruzi::conflict("", {})), "");
  EXPECT_EQ(importFailureReason(RadovIruzi::chromeUnavailable({})), "chrome_unavailable");
  // Without details the reason is the bare code. With them the two parts are joined even when the
  // second is empty, so the separator stays at the end.
  EXPECT_EQ(importFailureReason(RadovIruzi::chromeUnavailable({"not running", ""})), "not running: ");
  EXPECT_EQ(importFailureReason(std::runtime_error("boom")), "boom");
  // An error that says nothing is told in the interface's language.
  EXPECT_EQ(importFailureReason(Silent{}), "未能完成操作。");
  // A thrown int is no std::exception and has no message to read, so it must end in the same
  // fallback rather than escape.
  EXPECT_EQ(importFailureReason(std::make_exception_ptr(42)), "未能完成操作。");
  // For a network error the kind picks the text, and the library's own English message is dropped.
  EXPECT_EQ(importFailureReason(HttpError(HttpErrorKind::Timeout, "Timeout was reached")), "请求超时。");
  EXPECT_EQ(importFailureReason(std::make_exception_ptr(std::runtime_error("late"))), "late");
}

TEST(BatchImportRules, FunctionalSurfaces) {
  struct Case {
    std::string url, title;
    std::optional<ChromeSkipReason> reason;
  };
  // A title counts only as a whole and in any letter case: "DashBoard" is skipped, "My dashboard"
  // is not. A post on x.com or a shared chat is kept under the same titles, so there the address
  // outweighs the title.
  const std::vector<Case> cases = {
      {"https://example.com/post/1", "DashBoard", ChromeSkipReason::nonArticleSurface},
      {"https://example.com/post/1", "console", ChromeSkipReason::nonArticleSurface},
      {"https://example.com/post/1", "My dashboard", std::nullopt},
      {"https://x.com/a/status/1", "Dashboard", std::nullopt},
      {"https://chatgpt.com/share/abc", "console", std::nullopt},
      {"https://tindrel.app/blog/x", "Blog", ChromeSkipReason::localAppUrl},
      {"https://example.com/login", "Sign in", ChromeSkipReason::sensitiveAccountPage},
      {"https://example.com/search?q=a", "Search", ChromeSkipReason::nonArticleSurface},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.title);
    EXPECT_EQ(skipReasonForNonArticleSurface(c.url, c.title), c.reason);
  }
}

TEST(BatchImportRules, TheAppsOwnPagesAndContentCandidates) {
  // The host must be the local machine, in any letter case or as an IPv6 address. On ports 5173
  // and 8080 these pages match whatever their title, even an empty one; without a port the title
  // has to carry the app's name.
  EXPECT_TRUE(isLocalLarkspanUrl("http://localhost:5173/", "anything"));
  EXPECT_TRUE(isLocalLarkspanUrl("http://127.0.0.1/reader", "the LARKSPAN reader"));
  EXPECT_TRUE(isLocalLarkspanUrl("http://[::1]:8080/", ""));
  EXPECT_TRUE(isLocalLarkspanUrl("http://LOCALHOST/", "栖铃"));
  EXPECT_FALSE(isLocalLarkspanUrl("http://localhost/", "Some page"));
  // The app's name in the title is not enough on a foreign host, nor for text that does not parse
  // as a URL.
  EXPECT_FALSE(isLocalLarkspanUrl("https://example.com:8443/", "Larkspan"));
  EXPECT_FALSE(isLocalLarkspanUrl("not a url", "Larkspan"));

  EXPECT_TRUE(isContentCandidate("https://example.com/a"));
  EXPECT_TRUE(isContentCandidate("http://example.com"));
  for (const char* url : {"ftp://example.com/a", "about:blank", "chrome://newtab", "file:///etc/passwd", "https://",
                          "HTTPS://example.com/", "example.com", ""}) {
    EXPECT_FALSE(isContentCandidate(url)) << url;
  }
}

TEST(BatchImportRules, SourceFailureMessages) {
  const BrowserSourceFailure a{"Google Chrome", "com.google.Chrome", "chrome_extension_bridge_unavailable", "未连接"};
  const BrowserSourceFailure b{"Arc", "company.thebrowser.Browser", "browser_source_failed", "x"};
  // Each source gives its name, code and message, and the sources are joined with a semicolon. The
  // bundle identifier is left out of the text.
  EXPECT_EQ(browserSourceFailureBatchMessage({a, b}),
            "chromium_sources_failed: Google Chrome: chrome_extension_bridge_unavailable: 未连接; "
            "Arc: browser_source_failed: x");

  auto failure = chromeExtensionEnumerationSourceFailure(
      std::make_exception_ptr(ChromeCaptureError::automationFailed("chrome_extension_bridge_unavailable")));
  ASSERT_TRUE(failure);
  // The error text has no colon here, so the whole of it serves as both code and message.
  EXPECT_EQ(*failure, (BrowserSourceFailure{"Google Chrome", "com.google.Chrome", "chrome_extension_bridge_unavailable",
                                            "chrome_extension_bridge_unavailable"}));
  failure = chromeExtensionEnumerationSourceFailure(
      std::make_exception_ptr(ChromeCaptureError::automationFailed("chrome_extension_bridge_failed: timeout")));
  ASSERT_TRUE(failure);
  // The code is the part before the colon, while the message keeps the full text, so the detail
  // "timeout" is not lost.
  EXPECT_EQ(failure->diagnosticCode, "chrome_extension_bridge_failed");
  EXPECT_EQ(failure->message, "chrome_extension_bridge_failed: timeout");
  // This exception already carries a complete failure, which comes back as it is: Arc is not
  // renamed to Chrome.
  failure = chromeExtensionEnumerationSourceFailure(std::make_exception_ptr(BrowserSourceOperationFailure(b)));
  EXPECT_EQ(failure, b);
  // The same code without a detail after it is not taken as a source failure, unlike the
  // "unavailable" code above.
  EXPECT_FALSE(chromeExtensionEnumerationSourceFailure(
      std::make_exception_ptr(ChromeCaptureError::automationFailed("chrome_extension_bridge_failed"))));
  // The browser the user has names the failure of the one Chrome source.
  failure = chromeExtensionEnumerationSourceFailure(
      std::make_exception_ptr(ChromeCaptureError::automationFailed("chrome_extension_bridge_unavailable")), "Chromium");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->sourceAppName, "Chromium");
  // The given name replaces the displayed one only; the bundle identifier stays the same, so code
  // that compares identifiers sees one source.
  EXPECT_EQ(failure->sourceBundleId, "com.google.Chrome");
  // The error names its own browser, and that name wins over the one passed in: the result says
  // "Chromium" although "Google Chrome" was given.
  failure = chromeExtensionEnumerationSourceFailure(
      std::make_exception_ptr(ChromeCaptureError::browserNotRunning("Chromium")), "Google Chrome");
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, (BrowserSourceFailure{"Chromium", "com.google.Chrome", "chrome_not_running",
                                            ChromeCaptureError::browserNotRunning("Chromium").description()}));
  // An unrelated error gives no source failure, so a caller has to test the optional before using
  // it.
  EXPECT_FALSE(chromeExtensionEnumerationSourceFailure(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST(BatchImportRules, TimeoutsFailuresAndTimingPaths) {
  // Letter case is ignored and the word may stand anywhere in the reason. The third text does not
  // contain "timeout" and is recognised by its own wording.
  EXPECT_TRUE(isTimingTimeout("item_watchdog_timeout: …"));
  EXPECT_TRUE(isTimingTimeout("Request TIMEOUT"));
  EXPECT_TRUE(isTimingTimeout("Browser_Source_Wall_Clock_Exceeded"));
  EXPECT_FALSE(isTimingTimeout("parse failed"));

  EXPECT_EQ(failedItemText("Title", "https://a/", "boom"), "Title: boom");
  // The URL stands in for an empty title, so the line still tells which item failed.
  EXPECT_EQ(failedItemText("", "https://a/", "boom"), "https://a/: boom");

  EXPECT_EQ(chromeTabWorkItem("https://www.Example.com/a").sourceKey, "chrome_extension");
  // An empty address gives an item with an empty domain instead of an error.
  EXPECT_EQ(weChatWorkItem("").domain, "");

  EXPECT_EQ(processedTimingCapturePath(resolveImportRoute("https://example.com/a")), CapturePath::readabilityFallback);
  EXPECT_EQ(processedTimingCapturePath(resolveImportRoute("https://x.com/a/status/1")), CapturePath::perHostRule);
  // The route decides the action: a general page is fetched by its URL, while the x.com post is
  // read from the open tab. The last case passes true for the same general page, and that
  // overrides its route.
  EXPECT_EQ(routeAction(resolveImportRoute("https://example.com/a"), false), ChromeImportAction::urlReadability);
  EXPECT_EQ(routeAction(resolveImportRoute("https://x.com/a/status/1"), false), ChromeImportAction::readOpenTabDom);
  EXPECT_EQ(routeAction(resolveImportRoute("https://mp.weixin.qq.com/s?__biz=M&mid=1&idx=1&sn=a"), false),
            ChromeImportAction::fetchWeChatArticle);
  EXPECT_EQ(routeAction(resolveImportRoute("https://example.com/a"), true), ChromeImportAction::deferredSkip);
}

}  // namespace
}  // namespace ls
