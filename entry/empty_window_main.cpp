// The start-up measure's baseline: an empty Qt Quick window, started and timed as the app is
// (LarkspanScreenshots --startup runs it). Prints "first-frame <ns>" and quits at its first frame.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "screenshots/first_frame_probe.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData("import QtQuick\nWindow { width: 1280; height: 820; visible: true; Rectangle { anchors.fill: parent } }");
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;
  ls::startup_probe::atNextFrame(*window, "first-frame", [] { QCoreApplication::quit(); });
  return app.exec();
}
