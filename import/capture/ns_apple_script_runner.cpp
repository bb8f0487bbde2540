/*
 * Runs a script through the injected executor, either directly or as one side of a race against a
 * timer. The tasks given to the race hold their own copies of the executor pointer and the script,
 * so a script that outlives the race still has both.
 */
#include "import/capture/ns_apple_script_runner.h"

#include <utility>

#include "import/capture/chrome_capture_error.h"
#include "import/capture/shared_ns_apple_script_executor.h"

namespace ls {

NSAppleScriptRunner::NSAppleScriptRunner()
    : NSAppleScriptRunner(SharedNSAppleScriptExecutor::shared(), defaultHardTimeout) {}

NSAppleScriptRunner::NSAppleScriptRunner(std::shared_ptr<AppleScriptExecuting> executor, double hardTimeout,
                                         Sleep sleep)
    : executor_(std::move(executor)), hardTimeout_(hardTimeout), sleep_(std::move(sleep)) {}

std::string NSAppleScriptRunner::run(const std::string& script, std::stop_token stop) {
  // The negated comparison also catches NaN, for which a plain test for 0 or less would be false.
  if (!(hardTimeout_ > 0)) return executor_->execute(script, std::move(stop));

  const double seconds = hardTimeout_;
  // The recovery runs only when the watchdog is the one that settles the race.
  std::function<void()> recover = [executor = executor_] {
    // An executor without the recovery interface is simply left as it is.
    if (auto* recovering = dynamic_cast<WatchdogTimeoutRecovering*>(executor.get())) {
      recovering->recoverFromWatchdogTimeout();
    }
  };
  return ImportItemWatchdog::raceThrowing(
      threads_, seconds, sleep_, [seconds] { return ChromeCaptureError::appleScriptWatchdogTimeout(seconds); },
      std::move(recover),
      [executor = executor_, script](std::stop_token token) { return executor->execute(script, std::move(token)); },
      std::move(stop));
}

}  // namespace ls
