/*
 * Renders the main window once for each scene of a table, saves the picture as PNG and collects
 * what is wrong with it. A scene gets its own temporary database, design tokens and main object,
 * so nothing carries over from the one before. The window is loaded, resized, brought into the
 * scene's state and then given time to settle before it is grabbed and checked. The shared tokens
 * pointer refers to a local object, so it is set at the start of a scene and cleared on each way
 * out of it.
 */
#include "screenshots/shell_screenshots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

#include "app/shell/app_delegate.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/program_entry.h"
#include "app/shell/qml_engine_confinement.h"
#include "app/shell/shell_services.h"
#include "app/ui/app_notifications.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/app_updater.h"
#include "app/ui/design_tokens.h"
#include "core/storage/article_store.h"
#include "core/storage/dezav_idazirod.h"
#include "screenshots/panel_screenshots.h"
#include "screenshots/shell_sample_library.h"

namespace ls {
namespace {

// One picture to take. openArticle has an effect only together with sampleLibrary, since the
// article opened is the first of the samples.
struct Scene {
  const char* name;
  AppAppearance appearance;
  bool sampleLibrary;
  bool openArticle;
  bool sheet;
  QSize size;
};

const Scene kScenes[] = {
    {"empty-light", AppAppearance::light, false, false, false, {1280, 820}},
    {"empty-dark", AppAppearance::dark, false, false, false, {1280, 820}},
    {"library-light", AppAppearance::light, true, true, false, {1280, 820}},
    {"library-dark", AppAppearance::dark, true, true, false, {1280, 820}},
    {"sheet-light", AppAppearance::light, true, true, true, {1280, 820}},
    {"sheet-dark", AppAppearance::dark, true, true, true, {1280, 820}},
    {"library-light-small", AppAppearance::light, true, true, false, {900, 600}},
};

// Depth first, starting with the item itself, so the first match in child order wins when a name
// occurs twice. It follows the visual tree and not QObject parents. The start item must not be
// null.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
  if (from->objectName() == name) return from;
  for (QQuickItem* child : from->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

std::vector<std::string> checkPicture(const QImage& image, QQuickWindow& window, const QSize& size) {
  std::vector<std::string> problems = pictureProblems(image, size);
  // Without an image there is nothing more to learn from the layout, and the problems found so far
  // already tell of the failure.
  if (image.isNull()) return problems;
  for (std::string& problem : layoutProblems(window.contentItem())) problems.push_back(std::move(problem));
  // Cut off: every named part of the window lies inside it.
  const QRectF bounds(QPointF(0, 0), QSizeF(size));
  for (const char* name : {"libraryColumn", "readerColumn", "sheetCard", "articleList", "libraryTabs"}) {
    auto* item = findItem(window.contentItem()->parentItem() ? window.contentItem()->parentItem() : window.contentItem(),
                          QString::fromLatin1(name));
    // A part that is missing or hidden is no problem here: the sheet's card, for one, has no place
    // in scenes without a sheet.
    if (!item || !item->isVisible()) continue;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Half a pixel of tolerance absorbs fractional layout positions. In a window 1280 wide, a
    // right edge at 1280.4 passes and one at 1281 is reported. A part squeezed to less than one
    // pixel in either direction counts as cut off too, although it lies inside the bounds.
    if (!bounds.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect) || rect.width() < 1 || rect.height() < 1) {
      problems.push_back(std::string(name) + " is cut off");
    }
  }
  return problems;
}

// The content comes after the first frame and the library's rows from a worker.
bool waitUntilSettled(QQuickWindow& window, const LarkspanMain& main) {
  QElapsedTimer waited;
  waited.start();
  while (!mainWindowSettled(window, main)) {
    // Gives up after 30 seconds, so a window that never settles cannot hang the run. The 50 ms
    // limit on event processing below brings control back here to check the time.
    if (waited.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

}  // namespace

std::vector<ShellScreenshotResult> renderShellScreenshots(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // Qt takes the graphics API only before the first Quick window is made, so this stands ahead of
  // the loop.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  std::vector<ShellScreenshotResult> results;
  for (const Scene& scene : kScenes) {
    QTemporaryDir dir;
    auto services = StoreShellServices::open((std::filesystem::path(dir.path().toStdString()) / "larkspan.sqlite").string(),
                                             false, true);
    // The repair the opening started would otherwise judge the samples again while they are
    // written, and the pictures would show its marks or not by chance.
    if (const auto repair = services->startupImportQualityRepair()) repair->wait();
    std::vector<Article> samples;
    if (scene.sampleLibrary) samples = seedShellSampleLibrary(*services->articles());

    DesignTokens tokens{nullptr};
    // Pins what would otherwise depend on the machine, so that the scene's appearance alone
    // decides between light and dark.
    tokens.setSystemIsDark(false);
    tokens.setReduceMotion(true);
    DesignTokens::setShared(&tokens);
    tokens.setAppearance(scene.appearance);
    AppDelegate delegate;
    AppNotificationCenter notifications{nullptr};
    LarkspanMain::Environment environment;
    environment.channelDisplayName = "栖铃 开发版";
    environment.notifications = &notifications;
    // A lambda holding the unique_ptr itself could not be copied, so ownership travels as a raw
    // pointer and is taken up again when makeServices is called. That may happen once only: a
    // second call would create a second owner of the same object. From here on the services
    // pointer is null, which is why the samples are seeded earlier.
    ShellServices* raw = services.release();
    environment.makeServices = [raw] { return std::unique_ptr<ShellServices>(raw); };
    environment.makeUpdateController = [] {
      return std::make_unique<AppUpdateController>(nullptr, LinuxAppUpdater::factory(), [] { return true; });
    };
    LarkspanMain main(std::move(environment), delegate);

    ShellScreenshotResult result;
    // Set before the window is loaded, so that a scene which fails to load still names the picture
    // it was meant to give.
    result.file = folder / (std::string(scene.name) + ".png");
    {
      QQmlEngine engine;
      confineQmlEngine(engine);
      std::unique_ptr<QQuickWindow> window(loadMainWindow(engine, main));
      if (!window) {
        result.problems.push_back("the main window did not load");
        results.push_back(result);
        // This way out skips the end of the loop body, so the shared pointer has to be cleared
        // here as well, before the tokens go out of scope.
        DesignTokens::setShared(nullptr);
        continue;
      }
      // The unique_ptr owns the window. Without this the QML engine might treat it as its own and
      // delete it a second time.
      QQmlEngine::setObjectOwnership(window.get(), QQmlEngine::CppOwnership);
      window->resize(scene.size);
      if (scene.openArticle && !samples.empty()) main.root()->openArticle(samples.front().id);
      if (scene.sheet) main.root()->setShowHighlightLibrary(true);
      window->show();
      settleEvents();
      if (!waitUntilSettled(*window, main)) result.problems.push_back("the main window never showed its content");
      settleEvents();
      QImage image = window->grabWindow();
      result.problems = checkPicture(image, *window, scene.size);
      if (!image.isNull() && !image.save(QString::fromStdString(result.file.string()), "PNG")) {
        result.problems.push_back("the picture could not be written");
      }
      // The window goes before the engine that made it, and the events run once more so that
      // deferred deletions happen while engine and main object still exist.
      window.reset();
      settleEvents();
    }
    DesignTokens::setShared(nullptr);
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace ls
