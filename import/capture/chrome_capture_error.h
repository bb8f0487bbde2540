#pragma once

// The one error of browser automation: a stable diagnostic code and a Chinese message per case.

#include <exception>
#include <string>
#include <string_view>

namespace ls {

class ChromeCaptureError : public std::exception {
 public:
  enum class Kind {
    automationFailed,
    browserAutomationUnavailable,
    browserNotRunning,
    noMatchingTab,
    appleScriptWatchdogTimeout,
  };

  // The batch import compares these codes to tell an unresponsive source.
  static constexpr std::string_view watchdogTimeoutDiagnosticCode = "chrome_automation_watchdog_timeout";
  // No case carries it: the code of the record the multi-source capture writes when a source runs
  // past its wall-clock budget.
  static constexpr std::string_view sourceWallClockExceededDiagnosticCode = "browser_source_wall_clock_exceeded";

  // Compile or execution failures, and failures without a case of their own, which carry a
  // snake_case diagnostic text.
  static ChromeCaptureError automationFailed(std::string message);
  static ChromeCaptureError browserAutomationUnavailable(std::string name, std::string reason);
  static ChromeCaptureError browserNotRunning(std::string name);
  static ChromeCaptureError noMatchingTab(std::string url);
  // Built from the runner's finite hard time-out; a non-finite value is shown clamped (NaN as 0)
  // rather than failing.
  static ChromeCaptureError appleScriptWatchdogTimeout(double seconds);

  Kind kind() const noexcept { return kind_; }
  // The message of automationFailed.
  const std::string& message() const noexcept { return text_; }
  // The browser name of browserAutomationUnavailable and browserNotRunning.
  const std::string& name() const noexcept { return text_; }
  // The reason of browserAutomationUnavailable.
  const std::string& reason() const noexcept { return reason_; }
  // The URL of noMatchingTab.
  const std::string& url() const noexcept { return text_; }
  // The seconds of appleScriptWatchdogTimeout; 0 for the other cases.
  double seconds() const noexcept { return seconds_; }

  std::string_view diagnosticCode() const noexcept;
  // The Chinese message shown to the user.
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }
  // "<code>: <description>", the one-line diagnostic of a failed capture.
  std::string acceptanceFailureDescription() const;

  // Same case and payload.
  friend bool operator==(const ChromeCaptureError& a, const ChromeCaptureError& b);

 private:
  ChromeCaptureError(Kind kind, std::string text, std::string reason, double seconds);

  Kind kind_;
  std::string text_;
  std::string reason_;
  double seconds_ = 0;
  std::string description_;
};

}  // namespace ls
