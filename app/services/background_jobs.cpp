#include "app/services/background_jobs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

struct BackgroundJobs::State {
  struct Running {
    std::thread thread;
    bool ended = false;
  };

  std::mutex mutex;
  std::condition_variable ended;
  std::stop_source stop;
  std::list<Running> jobs;

  // Threads whose job has ended, taken out of the list to be joined outside the lock.
  std::vector<std::thread> takeEnded() {
    std::vector<std::thread> threads;
    for (auto it = jobs.begin(); it != jobs.end();) {
      if (it->ended && it->thread.joinable()) {
        threads.push_back(std::move(it->thread));
        it = jobs.erase(it);
      } else {
        ++it;
      }
    }
    return threads;
  }
};

BackgroundJobs::BackgroundJobs() : state_(std::make_shared<State>()) {}

BackgroundJobs::~BackgroundJobs() { stop(); }

void BackgroundJobs::start(Job job) {
  std::vector<std::thread> finished;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop.stop_requested()) return;
    finished = state_->takeEnded();
    auto& running = state_->jobs.emplace_back();
    const auto slot = std::prev(state_->jobs.end());
    try {
      running.thread = std::thread([state = state_.get(), slot, job = std::move(job)]() mutable {
        lowerThisThreadsPriority();
        try {
          job(state->stop.get_token());
        } catch (...) {
          // A job's failure is its own; the others go on.
        }
        // What the job holds goes before its end is reported.
        job = nullptr;
        std::lock_guard lock(state->mutex);
        slot->ended = true;
        state->ended.notify_all();
      });
    } catch (const std::system_error&) {
      // No thread to be had: the job is dropped, as after a stop.
      state_->jobs.erase(slot);
    }
  }
  for (auto& thread : finished) thread.join();
}

void BackgroundJobs::requestStop() {
  std::lock_guard lock(state_->mutex);
  state_->stop.request_stop();
}

void BackgroundJobs::stop() {
  requestStop();
  waitUntilIdle();
}

void BackgroundJobs::waitUntilIdle() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] {
      return std::all_of(state_->jobs.begin(), state_->jobs.end(), [](const State::Running& job) { return job.ended; });
    });
    threads = state_->takeEnded();
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace ls
