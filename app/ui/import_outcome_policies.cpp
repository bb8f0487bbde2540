/*
 * Turns the result of an import into what the user is shown: a tab, a badge text, or a failure
 * message with an optional recovery action. The make overloads lead into one another: the
 * exception_ptr form rethrows to learn the type, the std::exception form casts, and a
 * ChromeCaptureError ends in the form that chooses the message. There a failure that lists browser
 * sources is worded by describeSourceFailures, and the others by the error's kind.
 */
#include "app/ui/import_outcome_policies.h"

#include "core/metrics/article_library_bucket.h"
#include "core/text/text.h"
#include "import/capture/chrome_capture_error.h"
#include "import/capture/chrome_extension_capture.h"
#include "import/runs/browser_sources_failed_error.h"

namespace ls {

std::optional<LibrarySidebarTab> ImportCompletionPolicy::tabAfterImportResult(std::span<const Article> imported,
                                                                              std::span<const Article> needsReview) {
  // Only the first imported article counts: a batch spread over several buckets opens the first
  // one's tab, and articles that need review have no say once anything was imported.
  if (!imported.empty()) return LibrarySidebarTabs::forBucket(articleLibraryBucket(imported.front()));
  if (!needsReview.empty()) return LibrarySidebarTab::inbox;
  return std::nullopt;
}

std::string ImportWarningPresentation::label(ImportWarning warning) {
  switch (warning) {
    case ImportWarning::shortText: return "正文少于 200 字";
    case ImportWarning::shortReadableContent: return "内容较短";
    case ImportWarning::emptyDomText: return "DOM 文本为空";
    case ImportWarning::appShell: return "抓到壳页面";
    case ImportWarning::fallbackUrlFetch: return "使用了 URL 回退";
    case ImportWarning::fetchFailed: return "抓取失败";
    case ImportWarning::badTitle: return "标题异常";
    case ImportWarning::authWall: return "登录墙";
    case ImportWarning::extractorFailed: return "提取失败";
    case ImportWarning::truncatedPreview: return "截断预览";
    case ImportWarning::missingImages: return "图片缺失";
    case ImportWarning::partialVirtualDocument: return "飞书虚拟文档不完整";
    case ImportWarning::emptyReaderSurface: return "阅读区为空";
  }
  // Reached only by a value outside the cases above; the text matches the one primaryReviewReason
  // gives for an empty list.
  return "内容质量有导入问题";
}

std::string ImportWarningPresentation::primaryReviewReason(std::span<const ImportWarning> warnings) {
  if (warnings.empty()) return "内容质量有导入问题";
  // These two never hold an article back on their own, so any other warning explains it better.
  for (ImportWarning warning : warnings) {
    // Order decides among the remaining warnings: {fallbackUrlFetch, missingImages, badTitle}
    // gives the label of missingImages, while {fallbackUrlFetch, shortReadableContent} passes the
    // loop and gives that of fallbackUrlFetch.
    if (warning != ImportWarning::shortReadableContent && warning != ImportWarning::fallbackUrlFetch)
      return label(warning);
  }
  return label(warnings.front());
}

ChromeImportFailurePresentation ChromeImportFailurePresentation::make(const std::exception_ptr& error) {
  try {
    // A null pointer must not be rethrown; it skips the handlers and gets the generic result at
    // the end, as does a thrown object that is not a std::exception.
    if (error) std::rethrow_exception(error);
  } catch (const ChromeCaptureError& capture) {
    return make(capture);
  } catch (const std::exception& other) {
    return make(other);
  } catch (...) {
  }
  return {genericMessage, "unknown error", true, std::nullopt};
}

ChromeImportFailurePresentation ChromeImportFailurePresentation::make(const std::exception& error) {
  // Overloads are chosen by static type, so a capture error held as a plain std::exception would
  // get the generic message without this cast.
  if (const auto* capture = dynamic_cast<const ChromeCaptureError*>(&error)) return make(*capture);
  std::string diagnostic = error.what();
  // The diagnostic is kept non-empty even when what() returns an empty text.
  if (diagnostic.empty()) diagnostic = "unknown error";
  return {genericMessage, std::move(diagnostic), true, std::nullopt};
}

namespace {

std::string notRunningMessage(const std::string& browser) {
  return browser + " 没有运行。先在 " + browser + " 中打开要导入的文章，再点「导入」。";
}

// The words of a batch whose every browser source failed, led by its first failure: the browser
// the user has is named, and the fix offered is the one that failure needs.
void describeSourceFailures(const std::vector<BrowserSourceFailure>& failures, ChromeImportFailurePresentation& result) {
  const BrowserSourceFailure& first = failures.front();
  const std::string& name = first.sourceAppName.empty() ? first.sourceBundleId : first.sourceAppName;
  // The code is taken from an error built with the same name, so the comparison holds even if the
  // name is part of the code.
  if (first.diagnosticCode == ChromeCaptureError::browserNotRunning(name).diagnosticCode()) {
    result.message = notRunningMessage(name);
    result.expandDiagnostics = false;
    // Stays empty for a browser that recoveryActionForBrowser does not know; the message then
    // stands without an action.
    result.recoveryAction = ChromeImportFailurePresentation::recoveryActionForBrowser(name);
  } else if (first.diagnosticCode == ChromeExtensionCapture::unavailableDiagnosticCode) {
    result.message = name + " 中的栖铃扩展未连接。请到设置的「导入来源」中检查连接后重新导入。";
    result.recoveryAction = ChromeImportRecoveryAction::openImportSourceSettings();
  } else if (first.diagnosticCode == ChromeExtensionCapture::diagnosticCode) {
    result.message = name + " 中的栖铃扩展响应异常。请到设置的「导入来源」中重新检查连接后再试。";
    result.recoveryAction = ChromeImportRecoveryAction::openImportSourceSettings();
  } else {
    result.message = name + " 没有响应，本次没有导入文章。请确认它能正常使用后重新导入。";
  }
}

}  // namespace

ChromeImportFailurePresentation ChromeImportFailurePresentation::make(const ChromeCaptureError& error) {
  ChromeImportFailurePresentation result;
  result.diagnostic = error.acceptanceFailureDescription();
  result.expandDiagnostics = true;
  // This test comes before the switch because such an error also has a kind, whose text would not
  // name the browser that failed. The empty check protects the front() call in
  // describeSourceFailures.
  if (const auto* sources = dynamic_cast<const BrowserSourcesFailedError*>(&error); sources && !sources->failures().empty()) {
    describeSourceFailures(sources->failures(), result);
    return result;
  }
  switch (error.kind()) {
    case ChromeCaptureError::Kind::automationFailed: {
      const std::string& message = error.message();
      const std::string_view failed = ChromeExtensionCapture::diagnosticCode;
      // An automation failure is told apart by its message text. The unavailable code must match
      // whole; the other code may stand alone or be followed by ": " and details, so a longer word
      // that merely begins with it falls to the last branch.
      if (message == ChromeExtensionCapture::unavailableDiagnosticCode) {
        result.message = "栖铃浏览器扩展未连接。请到设置的「导入来源」中检查连接后重新导入。";
        result.recoveryAction = ChromeImportRecoveryAction::openImportSourceSettings();
      } else if (message == failed || text::startsWith(message, std::string(failed) + ": ")) {
        result.message = "栖铃浏览器扩展响应异常。请到设置的「导入来源」中重新检查连接后再试。";
        result.recoveryAction = ChromeImportRecoveryAction::openImportSourceSettings();
      } else {
        result.message = "浏览器自动化被系统拦截。请确认栖铃的浏览器扩展可以访问当前浏览器，然后重新导入。";
      }
      break;
    }
    case ChromeCaptureError::Kind::browserAutomationUnavailable:
      result.message = error.name() + " 当前不能被栖铃访问。请从文件管理器或应用菜单打开浏览器并确认扩展已连接后，再重新导入。";
      break;
    case ChromeCaptureError::Kind::browserNotRunning:
      result.message = notRunningMessage(error.name());
      // The message already says what is wrong and what to do, so the diagnostics start folded, as
      // they do for a browser source that is not running.
      result.expandDiagnostics = false;
      result.recoveryAction = recoveryActionForBrowser(error.name());
      break;
    case ChromeCaptureError::Kind::noMatchingTab:
      result.message = "没有找到匹配的浏览器标签页。请确认目标文章仍在当前浏览器中打开，然后重新导入。";
      break;
    case ChromeCaptureError::Kind::appleScriptWatchdogTimeout:
      result.message = "浏览器长时间没有响应，已跳过以免卡住导入。请确认浏览器能正常操作后，再重新导入。";
      break;
  }
  return result;
}

std::optional<ChromeImportRecoveryAction> ChromeImportFailurePresentation::recoveryActionForBrowser(const std::string& browserName) {
  // Only the comparison uses this cleaned copy: " CHROMIUM " matches chromium, but the action
  // receives the name as it was given.
  const std::string known = text::toLower(text::trimWhitespace(browserName));
  if (known == "google chrome") return ChromeImportRecoveryAction::openBrowser(browserName, "com.google.Chrome");
  if (known == "chromium") return ChromeImportRecoveryAction::openBrowser(browserName, "org.chromium.Chromium");
  return std::nullopt;
}

}  // namespace ls
