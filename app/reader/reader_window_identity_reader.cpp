#include "app/reader/reader_window_identity_reader.h"

#include <QMetaObject>

namespace ls {

ReaderWindowIdentityReader::ReaderWindowIdentityReader(QQuickItem* parent) : QQuickItem(parent) {
  setVisible(false);
}

std::int64_t ReaderWindowIdentityReader::numberOf(QWindow* window) {
  // Platform window ids are not there before the window is created and may be reused after it
  // goes; a number of our own is neither.
  static std::int64_t last = 0;
  static const char* const key = "lsReaderWindowNumber";
  QVariant given = window->property(key);
  if (!given.isValid()) {
    given = QVariant::fromValue<qint64>(++last);
    window->setProperty(key, given);
  }
  return given.toLongLong();
}

void ReaderWindowIdentityReader::report() {
  QPointer<ReaderWindowIdentityReader> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        QQuickWindow* current = self->window();
        self->hostWindow_ = current;
        self->windowNumber_ = current ? QVariant::fromValue<qint64>(numberOf(current)) : QVariant();
        emit self->reported();
      },
      Qt::QueuedConnection);
}

void ReaderWindowIdentityReader::componentComplete() {
  QQuickItem::componentComplete();
  report();
}

void ReaderWindowIdentityReader::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange) report();
}

}  // namespace ls
