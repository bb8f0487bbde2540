#pragma once

// The threads of one owner. Each runs its work with a stop token that stop() requests; stop()
// then refuses new work and joins every thread, so nothing started here runs on once the owner
// goes: a worker given up on by a watchdog, a browser batch's tab, a loop between its passes.
// The work must end soon after its token is requested, and hand the token to every wait.

#include <functional>
#include <memory>
#include <stop_token>

namespace ls {

class WorkerThreads {
 public:
  using Work = std::function<void(std::stop_token stop)>;

  WorkerThreads();
  // stop()
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs the work on a thread of its own. False, and the work dropped unrun, once stopped or
  // when the system has no thread to give. Any thread may call it, a worker too.
  bool start(Work work);
  // Asks every worker to stop and refuses new work; returns at once.
  void requestStop();
  // requestStop, then joins every worker: as long as the slowest takes to notice its token.
  void stop();
  // Waits until no worker runs, without asking any to stop.
  void waitUntilIdle();
  bool stopRequested() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ls
