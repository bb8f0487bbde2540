/*
 * Builds the browser automation error, with its message composed once at construction. One text
 * field holds the message, browser name or URL depending on the case, so the kind decides how
 * describe reads it. The factories fill just the fields their case uses and leave the others empty
 * or 0, so equality can compare every payload field whatever the kind.
 */
#include "import/capture/chrome_capture_error.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace ls {

namespace {

// Truncated toward zero; clamped where no whole number exists.
std::string wholeSeconds(double seconds) {
  if (std::isnan(seconds)) return "0";
  // Stays below the int64 maximum of about 9.22e18, since converting a double outside the range is
  // undefined. Infinity is caught here too and is shown as 9000000000000000000.
  constexpr double limit = 9.0e18;
  if (seconds >= limit) return std::to_string(static_cast<std::int64_t>(limit));
  if (seconds <= -limit) return std::to_string(static_cast<std::int64_t>(-limit));
  // 12.9 gives "12" and -0.5 gives "0".
  return std::to_string(static_cast<std::int64_t>(std::trunc(seconds)));
}

std::string describe(ChromeCaptureError::Kind kind, const std::string& text, const std::string& reason,
                     double seconds) {
  using Kind = ChromeCaptureError::Kind;
  switch (kind) {
    case Kind::automationFailed:
      return text;
    case Kind::browserAutomationUnavailable:
      return text + " 当前不能被系统自动化访问。" + reason + "。请从 Finder 打开一次 " + text +
             "，确认浏览器正在运行，并在系统设置允许自动化后重试。";
    case Kind::browserNotRunning:
      return text + " 没有运行。请先打开 " + text + " 中的文章窗口，再重试导入。";
    case Kind::noMatchingTab:
      return "未找到匹配的标签页：" + text;
    case Kind::appleScriptWatchdogTimeout:
      return "浏览器自动化超过 " + wholeSeconds(seconds) +
             " 秒未响应，已跳过该来源以免卡住导入。请确认浏览器可正常操作后重试。";
  }
  // Reached only by a kind outside the enumerators; without it such a value would run off the end
  // of the function.
  return text;
}

}  // namespace

// description_ is declared last, so it is initialised after the fields it is built from. It reads
// those fields, because the parameters have already been moved from.
ChromeCaptureError::ChromeCaptureError(Kind kind, std::string text, std::string reason, double seconds)
    : kind_(kind),
      text_(std::move(text)),
      reason_(std::move(reason)),
      seconds_(seconds),
      description_(describe(kind_, text_, reason_, seconds_)) {}

ChromeCaptureError ChromeCaptureError::automationFailed(std::string message) {
  return ChromeCaptureError(Kind::automationFailed, std::move(message), {}, 0);
}

ChromeCaptureError ChromeCaptureError::browserAutomationUnavailable(std::string name, std::string reason) {
  return ChromeCaptureError(Kind::browserAutomationUnavailable, std::move(name), std::move(reason), 0);
}

ChromeCaptureError ChromeCaptureError::browserNotRunning(std::string name) {
  return ChromeCaptureError(Kind::browserNotRunning, std::move(name), {}, 0);
}

ChromeCaptureError ChromeCaptureError::noMatchingTab(std::string url) {
  return ChromeCaptureError(Kind::noMatchingTab, std::move(url), {}, 0);
}

ChromeCaptureError ChromeCaptureError::appleScriptWatchdogTimeout(double seconds) {
  return ChromeCaptureError(Kind::appleScriptWatchdogTimeout, {}, {}, seconds);
}

std::string_view ChromeCaptureError::diagnosticCode() const noexcept {
  switch (kind_) {
    case Kind::automationFailed:
      return "chrome_automation_failed";
    case Kind::browserAutomationUnavailable:
      return "browser_not_automatable";
    case Kind::browserNotRunning:
      return "chrome_not_running";
    case Kind::noMatchingTab:
      return "chrome_no_matching_tab";
    case Kind::appleScriptWatchdogTimeout:
      return watchdogTimeoutDiagnosticCode;
  }
  return "chrome_automation_failed";
}

std::string ChromeCaptureError::acceptanceFailureDescription() const {
  return std::string(diagnosticCode()) + ": " + description_;
}

bool operator==(const ChromeCaptureError& a, const ChromeCaptureError& b) {
  // description_ is left out of the comparison, as it follows entirely from the fields compared
  // here.
  if (a.kind_ != b.kind_ || a.text_ != b.text_ || a.reason_ != b.reason_) return false;
  // Two NaN time-outs are the same error.
  return a.seconds_ == b.seconds_ || (std::isnan(a.seconds_) && std::isnan(b.seconds_));
}

}  // namespace ls
