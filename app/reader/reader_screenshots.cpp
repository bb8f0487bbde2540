/*
 * Renders the reader once per scene and reports one result for each. A scene boots its own
 * services on a temporary database, stores two articles, shows a ReaderPane in a window, selects
 * an article, waits for the page, then grabs, checks and saves the picture. The web environment is
 * shared by all scenes, while the design tokens belong to one scene and are unshared before they
 * go out of scope. Failures are mostly collected as text in the result, so one bad scene does not
 * stop the rest.
 */
#include "app/reader/reader_screenshots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

#include "app/reader/reader_pane_model.h"
#include "app/reader/reader_web_view_host.h"
#include "app/reader/reader_web_view_surface.h"
#include "app/services/app_boot_simulation.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/shell/shell_qml_module.h"
#include "app/ui/article_list_selection.h"
#include "app/ui/design_tokens.h"
#include "core/storage/article_store.h"

namespace ls {
namespace {

// The name becomes the PNG's file stem. The content picks both article and pane state: pasteRepair
// shows the Chinese article with the repair sheet opened over it.
struct Scene {
  const char* name;
  AppAppearance appearance;
  enum class Content { chinese, english, pasteRepair } content;
};

constexpr Scene kScenes[] = {
    {"reader-article-light", AppAppearance::light, Scene::Content::chinese},
    {"reader-article-dark", AppAppearance::dark, Scene::Content::chinese},
    {"reader-bilingual-light", AppAppearance::light, Scene::Content::english},
    {"reader-bilingual-dark", AppAppearance::dark, Scene::Content::english},
    {"reader-paste-repair-light", AppAppearance::light, Scene::Content::pasteRepair},
    {"reader-paste-repair-dark", AppAppearance::dark, Scene::Content::pasteRepair},
};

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
  return store.create(input);
}

// Original and translation both hold three paragraphs, so they can be matched one to one. Keep the
// counts equal when editing the text.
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

// Outside a running event loop processEvents leaves deleteLater objects alone, so their deletion
// events are sent by hand. Several rounds are run because handling one event can post others.
void settle(int rounds = 5) {
  for (int i = 0; i < rounds; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Keeps the event loop turning while it waits, since the page cannot load otherwise. The condition
// is tested before the clock, so one that has just come true wins over an expired limit.
bool waitFor(const std::function<bool()>& condition, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

std::vector<std::string> checkPicture(const QImage& image, const QSize& size) {
  if (image.isNull()) return {"nothing was rendered"};
  std::vector<std::string> problems;
  // A grab is measured in device pixels: at a ratio of 2 a window of 1100 by 760 must give 2200 by
  // 1520.
  const qreal ratio = image.devicePixelRatio();
  if (image.width() != qRound(size.width() * ratio) || image.height() != qRound(size.height() * ratio)) {
    problems.push_back("the picture is not the window's size");
  }
  // Samples every second pixel of every second row, a quarter of the picture. Reading a row as
  // QRgb needs 32 bits per pixel.
  QHash<QRgb, qint64> histogram;
  for (int y = 0; y < image.height(); y += 2) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); x += 2) ++histogram[line[x]];
  }
  qint64 total = 0, largest = 0;
  for (auto it = histogram.cbegin(); it != histogram.cend(); ++it) {
    total += it.value();
    largest = std::max(largest, it.value());
  }
  // Blank means fewer than 16 colours or one colour on more than 99.5% of the samples. At 1100 by
  // 760 there are 550 * 380 = 209000 samples, so the limit is 207955.
  if (histogram.size() < 16 || largest > total * 995 / 1000) problems.push_back("the picture is blank");
  return problems;
}

}  // namespace

std::vector<ReaderScreenshotResult> renderReaderScreenshots(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::vector<ReaderScreenshotResult> results;
  // One profile for every scene: a profile outlives the pages that used it.
  QTemporaryDir cacheDir;
  const std::filesystem::path caches(cacheDir.path().toStdString());
  static ReaderWebEnvironment* web = nullptr;
  if (!web) web = new ReaderWebEnvironment(caches, caches / "article-images");
  ReaderWebEnvironment::setShared(web);
  for (const Scene& scene : kScenes) {
    ReaderScreenshotResult result;
    result.file = folder / (std::string(scene.name) + ".png");
    // Declared before the services, so it is destroyed after them and the database is let go
    // before its folder is removed.
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    std::unique_ptr<AppServices> services = AppBootSimulation::boot((root / "larkspan.sqlite").string());
    const ServiceGraph& graph = services->graph();
    const Article chinese = storeChinese(*graph.articles);
    const Article english = storeEnglish(*graph.articles);

    DesignTokens tokens{nullptr};
    tokens.setSystemIsDark(false);
    tokens.setReduceMotion(true);
    tokens.setAppearance(scene.appearance);
    // The shared pointer refers to a local, so both ways out of this iteration have to reset it.
    DesignTokens::setShared(&tokens);

    ArticleListSelection selection;
    ReaderPaneModel::Environment environment;
    environment.cachesRoot = web->cachesRoot();
    environment.schemeHandler = &web->schemeHandler();
    // The raw pointer held by the callback stays valid because the pane lives in the inner block
    // and the services outlive that block.
    AppServices* app = services.get();
    environment.repairArticle = [app](std::int64_t id, QString title, QString html) {
      return app->repairArticle(id, std::move(title), std::move(html));
    };
    {
      ReaderPaneModel pane(graph, selection, std::move(environment));
      QQmlEngine engine;
      registerShellQmlModule(engine);
      QQmlComponent component(&engine);
      component.setData(
          "import QtQuick\nimport Tindrel.Reader\nWindow {\n  id: window\n  required property var pane\n"
          "  width: 1100\n  height: 760\n  ReaderPane { anchors.fill: parent; pane: window.pane }\n}\n",
          QUrl(QStringLiteral("qrc:/ReaderScreenshot.qml")));
      // The root declares pane as a required property, so it has to be supplied at creation;
      // setting it afterwards would be too late.
      std::unique_ptr<QObject> object(
          component.createWithInitialProperties({{QStringLiteral("pane"), QVariant::fromValue(&pane)}}));
      auto* window = qobject_cast<QQuickWindow*>(object.get());
      if (!window) {
        result.problems.push_back("the reader did not load: " + component.errorString().toStdString());
        results.push_back(result);
        DesignTokens::setShared(nullptr);
        continue;
      }
      window->show();
      selection.setArticleId(scene.content == Scene::Content::english ? english.id : chinese.id);
      if (scene.content == Scene::Content::english) pane.setTranslationModeIndex(2);
      settle();
      // The page is ready once its scripts run and it has painted a few frames.
      const bool loaded = waitFor(
          [&] { return pane.webviewVisible() && pane.host() && !pane.host()->isNavigating(); }, 30000);
      if (!loaded) result.problems.push_back("the article page did not load");
      // The condition is never true, so this just runs the event loop for about 800 ms. It also
      // runs after a failed load, and the picture then shows what was there.
      waitFor([] { return false; }, 800);
      if (scene.content == Scene::Content::pasteRepair) {
        pane.openPasteRepair(chinese.id);
        settle();
        if (auto* repair = pane.pasteRepair()) {
          repair->setHtml(QStringLiteral("<h1>慢下来读一篇长文</h1>\n<p>把完整正文粘贴在这里……</p>"));
        }
        settle();
      }
      // Must match the width and height in the QML text above.
      const QSize size(1100, 760);
      QImage image = window->grabWindow();
      auto problems = checkPicture(image, size);
      result.problems.insert(result.problems.end(), problems.begin(), problems.end());
      // A picture that failed its checks is still saved, so it can be looked at; only a null one,
      // already reported, is skipped.
      if (!image.isNull() && !image.save(QString::fromStdString(result.file.string()), "PNG")) {
        result.problems.push_back("the picture could not be written");
      }
      // Destroys the window while the engine and pane it uses still exist, then lets deferred
      // deletions run before those go too.
      object.reset();
      settle();
    }
    DesignTokens::setShared(nullptr);
    results.push_back(std::move(result));
  }
  ReaderWebEnvironment::setShared(nullptr);
  return results;
}

}  // namespace ls
