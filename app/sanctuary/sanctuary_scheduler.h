#pragma once

// Delayed steps of the sanctuary's views: run an action after some seconds on the main thread,
// cancellable by handle. The production scheduler uses Qt timers bound to a context object, so
// no step outlives the view that scheduled it; tests drive a manual one.

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace ls {

class SanctuaryScheduler {
 public:
  using Handle = std::uint64_t;
  virtual ~SanctuaryScheduler() = default;
  virtual Handle after(double seconds, std::function<void()> action) = 0;
  // Cancelling a handle that ran or was cancelled does nothing.
  virtual void cancel(Handle handle) = 0;
};

std::shared_ptr<SanctuaryScheduler> makeQtSanctuaryScheduler(QObject* context);

}  // namespace ls
