#pragma once

// The start-up measure's probe inside a started process: prints "<label> <ns>" on standard output,
// the system's monotonic clock when a window's frame has been swapped, so that the measuring
// process can subtract the time it started this one. Header only: the bare window links Qt Quick
// alone.

#include <QMetaObject>
#include <QQuickWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace ls::startup_probe {

inline long long monotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// At the next frame the window swaps: prints the time, then runs `then` on the window's thread.
inline void atNextFrame(QQuickWindow& window, const char* label, std::function<void()> then) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto connection = std::make_shared<QMetaObject::Connection>();
  // Direct: the swap may happen on the render thread, and the time is taken there.
  *connection = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [&window, label, done, connection, then = std::move(then)] {
        if (done->exchange(true)) return;
        std::printf("%s %lld\n", label, monotonicNs());
        std::fflush(stdout);
        QObject::disconnect(*connection);
        QMetaObject::invokeMethod(&window, then, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
}

}  // namespace ls::startup_probe
