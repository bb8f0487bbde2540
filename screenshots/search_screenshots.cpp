// Pictures of the global search with results, light and dark, from sample hits.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QThreadPool>

#include "app/search/global_search_model.h"
#include "app/search/knowledge_export_model.h"
#include "app/services/app_services.h"
#include "screenshots/panel_screenshots.h"

namespace ls {
namespace {

GlobalSearchPresentation::Sections sampleSections() {
  using S = GlobalSearchSection;
  using R = GlobalSearchPresentation::Result;
  return {
      {S::articles,
       {R{1, 1, "慢阅读：在信息洪流中保持专注", S::articles,
          "…真正的阅读不是速度的比赛，而是与作者的一次长谈。把手机放远一点，给每一篇文章留出完整的二十分钟…", {}},
        R{2, 2, "How Deep Reading Changes the Brain", S::articles,
          "…researchers found that deep reading builds the patience to follow a long argument to its end…", {}}}},
      {S::excerpts,
       {R{3, 1, "慢阅读：在信息洪流中保持专注", S::excerpts, "阅读的意义在于把别人的思考变成自己的问题。", {}},
        R{4, 3, "写作者的工具箱", S::excerpts,
          "问：这一段和上周读到的阅读笔记有什么联系？答：两者都强调先提问再阅读，带着问题进入文本。", {}}}},
  };
}

QObject* makeSearch(QQmlEngine& engine, QObject* owner) {
  auto* model = new GlobalSearchModel([](const std::string&) { return sampleSections(); }, owner);
  model->setDebounceInterval(0);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Search/GlobalSearchPanel.qml")));
  QObject* view = component.createWithInitialProperties({{"search", QVariant::fromValue<QObject*>(model)}});
  if (view) view->setParent(owner);
  model->setQuery(QStringLiteral("阅读"));
  return view;
}

void waitForResults(QObject* view) {
  for (int i = 0; i < 200; ++i) {
    QThreadPool::globalInstance()->waitForDone(10);
    QCoreApplication::processEvents();
    QObject* search = view->property("search").value<QObject*>();
    if (search && search->property("state").toString() == QLatin1String("results")) break;
  }
  settleEvents();
}

// Sample services: a suggested package with two highlights and an automatic export that finished.
class SampleExportServices final : public KnowledgeExportServices {
 public:
  explicit SampleExportServices(bool exportedBefore) : exportedBefore_(exportedBefore) {}
  QCoro::Task<ObsidianExportPackage> suggestExportPackage(std::int64_t articleId) override {
    ObsidianExportPackage package;
    package.packageId = "sample";
    package.articleId = articleId;
    package.title = "慢阅读：在信息洪流中保持专注";
    package.sourceUrl = "https://example.com/slow-reading";
    package.topic = "阅读方法";
    package.tags = {"阅读", "专注", "习惯"};
    package.articleSummary = "作者主张放慢阅读速度，用提问代替浏览，把一篇文章读成自己的问题清单。";
    package.articleUsage = "留作写作素材库";
    package.articleBody = "真正的阅读不是速度的比赛，而是与作者的一次长谈。";
    Highlight first;
    first.id = 1;
    first.excerpt = "阅读的意义在于把别人的思考变成自己的问题。";
    first.usage = "写作开头";
    Highlight second;
    second.id = 2;
    second.excerpt = "把手机放远一点，给每一篇文章留出完整的二十分钟。";
    package.highlights = {first, second};
    package.createdAt = std::chrono::system_clock::now();
    co_return package;
  }
  QCoro::Task<std::vector<ExportTemplate>> exportTemplateList() override {
    std::vector<ExportTemplate> list{ExportTemplate::default_()};
    co_return list;
  }
  QCoro::Task<std::optional<std::string>> existingExportPath(std::string) override {
    std::optional<std::string> path;
    if (exportedBefore_) path = "/home/reader/Obsidian/阅读方法/慢阅读：在信息洪流中保持专注.md";
    co_return path;
  }
  QCoro::Task<std::optional<std::string>> occupiedExportPath(ObsidianExportPackage) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::string> exportPackage(ObsidianExportPackage, ExportTemplate) override {
    std::string path = "/home/reader/Obsidian/阅读方法/慢阅读.md";
    co_return path;
  }
  std::optional<AutoExportStatus> autoExportStatus(std::int64_t) const override {
    return AutoExportStatus::succeeded("/home/reader/Obsidian/阅读方法/慢阅读.md");
  }
  void startAutoExport(std::int64_t) override {}
  void openUrl(const QString&) override {}
  void openFolder(const QString&, QObject*, std::function<void(bool)> opened) override { opened(true); }
  QCoro::Task<std::string> exportRoot() override { co_return std::string(); }
  QCoro::Task<std::string> moveAutoExportIntoVault(std::int64_t) override { co_return std::string(); }

 private:
  bool exportedBefore_;
};

QObject* makeExport(QQmlEngine& engine, QObject* owner, bool preview) {
  auto* model = new KnowledgeExportModel(std::make_shared<SampleExportServices>(preview), 1, owner);
  auto loading = model->load();
  Q_UNUSED(loading);
  settleEvents();
  if (preview) model->setShowPreview(true);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Search/KnowledgeExportPanel.qml")));
  QObject* view = component.createWithInitialProperties({{"exporter", QVariant::fromValue<QObject*>(model)}});
  if (!view) qWarning("%s", qPrintable(component.errorString()));
  if (view) view->setParent(owner);
  return view;
}

}  // namespace

std::vector<PanelScreenshot> searchScreenshots() {
  std::vector<PanelScreenshot> scenes;
  for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
    PanelScreenshot scene;
    scene.name = appearance == AppAppearance::light ? "global-search-light" : "global-search-dark";
    scene.appearance = appearance;
    scene.size = QSize(900, 640);
    scene.make = makeSearch;
    scene.afterShow = waitForResults;
    scenes.push_back(std::move(scene));
  }
  for (bool preview : {false, true}) {
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
      PanelScreenshot scene;
      scene.name = std::string(preview ? "export-preview-" : "knowledge-export-") +
                   (appearance == AppAppearance::light ? "light" : "dark");
      scene.appearance = appearance;
      scene.size = QSize(760, 680);
      scene.make = [preview](QQmlEngine& engine, QObject* owner) { return makeExport(engine, owner, preview); };
      scenes.push_back(std::move(scene));
    }
  }
  return scenes;
}

}  // namespace ls
