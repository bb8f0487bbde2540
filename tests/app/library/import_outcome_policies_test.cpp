/*
 * Checks the choices made once an import has ended: which warning is named for an article, which
 * tab opens, and what a failed browser import tells the user and offers as a way on. The tests
 * hand made-up warnings, articles and errors to the policy functions and compare the results, with
 * no browser or database behind them. Failures go through ChromeImportFailurePresentation::make,
 * whose result holds a message, a diagnostic, a recovery action and a flag for expanding the
 * diagnostics. The Chinese texts are compared literally, so rewording one means changing its row.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/ui/import_outcome_policies.h"
#include "import/capture/chrome_capture_error.h"
#include "import/runs/browser_sources_failed_error.h"

namespace ls {
namespace {

using W = ImportWarning;

// The position in the list does not decide: missingImages is named even when shortReadableContent
// comes before it. An empty list still gives a general reason, never an empty text.
TEST(ImportOutcomePolicies, PrimaryReviewReasonPrefersWarningsThatHoldAnArticleBack) {
  const struct {
    std::vector<ImportWarning> warnings;
    const char* reason;
  } cases[] = {
      {{W::shortReadableContent, W::missingImages}, "图片缺失"},
      {{W::fallbackUrlFetch, W::shortReadableContent}, "使用了 URL 回退"},
      {{W::shortReadableContent}, "内容较短"},
      {{W::badTitle, W::shortText}, "标题异常"},
      {{}, "内容质量有导入问题"},
      {{W::partialVirtualDocument}, "飞书虚拟文档不完整"},
  };
  for (const auto& c : cases) EXPECT_EQ(ImportWarningPresentation::primaryReviewReason(c.warnings), c.reason);
}

// The second list counts only when the first is empty, and within a list the first article
// decides: {completed, inbox} opens the completed tab. With both empty no tab is chosen.
TEST(ImportOutcomePolicies, TabAfterAnImportFollowsTheFirstImportedArticle) {
  Article inbox, completed, removed;
  completed.completedAt = timestampFromSeconds(1);
  removed.archivedAt = timestampFromSeconds(2);
  using P = std::vector<Article>;
  EXPECT_EQ(ImportCompletionPolicy::tabAfterImportResult(P{}, P{}), std::nullopt);
  EXPECT_EQ(ImportCompletionPolicy::tabAfterImportResult(P{}, P{inbox}), LibrarySidebarTab::inbox);
  EXPECT_EQ(ImportCompletionPolicy::tabAfterImportResult(P{completed, inbox}, P{}), LibrarySidebarTab::completed);
  EXPECT_EQ(ImportCompletionPolicy::tabAfterImportResult(P{removed}, P{inbox}), LibrarySidebarTab::removed);
}

TEST(ImportOutcomePolicies, FailurePresentations) {
  using P = ChromeImportFailurePresentation;
  // Case and surrounding blanks are ignored when looking up the bundle identifier, while the
  // action keeps the name just as it was given.
  const P notRunning = P::make(ChromeCaptureError::browserNotRunning(" google CHROME\n"));
  EXPECT_FALSE(notRunning.expandDiagnostics);
  ASSERT_TRUE(notRunning.recoveryAction.has_value());
  EXPECT_EQ(notRunning.recoveryAction->bundleIdentifier, "com.google.Chrome");
  EXPECT_EQ(notRunning.recoveryAction->name, " google CHROME\n");
  // The whole name must match: one that merely begins with a known browser gets no button to open
  // it.
  EXPECT_FALSE(P::make(ChromeCaptureError::browserNotRunning("Google Chrome Beta")).recoveryAction.has_value());
  EXPECT_EQ(P::make(ChromeCaptureError::browserNotRunning("Chromium")).recoveryAction,
            ChromeImportRecoveryAction::openBrowser("Chromium", "org.chromium.Chromium"));

  // The "failed" code may stand alone or be followed by a colon, a space and details; without the
  // space it falls to the general automation message, as does "unavailable" with anything after
  // it.
  const struct {
    const char* message;
    const char* begins;
    bool settingsAction;
  } automation[] = {
      {"chrome_extension_bridge_unavailable", "栖铃浏览器扩展未连接", true},
      {"chrome_extension_bridge_failed", "栖铃浏览器扩展响应异常", true},
      {"chrome_extension_bridge_failed: timeout", "栖铃浏览器扩展响应异常", true},
      {"chrome_extension_bridge_failed:timeout", "浏览器自动化被系统拦截", false},
      {"chrome_extension_bridge_unavailable more", "浏览器自动化被系统拦截", false},
  };
  for (const auto& c : automation) {
    SCOPED_TRACE(c.message);
    const P p = P::make(ChromeCaptureError::automationFailed(c.message));
    // rfind with position 0 looks only at the start, so this is a prefix test.
    EXPECT_EQ(p.message.rfind(c.begins, 0), 0u) << p.message;
    EXPECT_EQ(p.recoveryAction.has_value(), c.settingsAction);
    EXPECT_TRUE(p.expandDiagnostics);
  }

  // A foreign exception's own words go to the diagnostic only; the user reads the generic message.
  const P other = P::make(std::make_exception_ptr(std::runtime_error("database is locked")));
  EXPECT_EQ(other.message, P::genericMessage);
  EXPECT_EQ(other.diagnostic, "database is locked");
  EXPECT_FALSE(other.recoveryAction.has_value());
  EXPECT_EQ(P::make(ChromeCaptureError::noMatchingTab("https://a")), P::make(ChromeCaptureError::noMatchingTab("https://a")));
}

// A batch whose every browser source failed is said by its first failure, naming the user's
// browser, with the fix that failure needs; before, it read as blocked automation without a way on.
TEST(ImportOutcomePolicies, EveryBrowserSourceFailedSaysWhichAndWhatToDo) {
  using P = ChromeImportFailurePresentation;
  const auto settings = ChromeImportRecoveryAction::openImportSourceSettings();
  // In the Chromium rows the name and the bundle identifier disagree: the message and the browser
  // to open follow the name. A code without a message of its own, as in the Arc row, gets the
  // general text and no action.
  const struct {
    BrowserSourceFailure failure;
    const char* message;
    std::optional<ChromeImportRecoveryAction> action;
  } cases[] = {
      {{"Chromium", "com.google.Chrome", "chrome_extension_bridge_unavailable", "chrome_extension_bridge_unavailable"},
       "Chromium 中的栖铃扩展未连接。请到设置的「导入来源」中检查连接后重新导入。", settings},
      {{"Google Chrome", "com.google.Chrome", "chrome_extension_bridge_failed", "chrome_extension_bridge_failed: x"},
       "Google Chrome 中的栖铃扩展响应异常。请到设置的「导入来源」中重新检查连接后再试。", settings},
      {{"Chromium", "com.google.Chrome", "chrome_not_running", "Chromium 没有运行。"},
       "Chromium 没有运行。先在 Chromium 中打开要导入的文章，再点「导入」。",
       ChromeImportRecoveryAction::openBrowser("Chromium", "org.chromium.Chromium")},
      {{"Arc", "company.thebrowser.Browser", "browser_source_failed", "x"},
       "Arc 没有响应，本次没有导入文章。请确认它能正常使用后重新导入。", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const P p = P::make(std::make_exception_ptr(BrowserSourcesFailedError({c.failure})));
    EXPECT_EQ(p.message, c.message);
    EXPECT_EQ(p.recoveryAction, c.action);
    // The diagnostic keeps both outer codes in front of the details, whatever the user-facing
    // message says.
    EXPECT_EQ(p.diagnostic.rfind("chrome_automation_failed: chromium_sources_failed: ", 0), 0u) << p.diagnostic;
  }
}

}  // namespace
}  // namespace ls
