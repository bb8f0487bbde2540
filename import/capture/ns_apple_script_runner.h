#pragma once

// The runner every capture uses: each script raced against a hard watchdog, so that a browser or
// a consent prompt that never answers cannot hold an import. When the watchdog wins, the caller
// gets appleScriptWatchdogTimeout at once and the executor is told to recover (the shared executor
// replaces its queue); the script itself keeps running and its late result is dropped. The
// watchdogs' threads are the runner's: it stops and joins them when it goes.

#include <memory>
#include <stop_token>
#include <string>

#include "import/capture/apple_script_runner.h"
#include "import/watchdog/import_item_watchdog.h"

namespace ls {

class NSAppleScriptRunner final : public AppleScriptRunner {
 public:
  using Sleep = ImportItemWatchdog::Sleep;

  static constexpr double defaultHardTimeout = 20;

  // The shared executor, the default hard time-out and the default sleeper.
  NSAppleScriptRunner();
  // A hard time-out not greater than 0 (or NaN) runs scripts without a watchdog.
  NSAppleScriptRunner(std::shared_ptr<AppleScriptExecuting> executor, double hardTimeout,
                      Sleep sleep = ImportItemWatchdog::defaultSleep);

  // A stop request is passed on to the script's side (a script not started yet is then skipped);
  // the watchdog keeps its limit, so the call still returns within the hard time-out even when a
  // running script cannot be interrupted. After a time-out the script is skipped too if it is
  // still waiting for its turn.
  std::string run(const std::string& script, std::stop_token stop = {}) override;

  const std::shared_ptr<AppleScriptExecuting>& executor() const { return executor_; }
  double hardTimeout() const { return hardTimeout_; }

 private:
  std::shared_ptr<AppleScriptExecuting> executor_;
  double hardTimeout_;
  Sleep sleep_;
  WorkerThreads threads_;
};

}  // namespace ls
