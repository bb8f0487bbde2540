#include "import/runs/auto_import_loop.h"

#include <algorithm>

namespace ls {

std::int64_t AutoImportLoopRules::intervalMinutes(const std::optional<AutoImportSettings>& settings) const {
  if (!settings) return fallbackMinutes;
  return std::max(settings->intervalMinutes, minimumMinutes);
}

AutoImportLoop::AutoImportLoop(AutoImportLoopRules rules, ReadSettings readSettings, Pass pass, Sleep sleep)
    : rules_(rules), readSettings_(std::move(readSettings)), pass_(std::move(pass)), sleep_(std::move(sleep)) {}

AutoImportLoop::~AutoImportLoop() { stop(); }

bool AutoImportLoop::schedule(bool suspended) {
  if (suspended) return isRunning();
  const auto settings = readSettings_();
  if (!settings || !settings->runsAutomatically()) {
    stop();
    return false;
  }
  stop();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  const std::int64_t minutes = rules_.intervalMinutes(settings);
  auto thread = std::make_shared<std::jthread>([this, minutes, finished](std::stop_token token) {
    run(minutes, token);
    finished->store(true);
  });
  std::lock_guard lock(mutex_);
  thread_ = std::move(thread);
  finished_ = std::move(finished);
  return true;
}

void AutoImportLoop::stop() {
  std::shared_ptr<std::jthread> thread;
  {
    std::lock_guard lock(mutex_);
    thread = std::move(thread_);
    finished_.reset();
  }
  if (!thread) return;
  thread->request_stop();
  if (thread->joinable() && thread->get_id() != std::this_thread::get_id()) thread->join();
}

bool AutoImportLoop::isRunning() const {
  std::lock_guard lock(mutex_);
  return thread_ && finished_ && !finished_->load();
}

void AutoImportLoop::run(std::int64_t firstIntervalMinutes, std::stop_token stop) const {
  std::int64_t minutes = firstIntervalMinutes;
  while (!stop.stop_requested()) {
    try {
      sleep_(static_cast<double>(minutes) * 60.0, stop);
    } catch (...) {
      // An interrupted sleep leads straight to the stop check.
    }
    if (stop.stop_requested()) return;
    const auto settings = readSettings_();
    if (!settings || !settings->runsAutomatically()) return;
    try {
      pass_(stop);
    } catch (...) {
      // A failed pass is tried again after the next interval.
    }
    if (stop.stop_requested()) return;
    minutes = rules_.intervalMinutes(readSettings_());
  }
}

}  // namespace ls
