#pragma once

// The reader's probe of the window it shows in: an invisible item, placed in the pane's
// background, that reports its window and the window's number once it is placed, on every move
// into or out of a window, and when asked. Reports are queued behind the current event and
// dropped when the probe is gone by then. Not in a window: no number and no window.

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace ls {

class ReaderWindowIdentityReader : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The number (an integer) of the window last reported; invalid for none.
  Q_PROPERTY(QVariant windowNumber READ windowNumber NOTIFY reported FINAL)
  Q_PROPERTY(QQuickWindow* hostWindow READ hostWindow NOTIFY reported FINAL)

 public:
  explicit ReaderWindowIdentityReader(QQuickItem* parent = nullptr);

  QVariant windowNumber() const { return windowNumber_; }
  QQuickWindow* hostWindow() const { return hostWindow_; }

  // Queues a report of the probe's current window.
  Q_INVOKABLE void report();

  // The process's number for a window: given on first request, never shared by two windows.
  static std::int64_t numberOf(QWindow* window);

 signals:
  // After each report, also when nothing changed.
  void reported();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  QVariant windowNumber_;
  QPointer<QQuickWindow> hostWindow_;
};

}  // namespace ls
