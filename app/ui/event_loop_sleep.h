#pragma once

// Waits on the Qt event loop without blocking it.

#include <functional>
#include <stop_token>

#include <qcoro/qcorotask.h>

namespace ls {

// A sleep that may fail: the time limits and polls of the WebEngine-backed pieces take one, so that
// tests can drive them.
using EventLoopSleep = std::function<QCoro::Task<void>(double seconds, std::stop_token stop)>;

// Resumes after the seconds (0 when negative or not a number; at most about 24 days) on the
// calling thread's event loop, which must be the application's. Throws CancellationError when a
// stop is requested before or during the wait; the stop may come from any thread.
QCoro::Task<void> sleepOnEventLoop(double seconds, std::stop_token stop = {});

}  // namespace ls
