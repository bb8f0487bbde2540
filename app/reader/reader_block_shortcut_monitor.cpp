/*
 * Turns single key presses into reader actions through an event filter on the whole application.
 * `eventFilter` collects the state of the pane, the focused item, the modifiers and the typed
 * text, and lets `ReaderBlockShortcutPresentation` decide the outcome. A key that means nothing
 * goes on to its receiver; any other is swallowed and its action runs shortly afterwards.
 */
#include "app/reader/reader_block_shortcut_monitor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "app/reader/reader_pane_model.h"
#include "app/reader/reader_pane_rules.h"

namespace ls {

ReaderBlockShortcutMonitor::ReaderBlockShortcutMonitor(ReaderPaneModel& pane) : QObject(&pane), pane_(&pane) {}

ReaderBlockShortcutMonitor::~ReaderBlockShortcutMonitor() { remove(); }

void ReaderBlockShortcutMonitor::install() {
  // Installing twice is harmless, and without an application object there is nothing to filter
  // yet.
  if (installed_ || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->installEventFilter(this);
  installed_ = true;
}

void ReaderBlockShortcutMonitor::remove() {
  if (!installed_) return;
  // The destructor also comes through here, possibly after the application object is gone.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  installed_ = false;
}

std::optional<std::string> ReaderBlockShortcutMonitor::focusedClassName() {
  auto* window = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow());
  if (!window) return std::nullopt;
  QQuickItem* item = window->activeFocusItem();
  // The content item holds the focus when no control has claimed it, so it counts as no focus.
  if (!item || item == window->contentItem()) return std::nullopt;
  return std::string(item->metaObject()->className());
}

// Counts Caps Lock as a modifier too, although Qt has no flag for it; the native state and the
// case of the typed letter reveal it.
bool ReaderBlockShortcutMonitor::hasModifiers(const QKeyEvent& event, QStringView platformName) {
  const Qt::KeyboardModifiers refused = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier |
                                        Qt::KeypadModifier | Qt::GroupSwitchModifier;
  if (event.modifiers() & refused) return true;
  constexpr quint32 xkbLockMask = 1u << 1;
  // The native bits mean something else on other platforms, so the lock bit is read only under X11
  // and Wayland.
  const bool xkbState = platformName.startsWith(u"xcb") || platformName.startsWith(u"wayland");
  if (xkbState && (event.nativeModifiers() & xkbLockMask)) return true;
  const QString text = event.text();
  // Shift has already been refused above, so an upper-case letter here points to Caps Lock: "J"
  // counts as modified, "j" does not.
  return event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z && text.size() == 1 && text.at(0).isUpper();
}

bool ReaderBlockShortcutMonitor::eventFilter(QObject* watched, QEvent* event) {
  // Each key press reaches the filter once per receiver up the chain; only the window's own
  // delivery counts.
  if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched) || !pane_) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool modifiers = hasModifiers(*key, QGuiApplication::platformName());
  const QString text = key->text();
  const std::optional<std::string> characters =
      text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
  using Outcome = ReaderBlockShortcutPresentation::KeyOutcome;
  const Outcome outcome =
      ReaderBlockShortcutPresentation::outcome(pane_->hasArticle(), focusedClassName(), modifiers, characters);
  if (outcome == Outcome::passOn) return false;
  QPointer<ReaderPaneModel> pane = pane_;
  // The zero timer lets the key's delivery finish before the pane acts, so the action does not run
  // inside the event filter. With the pane as its context, the call is dropped if the pane is
  // destroyed first.
  QTimer::singleShot(0, pane, [pane, outcome] {
    if (!pane) return;
    switch (outcome) {
      case Outcome::moveNext: pane->requestBlockFocusMove(ReaderBlockNavigationDirection::next); break;
      case Outcome::movePrevious: pane->requestBlockFocusMove(ReaderBlockNavigationDirection::previous); break;
      case Outcome::highlight: pane->requestBlockAction(ReaderBlockActionKind::highlight); break;
      case Outcome::askAi: pane->requestBlockAction(ReaderBlockActionKind::askAi); break;
      case Outcome::complete: pane->complete(); break;
      case Outcome::passOn: break;
    }
  });
  // Stops the key here, so the focused item does not handle it as well.
  return true;
}

}  // namespace ls
