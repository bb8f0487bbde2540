#include "import/watchdog/worker_threads.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ls {

struct WorkerThreads::State {
  struct Running {
    std::thread thread;
    bool ended = false;
  };

  std::mutex mutex;
  std::condition_variable ended;
  std::stop_source stop;
  std::list<Running> workers;

  // Threads whose work has ended, taken out of the list to be joined outside the lock.
  std::vector<std::thread> takeEnded() {
    std::vector<std::thread> threads;
    for (auto it = workers.begin(); it != workers.end();) {
      if (!it->ended) {
        ++it;
        continue;
      }
      if (it->thread.joinable()) threads.push_back(std::move(it->thread));
      it = workers.erase(it);
    }
    return threads;
  }

  // The last owner may let go from one of its own workers: that worker is not waited for (it
  // cannot join itself) and is let go, since all that is left of it is its return.
  void releaseCallingWorker() {
    const auto self = std::this_thread::get_id();
    for (auto& worker : workers)
      if (worker.thread.joinable() && worker.thread.get_id() == self) worker.thread.detach();
  }

  bool idle() const {
    return std::all_of(workers.begin(), workers.end(),
                       [](const Running& worker) { return worker.ended || !worker.thread.joinable(); });
  }
};

WorkerThreads::WorkerThreads() : state_(std::make_shared<State>()) {}

WorkerThreads::~WorkerThreads() { stop(); }

bool WorkerThreads::start(Work work) {
  std::vector<std::thread> finished;
  bool started = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stop.stop_requested()) return false;
    finished = state_->takeEnded();
    auto& running = state_->workers.emplace_back();
    const auto slot = std::prev(state_->workers.end());
    try {
      running.thread = std::thread([state = state_, slot, work = std::move(work)]() mutable {
        try {
          work(state->stop.get_token());
        } catch (...) {
          // A worker's failure is its own; its owner goes on.
        }
        // What the work holds goes before its end is reported.
        work = nullptr;
        std::lock_guard lock(state->mutex);
        slot->ended = true;
        state->ended.notify_all();
      });
      started = true;
    } catch (const std::system_error&) {
      state_->workers.erase(slot);
    }
  }
  for (auto& thread : finished) thread.join();
  return started;
}

void WorkerThreads::requestStop() {
  std::lock_guard lock(state_->mutex);
  state_->stop.request_stop();
}

bool WorkerThreads::stopRequested() const { return state_->stop.stop_requested(); }

void WorkerThreads::stop() {
  requestStop();
  waitUntilIdle();
}

void WorkerThreads::waitUntilIdle() {
  std::vector<std::thread> threads;
  {
    std::unique_lock lock(state_->mutex);
    state_->releaseCallingWorker();
    state_->ended.wait(lock, [this] { return state_->idle(); });
    threads = state_->takeEnded();
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace ls
