#pragma once

// The long background work of the service graph: the start-up repairs of the library, the upkeep
// of stored articles, the AI rescoring and the AI work on new articles. Each job runs on a thread
// of its own at a lower scheduling priority than the interface, never on the shared pool, whose
// queue the interface's own work uses. The threads are this object's: stopping asks every job to
// stop (each checks its token between items and hands it to its network calls), refuses new ones
// and joins them, so nothing of a job runs on once the application tears down.

#include <functional>
#include <memory>
#include <stop_token>

#include "import/watchdog/worker_threads.h"

namespace ls {

class BackgroundJobs {
 public:
  using Job = std::function<void(std::stop_token stop)>;

  BackgroundJobs();
  // Stops the jobs and joins their threads.
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Runs the job on a thread of its own; once stopped, drops it. Any thread may call it, a job too.
  void start(Job job);
  // Asks every running job to stop and refuses new ones; returns at once.
  void requestStop();
  // requestStop, then joins every job's thread, which takes as long as the slowest job takes to
  // notice the stop. Not from one of the jobs.
  void stop();
  // Waits until no job runs, without stopping them (tests and benchmarks). Not from one of the jobs.
  void waitUntilIdle();

 private:
  std::unique_ptr<WorkerThreads> threads_;
};

}  // namespace ls
