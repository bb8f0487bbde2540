/*
 * Renders scenes to PNG files one after another and collects what is wrong with each picture. For
 * a scene it installs design tokens, builds an engine and an owner for the models, calls make,
 * shows the view in a window, lets events settle, runs afterShow, grabs the window and checks
 * pixels and layout. Everything made for a scene is torn down before the next one starts, because
 * the design tokens are shared process-wide. Problems are returned as text, and a failing scene
 * does not stop the rest.
 */
#include "screenshots/panel_screenshots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <memory>

#include "app/shell/qml_engine_confinement.h"
#include "app/shell/shell_qml_module.h"
#include "app/ui/control_palette.h"
#include "app/ui/design_tokens.h"

namespace ls {

void settleEvents() {
  // Several rounds, because handling one event can post another. Deferred deletes are sent
  // explicitly, since processEvents() alone may leave deleteLater() objects waiting for an outer
  // event loop.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

void settleStagedRows(QObject* view) {
  // A busy machine builds an asynchronous loader's content later than a frame or two.
  settleUntil([view] {
    // Reading a property the view does not have gives an invalid QVariant, which counts as ready.
    // A view with neither property passes at once; one with only "rowsStaged" waits for that
    // alone.
    const QVariant staged = view->property("rowsStaged");
    const QVariant ready = view->property("contentReady");
    return (!staged.isValid() || staged.toBool()) && (!ready.isValid() || ready.toBool());
  });
  settleEvents();
}

bool settleUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds returns true without
  // turning the loop. The limit is checked between turns, so a slow event handler can overrun it.
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

std::vector<std::string> pictureProblems(const QImage& image, const QSize& size) {
  std::vector<std::string> problems;
  if (image.isNull()) return {"nothing was rendered"};
  const qreal ratio = image.devicePixelRatio();
  // The size is in device-independent pixels and the image in physical ones: a width of 900 at a
  // ratio of 1.5 must give 1350.
  if (image.width() != qRound(size.width() * ratio) || image.height() != qRound(size.height() * ratio)) {
    problems.push_back("the picture is " + std::to_string(image.width()) + "x" + std::to_string(image.height()) +
                       ", not the window's size");
  }
  // Blank: (nearly) one colour everywhere.
  QHash<QRgb, qint64> histogram;
  for (int y = 0; y < image.height(); y += 2) {
    // Reading the line as QRgb needs a format with 32 bits per pixel. Every second pixel of every
    // second row is counted, about a quarter of the picture.
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += 2) ++histogram[line[x]];
  }
  qint64 total = 0, largest = 0;
  for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
    total += it.value();
    largest = std::max(largest, it.value());
  }
  // Blank means fewer than 16 colours, or one colour on more than 99.5% of the samples. A 520x560
  // picture at ratio 1 has 260 * 280 = 72800 samples, so 72437 of one colour is blank and 72436 is
  // not.
  if (histogram.size() < 16 || largest > total * 995 / 1000) problems.push_back("the picture is blank");
  return problems;
}

namespace {

// A tool tip is a popup and not an item, so it is looked for as the QObject parent, not as the
// visual parent.
bool unseen(const QQuickItem* item) {
  return !item->isVisible() || item->opacity() == 0 || (item->parent() && item->parent()->inherits("QQuickToolTip"));
}

void collectPastTheirLayout(const QQuickItem* item, std::vector<std::string>& found) {
  // Ends the whole branch: children of an unseen item are not checked either.
  if (unseen(item)) return;
  const bool layout = item->inherits("QQuickLayout");
  const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  for (const QQuickItem* child : item->childItems()) {
    if (layout && !unseen(child) && child->width() > 0) {
      const QRectF at = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
      // Compares left and right sides in scene coordinates, with one pixel allowed for rounding.
      // In a layout from 0 to 300, a child ending at 301 passes and one ending at 301.5 is
      // reported. Overflow at the top or bottom is not looked at.
      if (at.left() < rect.left() - 1 || at.right() > rect.right() + 1) {
        const QString name = child->objectName().isEmpty() ? child->property("text").toString() : child->objectName();
        found.push_back((name.isEmpty() ? QString::fromLatin1(child->metaObject()->className()) : name.left(40))
                            .toStdString() +
                        " lies past its layout (x " + std::to_string(int(at.left())) + " to " +
                        std::to_string(int(at.right())) + " in " + std::to_string(int(rect.left())) + " to " +
                        std::to_string(int(rect.right())) + ")");
      }
    }
    // Goes down through items that are not layouts too, since a layout can sit at any depth.
    collectPastTheirLayout(child, found);
  }
}

}  // namespace

std::vector<std::string> layoutProblems(const QQuickItem* root) {
  std::vector<std::string> found;
  if (root) collectPastTheirLayout(root, found);
  return found;
}

namespace {

ShellScreenshotResult renderOne(const PanelScreenshot& scene, const std::filesystem::path& folder) {
  ShellScreenshotResult result;
  result.file = folder / (scene.name + ".png");
  DesignTokens tokens{nullptr};
  tokens.setSystemIsDark(false);
  tokens.setReduceMotion(true);
  // The shared pointer refers to this local object, so it is cleared before the function returns,
  // after the inner block has destroyed the view and the engine that may read it.
  DesignTokens::setShared(&tokens);
  tokens.setAppearance(scene.appearance);
  {
    // Declared before the engine and so destroyed after it: the models parented here outlive the
    // QML engine whose bindings read them.
    QObject owner;
    QQmlEngine engine;
    confineQmlEngine(engine);
    registerShellQmlModule(engine);
    QObject* view = scene.make ? scene.make(engine, &owner) : nullptr;
    if (!view) {
      result.problems.push_back("the view did not load");
    } else {
      // A view that is a window of its own is shown as it is; an item gets a window of the size.
      std::unique_ptr<QQuickWindow> host;
      QQuickWindow* window = qobject_cast<QQuickWindow*>(view);
      if (!window) {
        auto* item = qobject_cast<QQuickItem*>(view);
        host = std::make_unique<QQuickWindow>();
        host->setColor(tokens.lsBgApp());
        // As the app's windows do (ControlPalette in their QML).
        followTokensInControlPalette(*host, tokens);
        if (item) {
          item->setParentItem(host->contentItem());
          item->setSize(QSizeF(scene.size));
        }
        window = host.get();
      }
      // Keeps the QML engine's garbage collector from deleting the view, which is deleted by hand
      // below.
      QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
      window->resize(scene.size);
      window->show();
      settleEvents();
      if (scene.afterShow) {
        scene.afterShow(view);
        settleEvents();
      }
      const QImage image = window->grabWindow();
      // This assignment replaces the list, so it has to come before the layout and saving problems
      // are appended.
      result.problems = pictureProblems(image, scene.size);
      for (std::string& problem : layoutProblems(window->contentItem())) result.problems.push_back(std::move(problem));
      // A picture with problems is still written, so it can be looked at; a null image is not.
      if (!image.isNull() && !image.save(QString::fromStdString(result.file.string()), "PNG")) {
        result.problems.push_back("the picture could not be written");
      }
      window->hide();
      // The item is not owned by its host window: it goes first, then the window.
      delete view;
      host.reset();
      settleEvents();
    }
  }
  DesignTokens::setShared(nullptr);
  return result;
}

}  // namespace

std::vector<ShellScreenshotResult> renderPanelScreenshots(const std::vector<PanelScreenshot>& scenes,
                                                          const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  // Has to be set before the first window is created. The software renderer draws without a GPU.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  std::vector<ShellScreenshotResult> results;
  for (const PanelScreenshot& scene : scenes) results.push_back(renderOne(scene, folder));
  return results;
}

}  // namespace ls
