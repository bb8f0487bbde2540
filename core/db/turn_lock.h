#pragma once

// A lock handed over in the order it was asked for. The writer connection's lock is one: the
// background jobs write in short turns with a pause between, and under a plain mutex a job coming
// back (or another job) could take it again and again ahead of a write that had been waiting all
// along, the interface's own among them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace ls {

class TurnLock {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    turnChanged_.wait(guard, [&] { return serving_ == ticket; });
  }

  void unlock() {
    {
      std::lock_guard guard(mutex_);
      ++serving_;
    }
    turnChanged_.notify_all();
  }

  // Those waiting for their turn, not counting the holder.
  std::size_t waiting() const {
    std::lock_guard guard(mutex_);
    const std::uint64_t queued = nextTicket_ - serving_;
    return queued > 0 ? static_cast<std::size_t>(queued - 1) : 0;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable turnChanged_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

}  // namespace ls
