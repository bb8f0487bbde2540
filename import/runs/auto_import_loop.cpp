/*
 * Runs a timed import loop on a worker thread: schedule() reads the settings, stops the earlier
 * loop and starts a thread that alternates sleep and pass in runLoop(). That thread holds the
 * shared state and its own Run, so a replaced loop can wind down beside its successor. mutex_
 * guards which Run is current, while the shared mutex guards the thread count and the waiting
 * promises; stop() takes them one after the other, not nested.
 */
#include "import/runs/auto_import_loop.h"

#include <algorithm>
#include <vector>

namespace ls {

// What a loop's thread uses, shared with it and the futures of stop().
struct AutoImportLoop::Shared {
  AutoImportLoopRules rules;
  ReadSettings readSettings;
  Pass pass;
  Sleep sleep;

  std::mutex mutex;
  int liveThreads = 0;
  // Fulfilled when the last live thread ends.
  std::vector<std::promise<void>> endWaiters;

  void runLoop(std::int64_t firstIntervalMinutes, std::stop_token stop) const;
  void threadEnded() {
    std::lock_guard lock(mutex);
    if (--liveThreads > 0) return;
    for (auto& waiter : endWaiters) waiter.set_value();
    endWaiters.clear();
  }
};

// With the WeChat rules, a configured 2 becomes 5, 45 stays 45, and missing settings give 30.
std::int64_t AutoImportLoopRules::intervalMinutes(const std::optional<AutoImportSettings>& settings) const {
  if (!settings) return fallbackMinutes;
  return std::max(settings->intervalMinutes, minimumMinutes);
}

AutoImportLoop::AutoImportLoop(AutoImportLoopRules rules, ReadSettings readSettings, Pass pass, Sleep sleep)
    : shared_(std::make_shared<Shared>()) {
  shared_->rules = rules;
  shared_->readSettings = std::move(readSettings);
  shared_->pass = std::move(pass);
  shared_->sleep = std::move(sleep);
}

AutoImportLoop::~AutoImportLoop() { stopAndJoin(); }

void AutoImportLoop::stopAndJoin() {
  (void)stop();
  threads_.stop();
}

bool AutoImportLoop::schedule(bool suspended) {
  if (suspended) return isRunning();
  // Read before the running loop is stopped, so a reader that throws leaves that loop as it was.
  const auto settings = shared_->readSettings();
  (void)stop();
  if (!settings || !settings->runsAutomatically()) return false;
  auto run = std::make_shared<Run>();
  const std::int64_t minutes = shared_->rules.intervalMinutes(settings);
  {
    // Counted before the thread starts, so a stop() from now on waits for it too.
    std::lock_guard lock(shared_->mutex);
    ++shared_->liveThreads;
  }
  const bool started = threads_.start([shared = shared_, run, minutes](std::stop_token owner) {
    {
      // Forwards the owner's stop to this run, at once if it was already requested, so the loop
      // has a single token to watch.
      std::stop_callback ownerStops(owner, [run] { run->stop.request_stop(); });
      try {
        shared->runLoop(minutes, run->stop.get_token());
      } catch (...) {
        // Settings that cannot be read end the loop like settings that are off.
      }
    }
    // Set before the waiters wake, so this run no longer counts as running when the future becomes
    // ready.
    run->finished.store(true);
    shared->threadEnded();
  });
  if (!started) {
    // Takes back the count made above, which no thread will do now.
    shared_->threadEnded();
    return false;
  }
  std::lock_guard lock(mutex_);
  current_ = std::move(run);
  return true;
}

std::shared_future<void> AutoImportLoop::stop() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    run = std::move(current_);
  }
  if (run) run->stop.request_stop();
  std::promise<void> ended;
  std::shared_future<void> end = ended.get_future().share();
  std::lock_guard lock(shared_->mutex);
  // The count includes replaced loops that are still winding down, not just the one stopped here.
  if (shared_->liveThreads == 0) {
    ended.set_value();
  } else {
    shared_->endWaiters.push_back(std::move(ended));
  }
  return end;
}

bool AutoImportLoop::isRunning() const {
  std::lock_guard lock(mutex_);
  return current_ && !current_->finished.load();
}

void AutoImportLoop::run(std::int64_t firstIntervalMinutes, std::stop_token stop) const {
  shared_->runLoop(firstIntervalMinutes, std::move(stop));
}

void AutoImportLoop::Shared::runLoop(std::int64_t firstIntervalMinutes, std::stop_token stop) const {
  std::int64_t minutes = firstIntervalMinutes;
  while (!stop.stop_requested()) {
    try {
      sleep(static_cast<double>(minutes) * 60.0, stop);
    } catch (...) {
      // An interrupted sleep leads straight to the stop check.
    }
    if (stop.stop_requested()) return;
    // Read again after the sleep, since automatic import may have been switched off meanwhile.
    const auto settings = readSettings();
    if (!settings || !settings->runsAutomatically()) return;
    try {
      pass(stop);
    } catch (...) {
      // A failed pass is tried again after the next interval.
    }
    if (stop.stop_requested()) return;
    minutes = rules.intervalMinutes(readSettings());
  }
}

}  // namespace ls
