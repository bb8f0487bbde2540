#include "import/watchdog/import_item_watchdog.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ls {

void ImportItemWatchdog::defaultSleep(double seconds, std::stop_token stop) {
  const double clamped = (std::isnan(seconds) || seconds < 0) ? 0 : seconds;
  const double nanoseconds = clamped * 1e9;
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // About a century; beyond it (and for an infinite limit) only the stop ends the wait, which
  // also keeps steady_clock::now() + duration from overflowing.
  constexpr double longestWait = 3.0e18;
  if (nanoseconds >= longestWait) {
    wake.wait(lock, stop, [] { return false; });
  } else {
    const auto duration = std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<std::uint64_t>(nanoseconds)));
    wake.wait_for(lock, stop, duration, [] { return false; });
  }
  if (stop.stop_requested()) throw CancellationError();
}

}  // namespace ls
