// The reader's panel scenes: a Chinese article and an English one shown beside its translation,
// light and dark, the paste repair sheet opened from the library column's row menu, the import
// records and the knowledge export card opened from the overflow menu, the notes drawer opened
// from the top bar, the banner after completing an article, and the empty reader, each over a
// private service object and a private reader cache.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

#include "app/library/library_article_source.h"
#include "app/library/library_import_run_model.h"
#include "app/library/library_sidebar_model.h"
#include "app/shell/app_services_notes.h"
#include "app/notes/notes_window.h"
#include "app/shell/reader_companions_wiring.h"
#include "app/reader/reader_pane_model.h"
#include "app/shell/reader_panel_models.h"
#include "app/reader/reader_web_view_host.h"
#include "app/services/app_boot_simulation.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/shell/reader_services.h"
#include "app/ui/article_list_selection.h"
#include "app/services/web_engine_parts.h"
#include "core/importing/import_attempt_store.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "screenshots/panel_screenshots.h"

namespace ls {
namespace {

// Selects both what make builds and what afterShow does to it; most values differ only in
// afterShow.
enum class Content { chinese, english, pasteRepair, importRecords, exportCard, notesDrawer, completed, empty };

Article storeChinese(const ArticleStore& store) {
  ArticleStore::CreateInput input;
  input.title = "慢下来读一篇长文：本地优先的阅读习惯";
  input.sourceUrl = "https://www.example.com/deep-reading";
  input.content = "把文章收进本地，安静地读完。";
  input.contentHtml =
      "<h1>慢下来读一篇长文</h1>"
      "<p>信息流把注意力切成碎片。把值得读的长文收进本地资料库，关掉通知，给它一段完整的时间，"
      "往往比刷十篇短讯收获更多。</p>"
      "<h2>为什么是本地</h2>"
      "<p>文章、摘抄与笔记都保存在自己的电脑上：没有网络也能读，搜索也只在本机进行。</p>"
      "<blockquote><p>读书之法，在循序而渐进，熟读而精思。</p></blockquote>"
      "<ul><li>选中文字即可保存摘抄</li><li>按 j / k 在段落间移动</li><li>读完后按 e 标记完成</li></ul>"
      "<p>当你读到末尾，完成按钮会亮起来，提醒你为这篇文章画上句号。</p>";
  // The returned article carries the id that the scenes later select, repair and attach highlights
  // to.
  return store.create(input);
}

// The original and the translation each have three paragraphs in the same order, so they can be
// paired side by side. Keep the counts equal when editing either text.
Article storeEnglish(const ArticleStore& store) {
  ArticleStore::CreateInput input;
  input.title = "Why local-first software matters";
  input.sourceUrl = "https://example.org/local-first";
  input.sourceLanguage = "en";
  input.content = "Local-first software keeps your data on your own machine.";
  input.contentHtml =
      "<p>Local-first software keeps your data on your own machine, so it works offline and stays yours.</p>"
      "<p>Sync becomes an addition rather than a requirement: the app is fast because it never waits for a "
      "server.</p><p>Your library outlives any single service.</p>";
  input.translatedContent =
      "<p>本地优先的软件把数据留在你自己的电脑上，因此离线也能用，数据始终属于你。</p>"
      "<p>同步成了锦上添花而不是前提：应用之所以快，是因为它从不等待服务器。</p>"
      "<p>你的资料库会比任何一个服务活得更久。</p>";
  return store.create(input);
}

// The pages of every scene go to one private cache folder, removed when the program ends; the
// profile outlives the pages that used it.
const WebEngineParts& screenshotWebEnvironment() {
  // Declared ahead of the initializer below, which reads its path. As a static it stays until the
  // program ends, not just until a scene does.
  static QTemporaryDir folder;
  // A function-local static is initialized once, so the reader environment is set up for the first
  // scene and reused by every later one.
  static const WebEngineParts& parts = [] () -> const WebEngineParts& {
    const WebEngineParts& web = webEngineParts();
    // The views' surfaces take the process's profile.
    web.useReaderEnvironment(folder.path().toStdString(), (folder.path() + QStringLiteral("/article-images")).toStdString());
    return web;
  }();
  return parts;
}

// What one scene keeps alive while it is shown.
class ReaderScene : public QObject {
 public:
  explicit ReaderScene(QObject* owner) : QObject(owner) {
    // Each scene boots over its own database file, so records and highlights seeded for one scene
    // do not show up in another.
    services = AppBootSimulation::boot(dir.filePath(QStringLiteral("larkspan.sqlite")).toStdString());
    chinese = storeChinese(*services->graph().articles);
    english = storeEnglish(*services->graph().articles);
    const WebEngineParts& web = screenshotWebEnvironment();
    ReaderPaneModel::Environment environment;
    environment.cachesRoot = web.readerCachesRoot();
    environment.schemeHandler = &web.readerPages();
    AppServices* app = services.get();
    // Captures the plain services pointer, not the scene. It stays valid because the destructor
    // drops the pane before the services.
    environment.repairArticle = [app](std::int64_t id, QString title, QString html) {
      return app->repairArticle(id, std::move(title), std::move(html));
    };
    pane = std::make_unique<ReaderPaneModel>(readerServicesOf(services->graph()), selection, std::move(environment));
    pane->setPanelModels(readerPanelModels(*services));
    // The window's notes drawer, as the reader's notes button reaches it.
    notesServices = std::make_shared<AppServicesNotes>(*services);
    const ArticleStore* store = services->graph().articles.get();
    // One service object fills both service parameters. The title lookup holds a plain pointer to
    // the article store, which is why the notes must go before the services; an id without an
    // article gives an empty title.
    notes = std::make_unique<NotesWindow>(notesServices, notesServices, &selection, [store](std::int64_t id) {
      const auto article = store->get(id);
      return article ? QString::fromStdString(article->title) : QString();
    });
    // Needs both objects to exist, so it comes last. Through this connection a click on the
    // reader's notes button can open the drawer.
    connectReaderToNotesDrawer(*pane, *notes);
  }

  // A few imports of the last days for the records, and two highlights for the export card.
  void seedRecordsAndHighlights() {
    const ServiceGraph& graph = services->graph();
    const Timestamp now = graph.clock->now();
    struct Seed {
      const char* domain;
      ImportAttemptResult result;
      std::optional<ImportFailureCode> failure;
      int count;
    };
    const Seed seeds[] = {
        {"mp.weixin.qq.com", ImportAttemptResult::ok, std::nullopt, 6},
        {"example.com", ImportAttemptResult::ok, std::nullopt, 3},
        {"example.com", ImportAttemptResult::needsReview, std::nullopt, 1},
        {"zhuanlan.example.cn", ImportAttemptResult::failed, ImportFailureCode::timeout, 2},
    };
    int minutes = 0;
    for (const Seed& seed : seeds) {
      for (int i = 0; i < seed.count; ++i) {
        ImportAttempt attempt;
        attempt.domain = seed.domain;
        attempt.sourceUrl = std::string("https://") + seed.domain + "/a" + std::to_string(i);
        attempt.result = seed.result;
        attempt.entryPoint = ImportEntryPoint::chromeExtension;
        attempt.failureCode = seed.failure;
        // Failed attempts get a reason and a content length of 0; the others keep the default
        // reason and a length of 3200.
        if (seed.failure) attempt.failureReason = "timeout";
        attempt.contentLength = seed.failure ? 0 : 3200;
        attempt.durationMilliseconds = 1800;
        // Each attempt lies 37 minutes before the previous one, across all seeds: the first is 37
        // minutes old and the twelfth 12 * 37 = 444 minutes, or 7 hours 24 minutes.
        attempt.occurredAt = now - std::chrono::minutes(minutes += 37);
        graph.importAttempts->record(attempt);
      }
    }
    for (const char* excerpt : {"把值得读的长文收进本地资料库，关掉通知，给它一段完整的时间。",
                                "读书之法，在循序而渐进，熟读而精思。"}) {
      HighlightStore::Input input;
      input.articleId = chinese.id;
      input.excerpt = excerpt;
      graph.highlights->create(input);
    }
  }
  ~ReaderScene() override {
    // The drawer keeps unsaved text through the services as it goes.
    notes.reset();
    // The pane follows the notes and goes before the services, because its repair callback points
    // into them.
    pane.reset();
    notesServices.reset();
    // Last of the four, since the others were built over it. The selection and the temporary
    // folder are destroyed after this body, so the database file still exists while the services
    // shut down.
    services.reset();
  }

  // Declared first so that it is destroyed last among the members, and so that its path is ready
  // when the constructor body boots the services.
  QTemporaryDir dir;
  std::unique_ptr<AppServices> services;
  // Shared by the pane and the notes window, so one setArticleId() call reaches both. It is
  // declared before them and outlives them.
  ArticleListSelection selection;
  std::unique_ptr<ReaderPaneModel> pane;
  std::shared_ptr<AppServicesNotes> notesServices;
  std::unique_ptr<NotesWindow> notes;
  Article chinese;
  Article english;
  LibrarySidebarModel* library = nullptr;  // the paste repair scene's column
};

// Builds one scene whose two callbacks work as a pair: make creates the ReaderScene and stores it
// in a shared slot, and afterShow finds it there and drives it into the wanted state. The renderer
// has to call them in that order.
PanelScreenshot scene(std::string name, AppAppearance appearance, Content content) {
  // The shared pointer lets copies of the callbacks use one slot, since std::function copies its
  // captures. The QPointer inside turns null when the owner deletes the scene, so the slot does
  // not dangle.
  auto shown = std::make_shared<QPointer<ReaderScene>>();
  PanelScreenshot screenshot;
  screenshot.name = std::move(name);
  screenshot.appearance = appearance;
  // The notes drawer needs the room the main window gives it, or its sheet scrolls.
  screenshot.size = content == Content::notesDrawer ? QSize(1100, 860) : QSize(1100, 760);
  screenshot.make = [shown, content](QQmlEngine& engine, QObject* owner) -> QObject* {
    auto* state = new ReaderScene(owner);
    *shown = state;
    QQmlComponent component(&engine);
    if (content == Content::pasteRepair) {
      // The window's two columns with the repair sheet over both, opened from the library's row menu.
      LibrarySidebarModel::Dependencies deps;
      deps.source = std::make_shared<ArticleStoreLibrarySource>(state->services->graph().articles, nullptr, nullptr);
      deps.readSmartSort = [] { return false; };
      auto* library = new LibrarySidebarModel(std::move(deps), state);
      library->reload();
      // Waits for the reload to finish, so the rows are there before the open article is marked.
      // The result is not checked: after the default limit of 10 seconds the scene goes on with
      // what it has.
      settleUntil([library] { return !library->working(); });
      library->setOpenArticleId(state->chinese.id);
      // Ties the library's request to the reader's repair sheet. With the pane as receiver, Qt
      // drops the connection when the pane is destroyed.
      QObject::connect(library, &LibrarySidebarModel::pasteRepairRequested, state->pane.get(),
                       &ReaderPaneModel::openPasteRepair);
      state->library = library;
      // The scene is composed from inline QML; the URL serves as its base address and names it in
      // error messages. At the scene's width of 1100 the library column takes 300 and the reader
      // the remaining 800, while the repair card covers both.
      component.setData(
          "import QtQuick\nimport Tindrel.Library\nimport Tindrel.Reader\n"
          "Item {\n required property var pane\n required property var library\n required property var importRun\n"
          " LibrarySidebar { id: column; width: 300; height: parent.height; library: parent.library;"
          " importRun: parent.importRun }\n"
          " ReaderPane { x: column.width; width: parent.width - column.width; height: parent.height; pane: parent.pane }\n"
          " PasteRepairCard { anchors.fill: parent; pane: parent.pane }\n}\n",
          QUrl(QStringLiteral("qrc:/PasteRepairScene.qml")));
      // The three properties are declared required, so they have to be supplied at creation;
      // without one of them no object is created and the scene is reported as not loaded.
      return component.createWithInitialProperties(
          {{QStringLiteral("pane"), QVariant::fromValue(state->pane.get())},
           {QStringLiteral("library"), QVariant::fromValue<QObject*>(library)},
           {QStringLiteral("importRun"), QVariant::fromValue<QObject*>(new LibraryImportRunModel(state))}});
    }
    // The notes drawer is the window's sheet over the reader, as the main window lays it.
    component.setData(
        "import QtQuick\nimport Tindrel.Shell\nimport Tindrel.Reader\nimport Tindrel.Notes\n"
        "Item {\n id: scene\n required property var pane\n required property var notes\n"
        " ReaderPane { anchors.fill: parent; pane: scene.pane }\n"
        " LSSheet {\n  anchors.fill: parent\n  bare: true\n  visible: scene.notes.showDrawer\n"
        "  onDismissed: scene.notes.drawer.close()\n  NotesDrawer { drawerModel: scene.notes.drawer }\n }\n}\n",
        QUrl(QStringLiteral("qrc:/ReaderScene.qml")));
    return component.createWithInitialProperties({{QStringLiteral("pane"), QVariant::fromValue(state->pane.get())},
                                                  {QStringLiteral("notes"), QVariant::fromValue<QObject*>(state->notes.get())}});
  };
  // Works in a fixed order: reader settings, seeded rows, article selection, waiting for the page,
  // then the one action that belongs to this content. The actions at the end rely on the article
  // being loaded.
  screenshot.afterShow = [shown, content](QObject* view) {
    // Empty if make has not run or the scene is already gone; then there is nothing to drive.
    ReaderScene* state = shown->data();
    if (!state) return;
    ReaderPaneModel& pane = *state->pane;
    // Index 2 is used for the English article, which is stored with a translation; every other
    // scene gets index 0. It is set before the selection, so the page loads with the mode already
    // chosen.
    pane.setTranslationModeIndex(content == Content::english ? 2 : 0);
    pane.setWritingThought(false);
    if (content == Content::empty) {
      // A condition that is never true makes settleUntil a plain wait of the given milliseconds
      // with events still handled; its false result means nothing here. The same idiom is used for
      // the pauses below. This scene then returns without selecting an article, which leaves the
      // reader empty.
      settleUntil([] { return false; }, 300);
      return;
    }
    if (content == Content::importRecords || content == Content::exportCard || content == Content::completed)
      state->seedRecordsAndHighlights();
    // Selecting the article is what sets the reader loading. The seeding above comes first, so the
    // rows exist by the time the reader opens the article.
    state->selection.setArticleId(content == Content::english ? state->english.id : state->chinese.id);
    // The page is shown once it has loaded and painted.
    settleUntil([&] { return pane.webviewVisible() && pane.host() && !pane.host()->isNavigating(); }, 30000);
    // Extra time after navigation has ended, because a finished load does not mean the web page
    // has been painted.
    settleUntil([] { return false; }, 800);
    if (content == Content::importRecords) {
      pane.setShowImportDiagnostics(true);
      settleUntil([] { return false; }, 1200);
    }
    if (content == Content::exportCard) {
      pane.openKnowledgeBaseExport();
      settleUntil([] { return false; }, 1500);
    }
    if (content == Content::notesDrawer) {
      // Pressed as the user presses it: the top bar's notes button.
      if (auto* button = view->findChild<QQuickItem*>(QStringLiteral("readerNotesButton")))
        QMetaObject::invokeMethod(button, "clicked");
      // Waits for the state that the sheet's visibility is bound to, then gives the drawer time to
      // appear. If the click has no effect, this takes the full 5 seconds and the picture shows
      // the reader alone.
      settleUntil([&] { return state->notes->showDrawer(); }, 5000);
      settleUntil([] { return false; }, 1200);
    }
    if (content == Content::completed) {
      // Completes the article after it has been selected and loaded, then waits so that the banner
      // can appear.
      pane.complete();
      settleUntil([] { return false; }, 800);
    }
    if (content == Content::pasteRepair) {
      // The library pointer was set by make for this content. Sender and receiver live in the same
      // thread, so the connected slot has run by the time emit returns, and the repair model can
      // be asked for on the next line.
      emit state->library->pasteRepairRequested(state->chinese.id);  // what the row menu's item does
      // Null when no repair was opened; the sheet is then left without sample text.
      if (PasteRepairModel* repair = pane.pasteRepair()) {
        repair->setHtml(QStringLiteral("<h1>慢下来读一篇长文</h1>\n<p>把完整正文粘贴在这里……</p>"));
      }
    }
  };
  return screenshot;
}

}  // namespace

// Lists all eight contents in a light and a dark version, 16 scenes in all. Each one boots its own
// services and loads its own page, so the waits in afterShow add up over the list. A new Content
// value needs its own pair here to be rendered.
std::vector<PanelScreenshot> readerScreenshots() {
  return {
      scene("reader-article-light", AppAppearance::light, Content::chinese),
      scene("reader-article-dark", AppAppearance::dark, Content::chinese),
      scene("reader-bilingual-light", AppAppearance::light, Content::english),
      scene("reader-bilingual-dark", AppAppearance::dark, Content::english),
      scene("reader-paste-repair-light", AppAppearance::light, Content::pasteRepair),
      scene("reader-paste-repair-dark", AppAppearance::dark, Content::pasteRepair),
      scene("reader-import-records-light", AppAppearance::light, Content::importRecords),
      scene("reader-import-records-dark", AppAppearance::dark, Content::importRecords),
      scene("reader-export-card-light", AppAppearance::light, Content::exportCard),
      scene("reader-export-card-dark", AppAppearance::dark, Content::exportCard),
      scene("reader-notes-drawer-light", AppAppearance::light, Content::notesDrawer),
      scene("reader-notes-drawer-dark", AppAppearance::dark, Content::notesDrawer),
      scene("reader-completed-light", AppAppearance::light, Content::completed),
      scene("reader-completed-dark", AppAppearance::dark, Content::completed),
      scene("reader-empty-light", AppAppearance::light, Content::empty),
      scene("reader-empty-dark", AppAppearance::dark, Content::empty),
  };
}

}  // namespace ls
