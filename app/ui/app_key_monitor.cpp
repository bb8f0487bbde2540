/*
 * Filters the events of the whole application for one kind of key press and turns a match into a
 * triggered signal. setEnabled puts the filter on the application object; eventFilter then tests
 * each press against the rules in AppKeyRules, swallows a match and leaves the signal to a zero
 * timer. pending_ joins the deliveries of one press into a single signal.
 */
#include "app/ui/app_key_monitor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTimer>

namespace ls {
namespace AppKeyRules {

bool isSheetDismissKey(int key) { return key == Qt::Key_Escape; }

bool isGlobalSearchChord(Qt::KeyboardModifiers modifiers, int key, bool capsLock) {
  if (capsLock) return false;
  // Bits outside this list are dropped; those in it must come to Control alone, so Control+Shift+K
  // leaves two bits and fails.
  const Qt::KeyboardModifiers relevant =
      modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier |
                   Qt::KeypadModifier | Qt::GroupSwitchModifier);
  return relevant == Qt::ControlModifier && key == Qt::Key_K;
}

bool capsLockOn(const QKeyEvent& event, QStringView platformName) {
  constexpr quint32 xkbLockMask = 1u << 1;
  // A prefix test, so that variants such as "wayland-egl" count too. Native modifiers of 0x12 hold
  // bit 0x2 and mean on.
  const bool xkbState = platformName.startsWith(u"xcb") || platformName.startsWith(u"wayland");
  return xkbState && (event.nativeModifiers() & xkbLockMask) != 0;
}

bool focusInPopup(const QObject* focus) {
  // A combo box keeps the focus while its list is open: the list has the keys (Escape closes it).
  if (focus && focus->inherits("QQuickComboBox")) {
    const auto* list = focus->property("popup").value<QObject*>();
    if (list && list->property("visible").toBool()) return true;
  }
  // Climbs the visual parents from the focused item. With no focus, or a focus object that is no
  // QQuickItem, the cast gives null and the answer is false.
  for (const auto* item = qobject_cast<const QQuickItem*>(focus); item; item = item->parentItem()) {
    if (item->inherits("QQuickPopupItem")) return true;
  }
  return false;
}

}  // namespace AppKeyRules

AppKeyMonitor::AppKeyMonitor(QObject* parent) : QObject(parent) {}

AppKeyMonitor::~AppKeyMonitor() { setEnabled(false); }

void AppKeyMonitor::setKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  emit kindChanged();
}

// Without an application object nothing changes, and installed_ stays as it was, so a later call
// can still install the filter.
void AppKeyMonitor::setEnabled(bool enabled) {
  if (enabled == installed_) return;
  auto* app = QCoreApplication::instance();
  if (!app) return;
  if (enabled) {
    app->installEventFilter(this);
  } else {
    app->removeEventFilter(this);
  }
  installed_ = enabled;
  emit enabledChanged();
}

bool AppKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  // A shortcut override comes first for presses that a shortcut might take; swallowing both keeps
  // the key from reaching anything else.
  const auto type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool match = kind_ == Kind::SheetDismiss ? AppKeyRules::isSheetDismissKey(key->key()) &&
                                                       !AppKeyRules::focusInPopup(QGuiApplication::focusObject())
                                                 : AppKeyRules::isGlobalSearchChord(
                                                       key->modifiers(), key->key(),
                                                       AppKeyRules::capsLockOn(*key, QGuiApplication::platformName()));
  if (!match) return QObject::eventFilter(watched, event);
  // The same press travels through several objects (window, item); act on it once.
  if (type == QEvent::KeyPress && !key->isAutoRepeat() && !pending_) {
    pending_ = true;
    // The timer is bound to this object, so it does not fire once the monitor is destroyed.
    // pending_ is cleared before the signal, so a handler that runs its own event loop can still
    // receive a new press.
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      emit triggered();
    });
  }
  // An accepted override tells Qt not to run a shortcut for the key but to send it as an ordinary
  // KeyPress, and that second event is what sets the timer.
  event->accept();
  return true;
}

}  // namespace ls
