// The settings window opens from the menu and stays open until the user closes it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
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

// In the settings window the menu bar's keys work as in the main window: Ctrl+W closes it and
// Ctrl+Q quits.
TEST_F(Journey, SettingsWindowJourneyTheMenuBarsKeysWorkInIt) {
  const auto open = [this]() -> QWindow* {
    window().requestActivate();
    if (!waitUntil([this] { return window().isActive(); })) return nullptr;
    press(Qt::Key_Comma, Qt::ControlModifier);
    QWindow* settings = nullptr;
    if (!waitUntil([&] { return (settings = settingsWindow()) != nullptr; })) return nullptr;
    settings->requestActivate();
    return waitUntil([&] { return settings->isActive(); }) ? settings : nullptr;
  };
  // The press closes the settings window, so the release goes where the focus went, as on a
  // display (offscreen, one sent to the closed window can crash inside Qt).
  const auto chord = [this](QWindow* target, Qt::Key key) {
    QTest::keyPress(target, key, Qt::ControlModifier);
    QTest::keyRelease(&window(), key, Qt::ControlModifier);
  };
  QWindow* settings = open();
  ASSERT_NE(settings, nullptr);
  chord(settings, Qt::Key_W);
  EXPECT_TRUE(waitUntil([] { return settingsWindow() == nullptr; }));
  EXPECT_TRUE(window().isVisible());

  settings = open();
  ASSERT_NE(settings, nullptr);
  QSignalSpy quit(&app().engine(), &QQmlEngine::quit);
  chord(settings, Qt::Key_Q);
  EXPECT_EQ(quit.count(), 1);
}

}  // namespace
}  // namespace ls::test
