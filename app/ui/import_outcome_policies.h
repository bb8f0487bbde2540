#pragma once

// What the library shows of an import's outcome: the tab to show after a browser import run, the
// one reason on an incomplete import's badge, and the user-facing form of a failed browser import
// with the action that may fix it. Pure.

#include <exception>
#include <optional>
#include <span>
#include <string>

#include "app/ui/library_sidebar_tab.h"
#include "core/records/article.h"
#include "import/runs/chrome_import_vocabulary.h"

namespace ls {

class ChromeCaptureError;

namespace ImportCompletionPolicy {
// The first imported article's tab; with nothing imported, the inbox when some articles need
// review; otherwise none (the current tab stays).
std::optional<LibrarySidebarTab> tabAfterImportResult(std::span<const Article> imported,
                                                      std::span<const Article> needsReview);
}  // namespace ImportCompletionPolicy

namespace ImportWarningPresentation {
// The short Chinese label of one warning ("正文少于 200 字", "图片缺失" ...).
std::string label(ImportWarning warning);
// The first warning that keeps an article from the ok status, else the first one, as its label;
// "内容质量有导入问题" when there is none.
std::string primaryReviewReason(std::span<const ImportWarning> warnings);
}  // namespace ImportWarningPresentation

struct ChromeImportFailurePresentation {
  std::string message;
  std::string diagnostic;
  bool expandDiagnostics = true;
  std::optional<ChromeImportRecoveryAction> recoveryAction;

  static constexpr const char* genericMessage =
      "浏览器导入失败。请确认当前浏览器中打开的是正文页面，并重新导入。";

  static ChromeImportFailurePresentation make(const std::exception_ptr& error);
  static ChromeImportFailurePresentation make(const std::exception& error);
  static ChromeImportFailurePresentation make(const ChromeCaptureError& error);
  // Google Chrome and Chromium (any case, blanks around) get the button that opens them; no other
  // browser.
  static std::optional<ChromeImportRecoveryAction> recoveryActionForBrowser(const std::string& browserName);

  bool operator==(const ChromeImportFailurePresentation&) const = default;
};

}  // namespace ls
