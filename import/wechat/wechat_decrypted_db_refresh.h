#pragma once

// One background run of Nessamo's refresh script at start-up, and the bounded wait for it before
// an import reads the decrypted copy. A run that outlives a waiter's time-out is stopped: the
// script's process group is terminated (killed after a grace period) and reaped, so no refresh
// keeps running unseen and two never run at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "import/watchdog/import_item_watchdog.h"

namespace ls {

struct WeChatDecryptedDbRefreshResult {
  enum class Kind { failed, succeeded, launchFailed, timedOut };

  Kind kind = Kind::succeeded;
  std::int32_t exitCode = 0;  // of failed

  static WeChatDecryptedDbRefreshResult failed(std::int32_t exitCode) { return {Kind::failed, exitCode}; }
  static WeChatDecryptedDbRefreshResult succeeded() { return {Kind::succeeded, 0}; }
  static WeChatDecryptedDbRefreshResult launchFailed() { return {Kind::launchFailed, 0}; }
  static WeChatDecryptedDbRefreshResult timedOut() { return {Kind::timedOut, 0}; }

  friend bool operator==(const WeChatDecryptedDbRefreshResult& a, const WeChatDecryptedDbRefreshResult& b) {
    return a.kind == b.kind && (a.kind != Kind::failed || a.exitCode == b.exitCode);
  }
};

struct WeChatDecryptedDbRefreshProcess {
  // How long a stopped script may take to end after SIGTERM before it is killed.
  static constexpr std::chrono::seconds terminationGrace{5};

  // Runs "/usr/bin/env" "python3" <script> "--quick" "--changed" (arguments passed as a list, no
  // shell), output to the null device, in a process group of its own, and waits for it: status
  // 0 succeeded, another status (or the signal that ended it) failed, a process that cannot be
  // started launchFailed. A stop request terminates the group and still waits for the end. One
  // run at a time in this process: a second call waits for the first to end. Never throws.
  static WeChatDecryptedDbRefreshResult run(const std::filesystem::path& scriptPath, std::stop_token stop = {});
  // The same with any program and arguments, for tests of the process handling.
  static WeChatDecryptedDbRefreshResult runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                                                   std::stop_token stop = {});
};

class WeChatDecryptedDbRefreshCoordinator {
 public:
  // Performs one run; a stop request asks it to end early.
  using Runner = std::function<WeChatDecryptedDbRefreshResult(const std::filesystem::path&, std::stop_token)>;

  static constexpr double defaultTimeout = 120;

  // A negative time-out is stored as 0, which waits without limit.
  WeChatDecryptedDbRefreshCoordinator(Runner runner, double timeout, ImportItemWatchdog::Sleep sleep);
  // stop()
  ~WeChatDecryptedDbRefreshCoordinator();
  WeChatDecryptedDbRefreshCoordinator(const WeChatDecryptedDbRefreshCoordinator&) = delete;
  WeChatDecryptedDbRefreshCoordinator& operator=(const WeChatDecryptedDbRefreshCoordinator&) = delete;

  // Starts one run on a thread of its own unless a run is held (running, or ended and not yet
  // collected); returns at once.
  void start(const std::filesystem::path& scriptPath);
  // The held run's end, waiting at most the time-out; without a held run, the last result
  // (nothing before any run). After a time-out the run is stopped and timedOut is the result.
  std::optional<WeChatDecryptedDbRefreshResult> waitForCurrentRefresh();

  bool hasActiveTask() const;
  std::optional<WeChatDecryptedDbRefreshResult> lastResult() const;
  // The owner records launchFailed when no script was found.
  void setLastResult(std::optional<WeChatDecryptedDbRefreshResult> result);
  // Stops the run under way (its script's process group is terminated) and any wait for it,
  // joins their threads and starts no more runs.
  void stop();

 private:
  struct Run;

  Runner runner_;
  double timeout_;
  ImportItemWatchdog::Sleep sleep_;
  mutable std::mutex mutex_;
  std::shared_ptr<Run> activeTask_;
  std::optional<WeChatDecryptedDbRefreshResult> lastResult_;
  // The runs and the waits' watchdogs.
  WorkerThreads threads_;
};

}  // namespace ls
