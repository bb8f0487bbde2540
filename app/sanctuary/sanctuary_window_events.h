#pragma once

// The focus round's view of Qt's windows: the reader's QWindow as the round's reader window, and
// one filter that turns window closes, full-screen changes and the application's state into the
// controller's window and application events.

#include <memory>

#include <QObject>
#include <QPointer>
#include <QWindow>

#include "app/sanctuary/reader_sanctuary_controller.h"

namespace ls {

class QWindowSanctuaryReaderWindow final : public SanctuaryReaderWindow {
 public:
  explicit QWindowSanctuaryReaderWindow(QWindow* window) : window_(window) {}
  bool isFullScreen() const override;
  void enterFullScreen() override;
  void leaveFullScreen() override;
  QWindow* window() const { return window_; }

 private:
  QPointer<QWindow> window_;
};

// Watches every top-level window of the application (installed on the application object) and
// its state. The reader window is the one handed to the controller through setReaderWindow.
class SanctuaryWindowEvents : public QObject {
  Q_OBJECT

 public:
  SanctuaryWindowEvents(ReaderSanctuaryController* controller, QObject* parent = nullptr);
  ~SanctuaryWindowEvents() override;

  // The window the reader shows in; none while the reader has no window.
  void setReaderWindow(QWindow* window);
  QWindow* readerWindow() const { return reader_; }

  // The mappings themselves, called by the filter and by tests.
  void windowClosing(QWindow* window);
  void windowStateChanged(QWindow* window, Qt::WindowStates oldState, Qt::WindowStates newState);
  void applicationStateChanged(Qt::ApplicationState state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The reader window's full-screen state as last seen: its own state changes (F11, the round's
  // switch) reach the window without a state-change event on every platform, the desktop's arrive
  // as an event, and each change must count once.
  void readerStateSeen();

  QPointer<ReaderSanctuaryController> controller_;
  QPointer<QWindow> reader_;
  QMetaObject::Connection readerStates_;
  bool readerFullScreen_ = false;
  Qt::ApplicationState lastState_ = Qt::ApplicationActive;
};

}  // namespace ls
