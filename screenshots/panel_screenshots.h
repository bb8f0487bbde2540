#pragma once

// Pictures of single panels and sheets, rendered offscreen beside the main window's scenes.
// Each feature lists its scenes in a function of its own; screenshot_catalog.cpp gathers them.

#include <QSize>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/app_appearance.h"
#include "screenshots/shell_screenshots.h"

class QImage;
class QObject;
class QQmlEngine;
class QQuickItem;

namespace ls {

struct PanelScreenshot {
  std::string name;  // the picture's file name without ".png"
  AppAppearance appearance = AppAppearance::light;
  QSize size{900, 640};
  // Creates the scene's models parented to `owner` and returns the view: an item, which is shown
  // in a window of `size`, or a window of its own. The shell's QML module is already registered.
  std::function<QObject*(QQmlEngine& engine, QObject* owner)> make;
  // Runs once the view is shown, before the picture is taken (open a popup, type a query...).
  std::function<void(QObject* view)> afterShow;
};

// Every feature's panel scenes, in the order they are rendered.
std::vector<PanelScreenshot> panelScreenshotCatalog();

std::vector<ShellScreenshotResult> renderPanelScreenshots(const std::vector<PanelScreenshot>& scenes,
                                                          const std::filesystem::path& folder);

// Why a rendered picture is unusable: not `size` (in device-independent pixels), or blank.
std::vector<std::string> pictureProblems(const QImage& image, const QSize& size);
// The shown items a layout placed past its own sides, under `root`: what they need is more than
// the layout has, so they run over its frame or under their neighbours.
std::vector<std::string> layoutProblems(const QQuickItem* root);

// Lets bindings, layouts and queued calls settle.
void settleEvents();
// Turns the event loop until `done` holds (a model's read off the interface thread is in), for
// `limitMs` at most; whether it held.
bool settleUntil(const std::function<bool()>& done, int limitMs = 10000);
// For a panel that builds the rows in sight a few a frame, or loads its content asynchronously:
// until it has built them.
void settleStagedRows(QObject* view);

}  // namespace ls
