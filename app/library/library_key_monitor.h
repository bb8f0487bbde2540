#pragma once

// The library column's application-wide keys (the undo chord, up and down, select all): while
// enabled, every key press of the application is offered to the column's list model, whichever
// control has the focus except an open popup (a menu, a dialog), and a press the model takes
// reaches nothing else. The focused control is named the way the selection rules expect: text
// inputs as text fields, the reader's web page as a web view, nothing focused as no name.

#include <QObject>
#include <QPointer>
#include <QString>

namespace ls {

class LibrarySidebarModel;

class LibraryKeyMonitor : public QObject {
  Q_OBJECT

 public:
  explicit LibraryKeyMonitor(LibrarySidebarModel& library, QObject* parent = nullptr);
  ~LibraryKeyMonitor() override;

  bool enabled() const { return installed_; }
  void setEnabled(bool enabled);
  // Only presses in the window of this object name count (the main window; other windows, such as
  // the settings window, keep their keys). Empty: every window.
  void setWindowName(const QString& name) { windowName_ = name; }

  // "NSTextField" for a single-line input, "NSTextView" for a multi-line one, "WKWebView" for a
  // web page, empty for no focus or a bare window, otherwise the control's own class name.
  static QString focusClassName(const QObject* focus);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<LibrarySidebarModel> library_;
  bool installed_ = false;
  QString windowName_;
};

}  // namespace ls
