#pragma once

// The process-wide AppleScript executor: scripts run one at a time, in submission order, on one
// serial queue (a worker thread). After a watchdog gave up on a script, recoverFromWatchdogTimeout()
// puts a fresh queue in place: the hung script, and whatever was already queued behind it, stay on
// the old queue and run when it frees up, while every later script goes to the new one.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "import/capture/apple_script_runner.h"
#include "import/watchdog/worker_threads.h"

namespace ls {

class SharedNSAppleScriptExecutor final : public AppleScriptExecuting, public WatchdogTimeoutRecovering {
 public:
  // Compiles and runs one script: returns its text or throws ChromeCaptureError. Called on the
  // queue's thread; it must not depend on the caller's stack.
  using Work = std::function<std::string(const std::string& script)>;

  explicit SharedNSAppleScriptExecutor(Work work);
  ~SharedNSAppleScriptExecutor() override;
  SharedNSAppleScriptExecutor(const SharedNSAppleScriptExecutor&) = delete;
  SharedNSAppleScriptExecutor& operator=(const SharedNSAppleScriptExecutor&) = delete;

  // The one instance, running executeNSAppleScript; created on first use, its queues stopped at exit.
  static const std::shared_ptr<SharedNSAppleScriptExecutor>& shared();
  // The default work: the script run by osascript where it exists (see osascript.h); elsewhere
  // automationFailed saying that AppleScript is unavailable on this system.
  static std::string executeNSAppleScript(const std::string& script);
  // "Larkspan.Import.NSAppleScriptRunner" for generation 0, "...NSAppleScriptRunner.g<n>" after.
  static std::string makeQueueLabel(std::uint64_t generation);

  // Blocks until the script has run on the queue that is current at the call (a script keeps the
  // queue it was submitted to, even if the queue is replaced while it waits). When the stop has
  // been requested by the time its turn comes, the script is skipped (CancellationError); a stop
  // while it runs ends the wait (CancellationError) and leaves the script to finish on its queue.
  std::string execute(const std::string& script, std::stop_token stop = {}) override;
  void recoverFromWatchdogTimeout() override;

  std::uint64_t queueGeneration() const;
  std::string queueLabel() const;

 private:
  class SerialQueue;

  // The queues' threads; declared first, so that they are joined after the queues are released.
  WorkerThreads threads_;
  mutable std::mutex lock_;  // guards queue_ and queueGeneration_, never held while a script runs
  std::shared_ptr<SerialQueue> queue_;
  std::uint64_t queueGeneration_ = 0;
  const Work work_;
};

}  // namespace ls
