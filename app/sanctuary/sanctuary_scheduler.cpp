/*
 * Runs delayed actions on single-shot Qt timers that are children of the context object and are
 * also tracked by handle, so the context, cancel() or the scheduler's end can each stop them.
 */
#include "app/sanctuary/sanctuary_scheduler.h"

#include <map>

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace ls {

namespace {
class QtSanctuaryScheduler final : public SanctuaryScheduler {
 public:
  explicit QtSanctuaryScheduler(QObject* context) : context_(context) {}
  ~QtSanctuaryScheduler() override {
    // If the context went first, it deleted its timers and the QPointers are null, which delete
    // accepts.
    for (auto& [handle, timer] : timers_) delete timer.data();
  }

  Handle after(double seconds, std::function<void()> action) override {
    const Handle handle = ++next_;
    auto* timer = new QTimer(context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [this, handle, timer, action = std::move(action)] {
      // Forgotten before the action runs, so the action may cancel its own handle or schedule more
      // steps.
      timers_.erase(handle);
      timer->deleteLater();
      action();
    });
    timers_[handle] = timer;
    timer->start(static_cast<int>(seconds * 1000));
    return handle;
  }

  void cancel(Handle handle) override {
    auto it = timers_.find(handle);
    if (it == timers_.end()) return;
    delete it->second.data();
    timers_.erase(it);
  }

 private:
  QObject* context_;
  Handle next_ = 0;
  std::map<Handle, QPointer<QTimer>> timers_;
};
}  // namespace

std::shared_ptr<SanctuaryScheduler> makeQtSanctuaryScheduler(QObject* context) {
  return std::make_shared<QtSanctuaryScheduler>(context);
}

}  // namespace ls
