#pragma once

// The reader's keyboard block shortcuts as an application-wide key filter (the stand-in for the
// platform's local key-down monitor): j and k move the block focus, h saves the focused block, a
// asks the AI about it and e completes the article, while an article is shown and the reader
// page, or nothing, has the keyboard focus. A taken key is swallowed; the pane acts once the key
// handling has ended.

#include <QObject>
#include <QPointer>
#include <QStringView>

#include <optional>
#include <string>

class QKeyEvent;

namespace ls {

class ReaderPaneModel;

class ReaderBlockShortcutMonitor : public QObject {
  Q_OBJECT
 public:
  explicit ReaderBlockShortcutMonitor(ReaderPaneModel& pane);
  ~ReaderBlockShortcutMonitor() override;

  // Installing twice installs one filter.
  void install();
  void remove();
  bool installed() const { return installed_; }

  // The class name of what has the keyboard focus in the focused window; none when nothing (or
  // only the window itself) has it.
  static std::optional<std::string> focusedClassName();

  // Whether the press carries a modifier the shortcuts refuse: Shift, Control, Alt, Meta, AltGr,
  // the keypad, and Caps Lock. Qt keeps Caps Lock out of its modifiers: on X11 and Wayland the
  // native state has it (the xkb Lock bit); anywhere, a letter typed in capitals without Shift
  // shows it.
  static bool hasModifiers(const QKeyEvent& event, QStringView platformName);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<ReaderPaneModel> pane_;
  bool installed_ = false;
};

}  // namespace ls
