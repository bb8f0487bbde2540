#pragma once

// Application-wide key monitors, the stand-in for the platform's local key-down monitors: while
// enabled, every key press that reaches the application passes through it, whichever window or
// control has the focus. A matching press is swallowed and `triggered` follows once the key
// handling has ended, never inside it. Escape is left to an open popup (a dialog, a menu) that
// has the focus: it closes that popup, not the sheet under it.

#include <QObject>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;

namespace ls {

namespace AppKeyRules {
// Escape, with or without modifier keys.
bool isSheetDismissKey(int key);
// The global search chord: exactly the command modifier (Control here, as Command is on the
// original platform) with the K key, whatever case the layout produces. Shift, Alt, Meta or a
// keypad press make it no match, and so does Caps Lock.
bool isGlobalSearchChord(Qt::KeyboardModifiers modifiers, int key, bool capsLock = false);
// Whether Caps Lock is on for the press. Qt keeps it out of its modifiers; on X11 and Wayland
// the native state has it (the xkb Lock bit), elsewhere it counts as off.
bool capsLockOn(const QKeyEvent& event, QStringView platformName);
// Whether the focus is inside an open popup (a menu, a dialog, a combo box's list): its keys are
// the popup's.
bool focusInPopup(const QObject* focus);
}  // namespace AppKeyRules

class AppKeyMonitor : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged FINAL)
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged FINAL)

 public:
  enum class Kind { SheetDismiss, GlobalSearch };
  Q_ENUM(Kind)

  explicit AppKeyMonitor(QObject* parent = nullptr);
  ~AppKeyMonitor() override;

  Kind kind() const { return kind_; }
  void setKind(Kind kind);
  bool enabled() const { return installed_; }
  // Installing twice installs one filter; disabling removes it.
  void setEnabled(bool enabled);

 signals:
  void triggered();
  void kindChanged();
  void enabledChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Kind kind_ = Kind::SheetDismiss;
  bool installed_ = false;
  bool pending_ = false;
};

}  // namespace ls
