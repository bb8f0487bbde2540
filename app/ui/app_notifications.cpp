/*
 * Gives C++ and QML the same notification centre and emits posted in the thread the centre belongs
 * to. A post from that thread reaches direct connections before post returns; one from elsewhere
 * waits for its event loop, carrying its own copy of the name.
 */
#include "app/ui/app_notifications.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QThread>

namespace ls {

AppNotificationCenter::AppNotificationCenter(QObject* parent) : QObject(parent) {}

AppNotificationCenter& AppNotificationCenter::defaultCenter() {
  static auto* center = new AppNotificationCenter(nullptr);  // lives for the process, like the platform's
  return *center;
}

AppNotificationCenter* AppNotificationCenter::create(QQmlEngine*, QJSEngine*) {
  AppNotificationCenter* center = &defaultCenter();
  // Keeps the QML engine from deleting the shared centre when the engine goes away.
  QQmlEngine::setObjectOwnership(center, QQmlEngine::CppOwnership);
  return center;
}

void AppNotificationCenter::post(const QString& name) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this, name] { emit posted(name); }, Qt::QueuedConnection);
    return;
  }
  emit posted(name);
}

}  // namespace ls
