#pragma once

// Every rule that reads "now" takes a Clock, so that tests can set the time.

#include <atomic>
#include <memory>

#include "core/time/timestamp.h"

namespace ls {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Timestamp now() const = 0;
};

class SystemClock final : public Clock {
 public:
  Timestamp now() const override;
  // A shared instance for production wiring.
  static std::shared_ptr<const Clock> shared();
};

// A clock that stands still until a test moves it. Thread-safe.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(Timestamp start);
  Timestamp now() const override;
  void set(Timestamp time);
  void advance(std::chrono::system_clock::duration by);

 private:
  std::atomic<std::chrono::system_clock::duration::rep> ticks_;
};

}  // namespace ls
