/*
 * Translates Qt's window and application signals into calls on the round's controller. Input comes
 * two ways: an event filter on the application object sees closes and state changes of top-level
 * windows, and direct signals report the reader's own state and the application's. The reader's
 * full-screen changes can come by both ways, so they meet in readerStateSeen(), which compares
 * them with the last state seen. The controller is held weakly, and once it is gone the mappings
 * do nothing.
 */
#include "app/sanctuary/sanctuary_window_events.h"

#include <cstdint>
#include <utility>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>

namespace ls {

bool QWindowSanctuaryReaderWindow::isFullScreen() const {
  return window_ && window_->windowStates().testFlag(Qt::WindowFullScreen);
}

void QWindowSanctuaryReaderWindow::enterFullScreen() {
  // Adds the flag to the present states, so a maximised window stays marked as maximised
  // underneath.
  if (window_) window_->setWindowStates(window_->windowStates() | Qt::WindowFullScreen);
}

void QWindowSanctuaryReaderWindow::leaveFullScreen() {
  // Keeps a maximised window maximised once it leaves full screen.
  if (window_) window_->setWindowStates(window_->windowStates() & ~Qt::WindowStates(Qt::WindowFullScreen));
}

SanctuaryWindowEvents::SanctuaryWindowEvents(ReaderSanctuaryController* controller, QObject* parent)
    : QObject(parent), controller_(controller) {
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The starting state, so that the first signal is compared with the real one.
    lastState_ = app->applicationState();
    app->installEventFilter(this);
    connect(app, &QGuiApplication::applicationStateChanged, this, &SanctuaryWindowEvents::applicationStateChanged);
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      if (controller_) controller_->applicationWillTerminate();
    });
  }
}

SanctuaryWindowEvents::~SanctuaryWindowEvents() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void SanctuaryWindowEvents::setReaderWindow(QWindow* window) {
  if (window == reader_) return;
  // Without this, a former reader window would go on triggering readerStateSeen().
  disconnect(readerStates_);
  reader_ = window;
  // Taken at hand-over, so a window that is already full screen does not count as having just
  // entered it.
  readerFullScreen_ = window && window->windowStates().testFlag(Qt::WindowFullScreen);
  if (window) readerStates_ = connect(window, &QWindow::windowStateChanged, this, &SanctuaryWindowEvents::readerStateSeen);
  if (!controller_) return;
  if (window) {
    // The window's address tells windows apart without making a native window for an id.
    controller_->setReaderWindow(std::make_shared<QWindowSanctuaryReaderWindow>(window),
                                 static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window)));
  } else {
    controller_->setReaderWindow(nullptr, std::nullopt);
  }
}

void SanctuaryWindowEvents::windowClosing(QWindow* window) {
  if (!controller_ || !window) return;
  bool another = false;
  for (QWindow* other : QGuiApplication::topLevelWindows()) {
    // The closing window may still be visible here, so it is left out by pointer. Tooltips and
    // popups do not count as another open window.
    if (other != window && other->isVisible() && other->type() != Qt::ToolTip && other->type() != Qt::Popup) {
      another = true;
      break;
    }
  }
  controller_->windowWillClose(window == reader_, another);
}

void SanctuaryWindowEvents::windowStateChanged(QWindow* window, Qt::WindowStates oldState, Qt::WindowStates newState) {
  if (!controller_ || !window) return;
  const bool was = oldState.testFlag(Qt::WindowFullScreen);
  const bool is = newState.testFlag(Qt::WindowFullScreen);
  // Changes that leave the full-screen flag alone, such as maximising, are not reported.
  if (was == is) return;
  if (is) {
    controller_->windowDidEnterFullScreen(window == reader_);
  } else {
    controller_->windowDidExitFullScreen(window == reader_);
  }
}

void SanctuaryWindowEvents::readerStateSeen() {
  if (!reader_) return;
  // The new state is stored before the test, so a second report of the same change finds both
  // values equal and stops. It is stored even with no controller, to keep later comparisons right.
  const bool was = std::exchange(readerFullScreen_, reader_->windowStates().testFlag(Qt::WindowFullScreen));
  if (was == readerFullScreen_ || !controller_) return;
  if (readerFullScreen_) {
    controller_->windowDidEnterFullScreen(true);
  } else {
    controller_->windowDidExitFullScreen(true);
  }
}

void SanctuaryWindowEvents::applicationStateChanged(Qt::ApplicationState state) {
  const Qt::ApplicationState previous = lastState_;
  // Updated before the early return, so the record stays current without a controller.
  lastState_ = state;
  if (!controller_ || state == previous) return;
  switch (state) {
    case Qt::ApplicationActive:
      controller_->applicationBecameActive();
      break;
    case Qt::ApplicationInactive:
      controller_->applicationResignedActive();
      break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
      // Hiding leaves the application first, as the desktop's own hide does.
      if (previous == Qt::ApplicationActive) controller_->applicationResignedActive();
      // Going from active straight to hidden thus reports resigned, then hidden; from inactive it
      // reports hidden alone, the resignation having been sent before.
      controller_->applicationHidden();
      break;
  }
}

bool SanctuaryWindowEvents::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    if (auto* window = qobject_cast<QWindow*>(watched); window && window->isTopLevel()) windowClosing(window);
  } else if (event->type() == QEvent::WindowStateChange) {
    // The reader is tested first so that it does not also go through windowStateChanged(), which
    // keeps no last state and would count a change twice.
    if (auto* window = qobject_cast<QWindow*>(watched); window && window == reader_) {
      readerStateSeen();
    } else if (window && window->isTopLevel()) {
      const auto* change = static_cast<QWindowStateChangeEvent*>(event);
      windowStateChanged(window, change->oldState(), window->windowStates());
    }
  }
  // The base filter returns false, so watched events still reach their windows.
  return QObject::eventFilter(watched, event);
}

}  // namespace ls
