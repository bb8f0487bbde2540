// The reader with a focus round as the window wires it: the top bar's sanctuary entries and the
// round's layer over a reader pane on a private service object, light and dark.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

#include "app/reader/reader_pane_model.h"
#include "app/sanctuary/reader_sanctuary_controller.h"
#include "app/shell/reader_services.h"
#include "app/shell/sanctuary_app_wiring.h"
#include "app/shell/reader_companions_wiring.h"
#include "app/services/app_boot_simulation.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/ui/article_list_selection.h"
#include "app/services/web_engine_parts.h"
#include "core/defaults/user_defaults.h"
#include "core/storage/article_store.h"
#include "screenshots/panel_screenshots.h"

namespace ls {
namespace {

// The scenes' pages go to a private cache folder removed when the program ends; the profile
// outlives the pages that used it.
const WebEngineParts& sceneWebEnvironment() {
  static QTemporaryDir folder;
  static const WebEngineParts& parts = [] () -> const WebEngineParts& {
    const WebEngineParts& web = webEngineParts();
    web.useReaderEnvironment(folder.path().toStdString(), (folder.path() + QStringLiteral("/images")).toStdString());
    return web;
  }();
  return parts;
}

class FocusRoundScene : public QObject {
 public:
  explicit FocusRoundScene(QObject* owner) : QObject(owner) {
    services = AppBootSimulation::boot(dir.filePath(QStringLiteral("larkspan.sqlite")).toStdString());
    ArticleStore::CreateInput input;
    input.title = "慢下来读一篇长文：本地优先的阅读习惯";
    input.sourceUrl = "https://www.example.com/deep-reading";
    input.content = "把文章收进本地，安静地读完。";
    input.contentHtml = "<p>把文章收进本地，安静地读完。</p>";
    articleId = services->graph().articles->create(input).id;
    const WebEngineParts& web = sceneWebEnvironment();
    ReaderPaneModel::Environment paneEnvironment;
    paneEnvironment.cachesRoot = web.readerCachesRoot();
    paneEnvironment.schemeHandler = &web.readerPages();
    pane = std::make_unique<ReaderPaneModel>(readerServicesOf(services->graph()), selection, std::move(paneEnvironment));
    ReaderSanctuaryWindowContext context;
    context.selection = &selection;
    context.defaults = std::make_shared<UserDefaults>((dir.path() + QStringLiteral("/defaults.json")).toStdString());
    ReaderSanctuaryEnvironment env = makeReaderSanctuaryEnvironment(*services, std::move(context));
    // The scene shows a timed round whatever the gate says.
    env.pomodoroEnabled = [] { return true; };
    controller = std::make_unique<ReaderSanctuaryController>(std::move(env));
    connectReaderToSanctuary(*pane, *controller);
  }
  ~FocusRoundScene() override {
    controller.reset();
    pane.reset();
    services.reset();
  }

  QTemporaryDir dir;
  std::unique_ptr<AppServices> services;
  ArticleListSelection selection;
  std::unique_ptr<ReaderPaneModel> pane;
  std::unique_ptr<ReaderSanctuaryController> controller;
  std::int64_t articleId = 0;
};

void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

PanelScreenshot scene(std::string name, AppAppearance appearance) {
  auto shown = std::make_shared<QPointer<FocusRoundScene>>();
  PanelScreenshot screenshot;
  screenshot.name = std::move(name);
  screenshot.appearance = appearance;
  screenshot.size = QSize(1100, 560);
  screenshot.make = [shown](QQmlEngine& engine, QObject* owner) -> QObject* {
    auto* state = new FocusRoundScene(owner);
    *shown = state;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Tindrel.Reader\nimport Tindrel.Sanctuary\n"
        "Item {\n required property var pane\n required property var sanctuary\n"
        " ReaderPane { anchors.fill: parent; pane: parent.pane; sanctuary: parent.sanctuary }\n"
        " SanctuaryReaderLayer { anchors.fill: parent; controller: parent.sanctuary }\n}\n",
        QUrl(QStringLiteral("qrc:/FocusRoundScene.qml")));
    return component.createWithInitialProperties(
        {{QStringLiteral("pane"), QVariant::fromValue<QObject*>(state->pane.get())},
         {QStringLiteral("sanctuary"), QVariant::fromValue<QObject*>(state->controller.get())}});
  };
  screenshot.afterShow = [shown](QObject*) {
    FocusRoundScene* state = shown->data();
    if (!state) return;
    state->selection.setArticleId(state->articleId);
    // The page is shown once it has loaded and painted.
    QElapsedTimer waited;
    waited.start();
    while (!state->pane->webviewVisible() && waited.elapsed() < 30000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    settle(800);
    state->controller->pressGrowthPoint();
    settle(1200);
  };
  return screenshot;
}

}  // namespace

std::vector<PanelScreenshot> sanctuaryWiringScreenshots() {
  return {
      scene("sanctuary-reader-round-light", AppAppearance::light),
      scene("sanctuary-reader-round-dark", AppAppearance::dark),
  };
}

}  // namespace ls
