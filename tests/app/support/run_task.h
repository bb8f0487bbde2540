#pragma once

// Runs a coroutine to its end on a local event loop, for tests: its value, or its exception
// rethrown. (QCoro::waitFor never returns when the task throws.)

#include <exception>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <qcoro/qcorotask.h>

namespace ls::test {

namespace detail {

template <class T>
QCoro::Task<void> driveTask(QCoro::Task<T>* task, std::optional<T>* value, std::exception_ptr* error,
                            QEventLoop* loop, bool* done) {
  try {
    value->emplace(co_await *task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

inline QCoro::Task<void> driveVoidTask(QCoro::Task<void>* task, std::exception_ptr* error, QEventLoop* loop,
                                       bool* done) {
  try {
    co_await *task;
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

}  // namespace detail

template <class T>
T runTask(QCoro::Task<T> task) {
  QEventLoop loop;
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  auto driver = detail::driveTask<T>(&task, &value, &error, &loop, &done);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

inline void runTask(QCoro::Task<void> task) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  auto driver = detail::driveVoidTask(&task, &error, &loop, &done);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
}

// The exception a task ends with; nothing when it succeeds.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Processes events until `condition` holds (checked between event batches).
template <class Condition>
void processEventsUntil(Condition condition) {
  QEventLoop loop;
  while (!condition()) loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Processes events until `condition` holds; false when it still does not after `limitMs`, a bound
// that only keeps a broken test from hanging.
template <class Condition>
bool waitUntil(Condition condition, int limitMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace ls::test
