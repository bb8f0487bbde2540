#include "app/shell/program_entry.h"

#include <QFont>
#include <QPointer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include "app/library/library_sidebar_model.h"
#include "app/library/site_icon_image_provider.h"
#include "app/shell/larkspan_application.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/library_update.h"
#include "app/shell/shell_qml_module.h"
#include "app/shell/single_instance.h"
#include "app/ui/design_tokens.h"
#include "app/ui/scene_graph_choice.h"
#include "app/services/freed_memory.h"
#include "app/services/web_engine_parts.h"
#include "core/channel/distribution_channel.h"
#include "core/log/log.h"

namespace ls {

namespace {

// Null when another start of this channel runs; it has been asked to show its window.
std::unique_ptr<SingleInstance> claimSingleInstance() {
  std::filesystem::path folder;
  try {
    folder = DistributionChannel::current().applicationSupportDirectory();
  } catch (const std::exception& error) {
    logger("shell").error(std::string("no folder to hold the app's place in: ") + error.what());
  }
  return SingleInstance::claim(folder);
}

// Builds what the asynchronous loaders make a few milliseconds at a time, the event loop turning
// between steps. The window's own controller, where frames are drawn on this thread (the software
// renderer), built for two thirds of a frame at once, and with the frame drawn after it the window
// answered nothing for longer than a frame.
class SteppedIncubationController final : public QObject, public QQmlIncubationController {
 public:
  explicit SteppedIncubationController(QObject* parent) : QObject(parent) {
    steps_.setTimerType(Qt::PreciseTimer);
    steps_.setInterval(kPauseMs);
    connect(&steps_, &QTimer::timeout, this, [this] {
      incubateFor(kStepMs);
      if (incubatingObjectCount() == 0) steps_.stop();
    });
  }

 protected:
  void incubatingObjectCountChanged(int count) override {
    if (count > 0 && !steps_.isActive()) steps_.start();
  }

 private:
  static constexpr int kStepMs = 4;
  static constexpr int kPauseMs = 1;
  QTimer steps_;
};

}  // namespace

void configureShellApplication(QGuiApplication& app) {
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  DesignTokens probe{nullptr};
  QFont font(probe.fontFamily());
  font.setPixelSize(probe.lsBody().pixelSize());
  app.setFont(font);
}

QQuickWindow* loadMainWindow(QQmlEngine& engine, LarkspanMain& main, bool siteIconDownloads) {
  registerShellQmlModule(engine);
  if (!engine.imageProvider(QLatin1String(SiteIconImageProvider::name))) {
    engine.addImageProvider(QLatin1String(SiteIconImageProvider::name),
                            new SiteIconImageProvider(siteIconDownloads ? SiteIconImageProvider::liveFetch()
                                                                        : SiteIconImageProvider::Fetch()));
  }
  if (LarkspanRootModel* root = main.root()) {
    using SiteIcons = LibrarySidebarModel::Dependencies::SiteIcons;
    root->library()->setSiteIcons(siteIconDownloads ? SiteIcons::all : SiteIcons::shipped);
  }
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Shell/Main.qml")));
  if (component.isError()) {
    logger("shell").error("main window failed to load: " + component.errorString().toStdString());
    return nullptr;
  }
  QObject* object = component.createWithInitialProperties({{QStringLiteral("main"), QVariant::fromValue(&main)}});
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (!window) {
    logger("shell").error("main window failed to load: " + component.errorString().toStdString());
    delete object;
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(window, QQmlEngine::JavaScriptOwnership);
  // Without one every asynchronous loader builds its panel at once, holding the window up.
  if (!engine.incubationController()) engine.setIncubationController(new SteppedIncubationController(window));
  afterFirstFrame(*window, [window] { showMainWindowContent(*window); });
  return window;
}

void showMainWindowContent(QQuickWindow& window) { QMetaObject::invokeMethod(&window, "showContent"); }

bool mainWindowContentShown(const QQuickWindow& window) { return window.property("contentShown").toBool(); }

bool mainWindowSettled(const QQuickWindow& window, const LarkspanMain& main) {
  if (!mainWindowContentShown(window)) return false;
  LarkspanRootModel* root = main.root();
  return !root || !root->library()->loading();
}

void afterFirstFrame(QQuickWindow& window, std::function<void()> action) {
  // The frame may be swapped on the render thread; the action runs on the window's thread, and
  // frames already queued behind the first one find it done.
  auto done = std::make_shared<bool>(false);
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [done, connection, action = std::move(action)] {
        if (*done) return;
        *done = true;
        QObject::disconnect(*connection);
        action();
      },
      Qt::QueuedConnection);
}

int runLarkspan(int argc, char** argv, const MainWindowLoaded& windowLoaded) {
  limitMemoryPoolsBeforeThreads();
  // The web engine itself is loaded when something first needs it, after the window shows.
  prepareWebEngineBeforeApplication();
  chooseSceneGraphBeforeApplication();
  QGuiApplication app(argc, argv);
  configureShellApplication(app);
  std::unique_ptr<SingleInstance> instance = claimSingleInstance();
  if (!instance) return 0;
  // A later start brings forward the window there is: the library update's while it runs (it is
  // answered meanwhile), then the main one.
  QPointer<QQuickWindow> window;
  QObject::connect(instance.get(), &SingleInstance::activationRequested, &app, [&window] {
    QWindow* shown = libraryUpdateWindow();
    if (!shown) shown = window.data();
    if (!shown) return;
    if (shown->windowStates() & Qt::WindowMinimized) {
      shown->showNormal();
    } else {
      shown->show();
    }
    shown->raise();
    shown->requestActivate();
  });
  LarkspanApplication application;
  if (application.quitDuringUpdate()) return 0;
  window = application.window();
  if (!window) return 1;
  QObject::connect(&application.engine(), &QQmlEngine::quit, &app, &QGuiApplication::quit);
  window->requestActivate();
  if (windowLoaded) windowLoaded(*window, application.main());
  return app.exec();
}

}  // namespace ls
