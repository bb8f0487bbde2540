// Pictures of the global search with results, light and dark, from sample hits.
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QThreadPool>

#include "app/search/global_search_model.h"
#include "app/shell/panel_screenshots.h"

namespace ls {
namespace {

GlobalSearchPresentation::Sections sampleSections() {
  using S = GlobalSearchSection;
  using R = GlobalSearchPresentation::Result;
  // Every row has its own first number, while the second is shared by rows with the same title:
  // article row 1 and excerpt row 3 both carry 1. Keep the two in step when adding a row.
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

// The search function given to the model ignores the query and returns the samples. Both the model
// and the view are parented to `owner`, which deletes them.
QObject* makeSearch(QQmlEngine& engine, QObject* owner) {
  auto* model = new GlobalSearchModel([](const std::string&) { return sampleSections(); }, owner);
  // No debounce, so the query set below is not held back by a typing delay.
  model->setDebounceInterval(0);
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Search/GlobalSearchPanel.qml")));
  QObject* view = component.createWithInitialProperties({{"search", QVariant::fromValue<QObject*>(model)}});
  if (view) view->setParent(owner);
  model->setQuery(QStringLiteral("阅读"));
  return view;
}

// Makes up to 200 rounds of at most 10 ms waiting on the thread pool, about two seconds in all,
// and fewer once the state reads "results". An idle pool returns at once, so the rounds can pass
// faster.
void waitForResults(QObject* view) {
  for (int i = 0; i < 200; ++i) {
    QThreadPool::globalInstance()->waitForDone(10);
    // This loop blocks the thread's own event loop, so queued calls to its objects run only here.
    QCoreApplication::processEvents();
    QObject* search = view->property("search").value<QObject*>();
    if (search && search->property("state").toString() == QLatin1String("results")) break;
  }
  settleEvents();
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
  return scenes;
}

}  // namespace ls
