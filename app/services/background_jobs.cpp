#include "app/services/background_jobs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>

namespace ls {

namespace {

// Linux keeps a niceness per thread; the threads a job starts inherit it. Lowered from the
// caller's, so that an app started with a lowered priority still keeps its jobs behind it.
constexpr int kJobNicenessStep = 10;
constexpr int kLowestPriority = 19;

void lowerThisThreadsPriority() {
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, thread, std::min(current + kJobNicenessStep, kLowestPriority));
}

}  // namespace

// Shared with every job's thread, which may still be returning when stop() has seen it end.
struct BackgroundJobs::State {
  std::mutex mutex;
  std::condition_variable ended;
  std::stop_source stop;
  std::size_t running = 0;
};

BackgroundJobs::BackgroundJobs() : state_(std::make_shared<State>()) {}

BackgroundJobs::~BackgroundJobs() { stop(); }

void BackgroundJobs::start(Job job) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop.stop_requested()) return;
    ++state_->running;
  }
  const auto ended = [](State& state) {
    std::lock_guard lock(state.mutex);
    --state.running;
    state.ended.notify_all();
  };
  try {
    std::thread([state = state_, job = std::move(job), ended]() mutable {
      lowerThisThreadsPriority();
      try {
        job(state->stop.get_token());
      } catch (...) {
        // A job's failure is its own; the others go on.
      }
      // What the job holds goes before its end is reported.
      job = nullptr;
      ended(*state);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the job is dropped, as after a stop.
    ended(*state_);
  }
}

void BackgroundJobs::requestStop() {
  std::lock_guard lock(state_->mutex);
  state_->stop.request_stop();
}

void BackgroundJobs::stop() {
  requestStop();
  std::unique_lock lock(state_->mutex);
  state_->ended.wait(lock, [this] { return state_->running == 0; });
}

}  // namespace ls
