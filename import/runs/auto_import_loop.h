#pragma once

// The background loops that import WeChat articles and feed entries by themselves: sleep the
// configured interval, run one pass, read the settings again, repeat. A loop runs on a thread
// of this object's and ends when stopped, or when its source or its automatic import is switched
// off, so that turning the switch off in the settings really stops it.
//
// Stopping a loop (stop(), a new schedule()) never waits: a pass may itself be waiting for the
// thread that stops it (the extractor serves its pages on the interface thread). The loop's
// thread notices the stop at its next check and ends by itself; whoever must know that it has
// ended waits for the future stop() returns, on another thread. The threads are joined by
// stopAndJoin() and by the destructor, once whatever a pass waits for gives up on a stop.

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "import/watchdog/worker_threads.h"

namespace ls {

struct AutoImportSettings {
  bool enabled = false;
  bool autoImportEnabled = false;
  std::int64_t intervalMinutes = 0;

  bool runsAutomatically() const { return enabled && autoImportEnabled; }
};

struct AutoImportLoopRules {
  // The shortest interval a loop waits between passes.
  std::int64_t minimumMinutes = 0;
  // The interval when the settings cannot be read.
  std::int64_t fallbackMinutes = 0;

  // WeChat: at least 5 minutes, 30 without settings. Feeds: at least 15, 60 without settings.
  static AutoImportLoopRules weChat() { return {5, 30}; }
  static AutoImportLoopRules feeds() { return {15, 60}; }

  std::int64_t intervalMinutes(const std::optional<AutoImportSettings>& settings) const;
};

class AutoImportLoop {
 public:
  // The current settings; nothing when they cannot be read (or their owner is gone).
  using ReadSettings = std::function<std::optional<AutoImportSettings>()>;
  // One pass; its errors are the pass's own business and are dropped. It checks `stop` between
  // items and hands it to whatever it waits on.
  using Pass = std::function<void(std::stop_token stop)>;
  // Blocks for the seconds; may return or throw early when a stop is requested.
  using Sleep = std::function<void(double seconds, std::stop_token stop)>;

  AutoImportLoop(AutoImportLoopRules rules, ReadSettings readSettings, Pass pass, Sleep sleep);
  // stopAndJoin()
  ~AutoImportLoop();

  AutoImportLoop(const AutoImportLoop&) = delete;
  AutoImportLoop& operator=(const AutoImportLoop&) = delete;

  // Starts the loop when the settings call for one, replacing (and stopping) a running one; stops
  // a running loop when they do not. Returns whether a loop runs afterwards. Does nothing while
  // `suspended` (data removal is being prepared). Never waits for a loop to end.
  bool schedule(bool suspended = false);
  // Asks the running loop, if any, to stop, and returns at once. The future is ready once every
  // loop thread this object started has ended.
  std::shared_future<void> stop();
  // Stops the running loop, refuses new ones and joins every loop thread: as long as the pass
  // under way takes to notice its stop.
  void stopAndJoin();
  bool isRunning() const;

  // The loop's body, from the first sleep: runs until `stop` is requested or the settings no
  // longer call for automatic import. Exposed for callers that bring their own thread.
  void run(std::int64_t firstIntervalMinutes, std::stop_token stop) const;

 private:
  struct Shared;
  struct Run {
    std::stop_source stop;
    std::atomic<bool> finished{false};
  };

  std::shared_ptr<Shared> shared_;
  mutable std::mutex mutex_;
  std::shared_ptr<Run> current_;
  WorkerThreads threads_;
};

}  // namespace ls
