// The settings window opens from the menu and stays open until the user closes it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QWindow>

#include "tests/journey/journey.h"

namespace ls::test {
namespace {

QWindow* settingsWindow() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isVisible() && window->title().endsWith(QStringLiteral("设置"))) return window;
  }
  return nullptr;
}

TEST_F(Journey, SettingsWindowJourneyTheWindowStaysOpenAfterTheEngineCollectsGarbage) {
  // The menu's "设置…" (Ctrl+,).
  QObject* action = window().findChild<QObject*>(QStringLiteral("settingsAction"));
  ASSERT_NE(action, nullptr);
  QMetaObject::invokeMethod(action, "trigger");
  ASSERT_TRUE(waitUntil([] { return settingsWindow() != nullptr; }));
  // The scripting engine collects garbage whenever it likes; on a real display that came within
  // a hundred milliseconds of the window opening.
  app().engine().collectGarbage();
  for (int turn = 0; turn < 10; ++turn) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  EXPECT_NE(settingsWindow(), nullptr);
  EXPECT_TRUE(root().property("showSettings").toBool());
}

}  // namespace
}  // namespace ls::test
