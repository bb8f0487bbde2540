#pragma once

// Runs blocking work on a thread pool (the shared one unless named: work that waits on the network
// goes to the network pool) and hands its result, or the text of what it threw, to a callback on
// the context object's thread. Nothing is called once the context is gone.

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace ls {

template <class R>
struct BackgroundOutcome {
  std::optional<R> value;
  std::optional<std::string> error;  // what() of the exception; "未知错误" for anything else
};

template <class Work, class Done>
void runInBackground(QObject* context, Work work, Done done, QThreadPool* pool = nullptr) {
  using R = std::invoke_result_t<Work&>;
  static_assert(!std::is_void_v<R>, "return a value from background work");
  auto* watcher = new QFutureWatcher<BackgroundOutcome<R>>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                   [watcher, done = std::move(done)]() mutable {
                     done(watcher->result());
                     watcher->deleteLater();
                   });
  watcher->setFuture(QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(), [work = std::move(work)]() mutable {
    BackgroundOutcome<R> outcome;
    try {
      outcome.value.emplace(work());
    } catch (const std::exception& error) {
      outcome.error = error.what();
    } catch (...) {
      outcome.error = "未知错误";
    }
    return outcome;
  }));
}

}  // namespace ls
