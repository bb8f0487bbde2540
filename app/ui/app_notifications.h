#pragma once

// The three application notifications: posted by the menus, the settings panel and the library,
// observed only by the root window. Delivered on the main thread; posting from elsewhere queues.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace ls {

namespace AppNotificationNames {
inline constexpr const char* checkForUpdatesRequested = "ls.update.checkForUpdates";
inline constexpr const char* betaReopenOnboardingRequested = "ls.beta.reopenOnboarding";
inline constexpr const char* betaFeedbackRequested = "ls.beta.feedback";
}  // namespace AppNotificationNames

class AppNotificationCenter : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Notifications)
  QML_SINGLETON

 public:
  // No default: the QML engine must take the process's centre from create(), not build its own.
  explicit AppNotificationCenter(QObject* parent);

  // The process's one centre.
  static AppNotificationCenter& defaultCenter();
  static AppNotificationCenter* create(QQmlEngine*, QJSEngine*);

  // No sender and no user information, as the menus post them.
  Q_INVOKABLE void post(const QString& name);

 signals:
  void posted(const QString& name);
};

}  // namespace ls
