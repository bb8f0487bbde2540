#include "app/library/library_key_monitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/library/library_sidebar_model.h"
#include "app/ui/app_key_monitor.h"

namespace ls {

LibraryKeyMonitor::LibraryKeyMonitor(LibrarySidebarModel& library, QObject* parent)
    : QObject(parent), library_(&library) {}

LibraryKeyMonitor::~LibraryKeyMonitor() { setEnabled(false); }

void LibraryKeyMonitor::setEnabled(bool enabled) {
  if (enabled == installed_ || !QCoreApplication::instance()) return;
  if (enabled)
    QCoreApplication::instance()->installEventFilter(this);
  else
    QCoreApplication::instance()->removeEventFilter(this);
  installed_ = enabled;
}

QString LibraryKeyMonitor::focusClassName(const QObject* focus) {
  if (!focus) return {};
  if (focus->inherits("QQuickTextInput")) return QStringLiteral("NSTextField");
  if (focus->inherits("QQuickTextEdit")) return QStringLiteral("NSTextView");
  const QString name = QString::fromLatin1(focus->metaObject()->className());
  if (name.contains(QLatin1String("WebEngine"))) return QStringLiteral("WKWebView");
  // A window's own content item is a window without a focused control.
  if (focus->inherits("QQuickWindow")) return {};
  if (const auto* item = qobject_cast<const QQuickItem*>(focus); item && item->window() &&
                                                                 item == item->window()->contentItem())
    return {};
  return name;
}

bool LibraryKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  // A key press reaches the filter once per object it is delivered to; only the window's turn
  // counts, so that each press is offered once.
  if (event->type() != QEvent::KeyPress || !library_ || !qobject_cast<QQuickWindow*>(watched)) return false;
  if (!windowName_.isEmpty() && watched->objectName() != windowName_) return false;
  // An open menu, dialog or other popup with the focus keeps its keys (arrows move in a menu).
  QObject* focus = QGuiApplication::focusObject();
  if (AppKeyRules::focusInPopup(focus)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  return library_->handleKey(key->key(), key->text(), int(key->modifiers()), focusClassName(focus));
}

}  // namespace ls
