#pragma once

// The update of a library an earlier version made, before the app opens it: rebuilding the
// articles table of a large library takes seconds to minutes, and without a word the app would
// seem not to start. A small window of its own says so in Chinese with the progress while the
// update runs on a worker thread; the interface thread keeps turning, so that a later start is
// answered (its request brings this window forward). Closing the window stops the update, whose
// migration under way is undone; the next start does it again.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>

class QQmlEngine;
class QWindow;

namespace ls {

class LibraryUpdateModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the library update")
  Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT FINAL)
  Q_PROPERTY(double fraction READ fraction NOTIFY progressChanged FINAL)
  Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged FINAL)

 public:
  explicit LibraryUpdateModel(QString windowTitle, QObject* parent = nullptr);

  QString windowTitle() const { return windowTitle_; }
  double fraction() const;
  QString progressText() const;
  void setProgress(std::int64_t done, std::int64_t total);

  // The user closed the window: the update stops.
  Q_INVOKABLE void cancel();
  bool cancelled() const { return cancelled_; }

 signals:
  void progressChanged();
  void cancelRequested();

 private:
  QString windowTitle_;
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  bool cancelled_ = false;
};

// The window of a running update; none otherwise. A later start brings it forward.
QWindow* libraryUpdateWindow();

// Updates the library file at `database` if an earlier version made it, showing the update's
// window meanwhile; returns at once when nothing is due. False when the user closed the window
// before the end (the app should quit); true otherwise, also when the update failed, which the
// opening after it then meets and shows.
bool updateLibraryIfDue(QQmlEngine& engine, const std::filesystem::path& database, const QString& windowTitle);

}  // namespace ls
