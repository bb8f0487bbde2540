#pragma once

// How the captures run AppleScript: through a runner that bounds each script in time, over an
// executor that compiles and runs one script at a time.

#include <stop_token>
#include <string>

namespace ls {

// The one way the app runs AppleScript; captures hold it through this interface so that a fake
// can stand in.
class AppleScriptRunner {
 public:
  virtual ~AppleScriptRunner() = default;
  // Runs the script and returns its result as text. Blocking; throws ChromeCaptureError
  // (automationFailed for a script that fails, appleScriptWatchdogTimeout when it hangs).
  virtual std::string run(const std::string& script, std::stop_token stop = {}) = 0;
};

// The step below the watchdog: compile and run one script, report its text. Blocking; throws.
// A script whose stop was requested before it started is not run (CancellationError): nobody
// waits for its answer any more, and its effects in the browser would go unhandled.
class AppleScriptExecuting {
 public:
  virtual ~AppleScriptExecuting() = default;
  virtual std::string execute(const std::string& script, std::stop_token stop = {}) = 0;
};

// An executor that wants to know when the watchdog gave up on one of its scripts.
class WatchdogTimeoutRecovering {
 public:
  virtual ~WatchdogTimeoutRecovering() = default;
  virtual void recoverFromWatchdogTimeout() = 0;
};

}  // namespace ls
