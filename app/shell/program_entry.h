#pragma once

// The program: starts the application, decides what the main window shows and runs until the
// app quits. The executable's main() is this call alone.

#include <QString>

#include <functional>

class QGuiApplication;
class QQmlEngine;
class QQuickWindow;

namespace ls {

class LarkspanMain;

// `windowLoaded` (for the start-up measure) sees the main window once it is loaded, before the
// event loop runs.
using MainWindowLoaded = std::function<void(QQuickWindow&, LarkspanMain&)>;
int runLarkspan(int argc, char** argv, const MainWindowLoaded& windowLoaded = {});

// Style, fonts and names every window of the app shares; call once after the application exists.
void configureShellApplication(QGuiApplication& app);

// Loads the main window over `main` into the engine; none when it cannot be loaded (the engine's
// warnings say why). Its first frame shows the window's frame alone; its content is made right
// after that frame (or earlier through showMainWindowContent).
// Rows show the shipped site pictures; with `siteIconDownloads` every host's icon is fetched too
// (the running app; tests and screenshots never reach the network).
QQuickWindow* loadMainWindow(QQmlEngine& engine, LarkspanMain& main, bool siteIconDownloads = false);
void showMainWindowContent(QQuickWindow& window);
bool mainWindowContentShown(const QQuickWindow& window);
// The content is made and the library's first read has landed.
bool mainWindowSettled(const QQuickWindow& window, const LarkspanMain& main);

// Runs `action` once on the window's thread after the window's first frame is on screen.
void afterFirstFrame(QQuickWindow& window, std::function<void()> action);

}  // namespace ls
