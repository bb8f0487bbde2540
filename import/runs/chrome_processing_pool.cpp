/*
 * Runs captured tabs through the process callback on worker threads while the calling thread alone
 * starts work and collects results. Each worker races its item against the watchdog and pushes one
 * Finished entry into the shared queue; the caller wakes, collects it and fills the free slot.
 * Stop requests from the caller or the owner of the threads meet in one shared stop source.
 */
#include "import/runs/chrome_processing_pool.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "import/runs/batch_import_rules.h"
#include "import/runs/text_measures.h"

namespace ls {
namespace {

struct Finished {
  ChromeTabProcessingOutcome outcome;
  double milliseconds = 0;
};

// What the caller and its children share; children hold it after an abort, so it outlives the
// pool's call.
struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Finished> finished;
  std::stop_source stop;
};

// The clock in the options can be replaced, so a reading that runs backwards is turned into 0.
double millisecondsBetween(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
  const double value = std::chrono::duration<double, std::milli>(end - start).count();
  return value > 0 ? value : 0;
}

}  // namespace

bool ChromeProcessingPool::run(std::vector<CapturedChromeTabCandidate> candidates, const Process& process,
                               const Collect& collect, const IsCurrent& isCurrent, const Options& options,
                               std::stop_token stop) {
  auto shared = std::make_shared<Shared>();
  std::stop_callback forwardStop(stop, [shared] { shared->stop.request_stop(); });
  std::size_t cursor = 0;
  std::int64_t inFlight = 0;

  bool refused = false;
  // With a limit of 4 and 10 candidates, the first call starts 4 and later calls replace each
  // collected item. The counters it changes belong to the calling thread and need no lock.
  const auto enqueueNext = [&] {
    while (!refused && inFlight < options.maxConcurrentTasks && cursor < candidates.size()) {
      CapturedChromeTabCandidate candidate = std::move(candidates[cursor++]);
      WorkerThreads& threads = *options.threads;
      const bool started = threads.start([shared, candidate = std::move(candidate), process, &threads,
                                          timeout = options.itemTimeout, sleep = options.sleep,
                                          now = options.now](std::stop_token owner) mutable {
        std::stop_callback ownerStops(owner, [shared] { shared->stop.request_stop(); });
        const auto start = now();
        // Exceptions become failed outcomes because the caller waits for exactly one entry per
        // started worker.
        ChromeTabProcessingOutcome outcome = [&] {
          try {
            return ImportItemWatchdog::race(
                threads, timeout, sleep,
                [candidate, timeout] {
                  return ChromeTabProcessingOutcome::failed(
                      candidate, ChromeImportItemWatchdogTimeoutError::diagnosticReason(timeout));
                },
                {},
                [candidate, process](std::stop_token token) {
                  try {
                    return process(candidate, token);
                  } catch (...) {
                    return ChromeTabProcessingOutcome::failed(candidate, importFailureReason(std::current_exception()));
                  }
                },
                shared->stop.get_token());
          } catch (...) {
            // The owner stopped before the item began.
            return ChromeTabProcessingOutcome::failed(candidate, importFailureReason(std::current_exception()));
          }
        }();
        const double milliseconds = millisecondsBetween(start, now());
        std::lock_guard lock(shared->mutex);
        shared->finished.push_back({std::move(outcome), milliseconds});
        shared->changed.notify_all();
      });
      if (started) {
        ++inFlight;
      } else {
        // After one refusal no further start is tried; items already running are still collected,
        // then run returns true.
        refused = true;
      }
    }
  };

  enqueueNext();
  while (inFlight > 0) {
    Finished next;
    {
      std::unique_lock lock(shared->mutex);
      // The predicate covers spurious wake-ups and an item that finished before the wait began.
      shared->changed.wait(lock, [&] { return !shared->finished.empty(); });
      next = std::move(shared->finished.front());
      shared->finished.pop_front();
    }
    --inFlight;
    if (stop.stop_requested() || options.threads->stopRequested() || !isCurrent()) {
      shared->stop.request_stop();
      return true;
    }
    // Called without the lock, so workers can file results while the batch stores this one.
    collect(std::move(next.outcome), next.milliseconds);
    enqueueNext();
  }
  return refused;
}

}  // namespace ls
