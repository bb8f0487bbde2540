#pragma once

// The processing pool of a browser batch: turns captured tabs into article previews, a few at a
// time, each bounded by the item watchdog. Outcomes come back in the order items finish; the
// in-order buffer below lets the batch store them strictly in tab order.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "import/runs/chrome_batch_candidates.h"
#include "import/watchdog/import_item_watchdog.h"

namespace ls {

class ChromeProcessingPool {
 public:
  // Processes one captured tab; its own failures become failed outcomes. Runs on a worker thread
  // of the options' owner and may outlive the pool after a time-out, so it must hold what it uses
  // by value or shared ownership. The token asks it to stop.
  using Process = std::function<ChromeTabProcessingOutcome(const CapturedChromeTabCandidate&, std::stop_token)>;
  // Called on the pool's caller thread, in the order items finish, with each item's outcome and
  // the milliseconds it spent in the pool (never below 0).
  using Collect = std::function<void(ChromeTabProcessingOutcome outcome, double milliseconds)>;
  // Whether the batch may still publish: checked after every finished item.
  using IsCurrent = std::function<bool()>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  struct Options {
    // The owner of the tabs' threads and their watchdogs': stopping it stops the pool's work.
    std::shared_ptr<WorkerThreads> threads = std::make_shared<WorkerThreads>();
    std::int64_t maxConcurrentTasks = 4;
    // Seconds per item; 0 or less means no limit.
    double itemTimeout = ImportItemWatchdog::defaultItemTimeout;
    ImportItemWatchdog::Sleep sleep = ImportItemWatchdog::defaultSleep;
    Clock now = [] { return std::chrono::steady_clock::now(); };
  };

  // Runs every candidate (fewer than `maxConcurrentTasks` at once; a limit below 1 starts
  // nothing) and returns false, or stops at the first finished item after the batch stopped
  // being current, `stop` was requested or the owner of the threads stopped: the item in hand is
  // not collected, the running ones are asked to stop and their late results are dropped; returns
  // true (aborted).
  static bool run(std::vector<CapturedChromeTabCandidate> candidates, const Process& process,
                  const Collect& collect, const IsCurrent& isCurrent, const Options& options,
                  std::stop_token stop = {});
};

// Outcomes filed under their sequence numbers and handed out strictly in order from 0, stopping
// at the first number that has none yet.
template <class T>
class InOrderOutcomeBuffer {
 public:
  void file(std::int64_t sequence, T outcome) { pending_.insert_or_assign(sequence, std::move(outcome)); }

  // The next outcome in order, when it has arrived.
  std::optional<T> takeNext() {
    const auto found = pending_.find(next_);
    if (found == pending_.end()) return std::nullopt;
    T outcome = std::move(found->second);
    pending_.erase(found);
    ++next_;
    return outcome;
  }

  std::int64_t nextSequence() const { return next_; }
  bool empty() const { return pending_.empty(); }

 private:
  std::map<std::int64_t, T> pending_;
  std::int64_t next_ = 0;
};

}  // namespace ls
