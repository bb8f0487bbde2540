/*
 * Remembers which window shows the reader, as an optional number and a QWindow, and hands both
 * back through the getters.
 */
#include <QWindow>

#include "app/reader/reader_pane_model.h"

namespace ls {

void ReaderPaneModel::setReaderWindow(const QVariant& windowNumber, QObject* window) {
  // An invalid variant becomes no number, which stays distinct from 0.
  const std::optional<std::int64_t> number =
      windowNumber.isValid() ? std::optional<std::int64_t>(windowNumber.toLongLong()) : std::nullopt;
  auto* shownIn = qobject_cast<QWindow*>(window);
  // Unchanged pairs return early, so listeners hear only real changes.
  if (number == readerWindowNumber_ && shownIn == readerWindow_) return;
  readerWindowNumber_ = number;
  readerWindow_ = shownIn;
  emit readerWindowChanged();
}

QVariant ReaderPaneModel::sanctuaryReaderWindowNumber() const {
  return readerWindowNumber_ ? QVariant::fromValue<qint64>(*readerWindowNumber_) : QVariant();
}

QWindow* ReaderPaneModel::sanctuaryReaderWindow() const { return readerWindow_.data(); }

QObject* ReaderPaneModel::sanctuaryReaderWindowObject() const { return readerWindow_.data(); }

}  // namespace ls
