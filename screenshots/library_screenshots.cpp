// The library's panel scenes: the sidebar over a sample library and while its first read runs, the
// recently removed panel and the reading statistics panel, each light and dark.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <future>
#include <map>
#include <memory>

#include "app/library/library_article_source.h"
#include "app/library/library_import_run_model.h"
#include "app/library/library_sidebar_model.h"
#include "app/library/reading_stats_model.h"
#include "app/library/recently_removed_model.h"
#include "core/time/timestamp.h"
#include "screenshots/panel_screenshots.h"

namespace ls {
namespace {

// A fixed moment, so that the pictures do not change with the day they are made on.
Timestamp sceneNow() { return timestampFromSeconds(1'765'000'000); }
// Takes fractions of a day, cut to whole seconds: 0.1 days is 8640 seconds before the scene's
// moment.
Timestamp daysAgo(double days) { return sceneNow() - std::chrono::seconds(std::int64_t(days * 86400)); }

// A library of ten articles held in memory. Each scene makes its own instance, so archiving or
// deleting in one does not show in another.
class SceneLibrarySource final : public LibraryArticleSource {
 public:
  // With `held`, a read waits until it is ready: the first read that has not finished yet.
  explicit SceneLibrarySource(std::optional<std::shared_future<void>> held = std::nullopt) : held_(std::move(held)) {
    // Empty optionals mean not completed and not removed. Ages are in days before `sceneNow`, and
    // a removal is stored as the archive time.
    struct Sample {
      const char* title;
      const char* url;
      double importedDaysAgo;
      std::optional<double> completedDaysAgo;
      std::optional<double> removedDaysAgo;
      bool review;
      std::int64_t highlights;
    };
    const Sample samples[] = {
        {"长期主义的复利：十年如何改变一个人", "https://mp.weixin.qq.com/s/a1", 0.1, {}, {}, false, 3},
        {"从零开始理解向量数据库的索引结构", "https://github.com/blog/vector-index", 0.3, {}, {}, false, 0},
        {"为什么我们需要慢一点的阅读", "https://www.zhihu.com/question/1", 1.2, {}, {}, false, 1},
        {"一篇只抓到了标题的文章", "https://example.com/short", 1.5, {}, {}, true, 0},
        {"The Quiet Power of Writing Things Down", "https://substack.com/p/writing", 3, {}, {}, false, 2},
        {"城市更新中的社区参与：三个案例", "https://juejin.cn/post/7", 9, {}, {}, false, 0},
        {"设计系统的十个常见误区", "https://medium.com/@a/ten", 2, 1, {}, false, 4},
        {"把笔记变成知识：卡片盒方法实践", "https://notion.so/cards", 4, 2, {}, false, 6},
        {"一篇被移除的旧文章", "https://reddit.com/r/books/1", 20, {}, 2, false, 0},
        {"过期的活动通知", "https://xueqiu.com/1/2", 25, {}, 6, false, 0},
    };
    // Ids follow the order of the samples, starting at 1, and the scenes count on them: article 1
    // has a scroll position, 2 is the open one, and 1 and 3 get checked. A sample inserted near
    // the top shifts all of these.
    std::int64_t id = 0;
    for (const Sample& s : samples) {
      Article a;
      a.id = ++id;
      a.title = s.title;
      a.sourceUrl = s.url;
      a.content = "正文";
      a.createdAt = daysAgo(s.importedDaysAgo);
      a.updatedAt = a.createdAt;
      a.lastImportedAt = a.createdAt;
      if (s.completedDaysAgo) a.completedAt = daysAgo(*s.completedDaysAgo);
      if (s.removedDaysAgo) a.archivedAt = daysAgo(*s.removedDaysAgo);
      // The warning is set together with the status, so the article to review also carries a
      // reason.
      if (s.review) {
        a.qualityStatus = ImportQualityStatus::needsReview;
        a.importWarnings = {ImportWarning::shortText};
      }
      a.highlightCount = s.highlights;
      // Falls with the id, from 83 for the first article to 20 for the tenth, so no two articles
      // share a score.
      a.valueScore = 90 - double(id) * 7;
      rows_[a.id] = a;
    }
  }

  // Copies the rows out in ascending id order, as the map keeps them. With a held source the wait
  // blocks the calling thread, so such a source must not be read on the thread that draws.
  std::vector<Article> list() override {
    if (held_) held_->wait();
    std::vector<Article> all;
    for (const auto& [id, article] : rows_) all.push_back(article);
    return all;
  }
  // `at` throws for an id that is not in the map, here and in the other changes to a single
  // article; none of them adds a row.
  void archive(std::int64_t id) override { rows_.at(id).archivedAt = sceneNow(); }
  void restore(std::int64_t id) override { rows_.at(id).archivedAt.reset(); }
  void reopenToInbox(std::int64_t id) override { rows_.at(id).completedAt.reset(); }
  void complete(std::int64_t id) override { rows_.at(id).completedAt = sceneNow(); }
  bool hasReadingAssets(std::int64_t id) override { return rows_.at(id).highlightCount > 0; }
  // The ids come by value so that the coroutine keeps its own copy. The result is the number of
  // ids given, and ids without a row are passed over by `erase`.
  QCoro::Task<std::int64_t> bulkDelete(std::vector<std::int64_t> ids) override {
    for (std::int64_t id : ids) rows_.erase(id);
    co_return static_cast<std::int64_t>(ids.size());
  }
  std::map<std::int64_t, double> scrollPositions() override { return {{1, 0.45}}; }

 private:
  std::optional<std::shared_future<void>> held_;
  std::map<std::int64_t, Article> rows_;
};

// Turns a type name into its resource path: "LibrarySidebar" becomes
// qrc:/Tindrel/Library/LibrarySidebar.qml. Gives null when creation fails or the root is not an
// item. In the second case the object still belongs to the owner and goes with it.
QQuickItem* loadView(QQmlEngine& engine, QObject* owner, const char* type, const QVariantMap& properties) {
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Library/%1.qml").arg(QLatin1String(type))));
  QObject* object = component.createWithInitialProperties(properties);
  if (!object) return nullptr;
  object->setParent(owner);
  return qobject_cast<QQuickItem*>(object);
}

// The shared base of the sidebar scenes except the loading one: it fills the library, waits for
// the read, then sets the open article and the import state. The view is created last and so
// starts with the finished state.
QQuickItem* sidebarShowing(QQmlEngine& engine, QObject* owner, const ChromeImportRunState& run) {
  auto source = std::make_shared<SceneLibrarySource>();
  LibrarySidebarModel::Dependencies deps;
  deps.source = source;
  deps.now = sceneNow;
  deps.readSmartSort = [] { return false; };
  // Gives the odd ids a topic and the even ones none, so rows with and without one appear
  // together.
  deps.topicResolver = [](const Article& article) -> std::optional<std::string> {
    return article.id % 2 == 1 ? std::optional<std::string>("个人成长") : std::nullopt;
  };
  auto* library = new LibrarySidebarModel(deps, owner);
  library->reload();
  // The read may still be running when `reload` returns. Without this wait the view could be made
  // over a list that is not there yet.
  settleUntil([library] { return !library->working(); });
  library->setOpenArticleId(2);
  auto* importRun = new LibraryImportRunModel(owner);
  importRun->setState(run);
  return loadView(engine, owner, "LibrarySidebar",
                  {{"library", QVariant::fromValue<QObject*>(library)},
                   {"importRun", QVariant::fromValue<QObject*>(importRun)}});
}

QQuickItem* sidebar(QQmlEngine& engine, QObject* owner) { return sidebarShowing(engine, owner, {}); }

// Two rows checked: the floating bulk bar, in the column at its narrowest.
QQuickItem* sidebarWithSelection(QQmlEngine& engine, QObject* owner) {
  QQuickItem* view = sidebarShowing(engine, owner, {});
  // The model was created inside `sidebarShowing`, so it is fetched back through the view's
  // property. This needs a view that has loaded.
  auto* library = qobject_cast<LibrarySidebarModel*>(view->property("library").value<QObject*>());
  // Articles 1 and 3 are neither completed nor removed in the samples. Without modifier keys these
  // are two plain clicks, one on each box.
  library->clickCheckbox(1, Qt::NoModifier);
  library->clickCheckbox(3, Qt::NoModifier);
  return view;
}

// The commonest failure here: Chromium runs, its extension does not answer.
QQuickItem* sidebarWithFailedImport(QQmlEngine& engine, QObject* owner) {
  return sidebarShowing(engine, owner,
                        {ChromeImportRunState::Failed{
                            ImportFailureCode::bridgeDisconnected,
                            "Chromium 中的栖铃扩展未连接。请到设置的「导入来源」中检查连接后重新导入。",
                            ChromeImportRecoveryAction::openImportSourceSettings()}});
}

// A run that left pages out and kept articles without some of their pictures.
QQuickItem* sidebarWithMixedImport(QQmlEngine& engine, QObject* owner) {
  // The five counts are all different, so each number in the picture can be traced to its field.
  ChromeImportRunState::Done done;
  done.importedCount = 5;
  done.existingCount = 2;
  done.notArticleSkippedCount = 3;
  done.tooShortSkippedCount = 1;
  done.failedImageCount = 4;
  return sidebarShowing(engine, owner, {done});
}

// The read is let go when the scene's objects go; its late rows find no model.
QQuickItem* loadingSidebar(QQmlEngine& engine, QObject* owner) {
  // Keeps the first read from ending. The future is shared because `list` may be called more than
  // once and each call waits on it.
  auto gate = std::make_shared<std::promise<void>>();
  auto source = std::make_shared<SceneLibrarySource>(gate->get_future().share());
  // The lambda holds the promise, so the gate lives until the owner is destroyed. `destroyed` is
  // emitted before the owner's children are deleted, so the waiting read is let go while the model
  // still exists. It fires once, which matters because a second `set_value` would throw.
  QObject::connect(owner, &QObject::destroyed, [gate] { gate->set_value(); });
  LibrarySidebarModel::Dependencies deps;
  deps.source = source;
  deps.now = sceneNow;
  deps.readSmartSort = [] { return false; };
  auto* library = new LibrarySidebarModel(deps, owner);
  // This must be the background read: the source blocks its caller. There is no settling step
  // either, since the read cannot finish while the owner lives.
  library->reloadInBackground();
  auto* importRun = new LibraryImportRunModel(owner);
  return loadView(engine, owner, "LibrarySidebar",
                  {{"library", QVariant::fromValue<QObject*>(library)},
                   {"importRun", QVariant::fromValue<QObject*>(importRun)}});
}

QQuickItem* recentlyRemoved(QQmlEngine& engine, QObject* owner) {
  // The clock and the time zone are both fixed, so neither the day nor the machine's zone affects
  // the picture. Of the samples only the last two are removed, 2 and 6 days before the scene's
  // moment.
  auto* removed = new RecentlyRemovedModel(std::make_shared<SceneLibrarySource>(), sceneNow, "Asia/Shanghai", owner);
  removed->reload();
  settleUntil([removed] { return !removed->working(); });
  return loadView(engine, owner, "RecentlyRemovedPanel", {{"removed", QVariant::fromValue<QObject*>(removed)}});
}

QQuickItem* readingStats(QQmlEngine& engine, QObject* owner) {
  // The lambda is a coroutine and captures nothing. Captures would live in the lambda object and
  // not in the coroutine's frame, so they could be gone when it resumes.
  auto* stats = new ReadingStatsModel(
      []() -> QCoro::Task<ReadingStatsSummary> {
        ReadingStatsSummary summary;
        summary.articlesCompleted = 42;
        summary.totalWordsRead = 186'000;
        summary.totalActiveMinutes = 1'260;
        summary.totalInterruptions = 37;
        summary.averageSpeed = 320;
        summary.totalBounces = 5;
        summary.currentStreak = 6;
        // One value per week, oldest first: week 0 starts 21 days before the scene's moment and
        // week 3 at that moment. The first value, 180 minutes, is stored as 10800 seconds. The
        // loop's bound must match the number of values.
        const std::int64_t minutes[] = {180, 240, 95, 300};
        for (int week = 0; week < 4; ++week) {
          ReadingWeeklyTrendPoint point;
          point.weekStart = daysAgo(7.0 * (3 - week));
          point.activeSeconds = minutes[week] * 60;
          point.interruptionCount = 3 + week;
          point.bounceCount = week % 2;
          summary.weeklyTrend.push_back(point);
        }
        co_return summary;
      },
      owner);
  // The panel loads its numbers itself when it comes on screen.
  return loadView(engine, owner, "ReadingStatsPanel", {{"stats", QVariant::fromValue<QObject*>(stats)}});
}

}  // namespace

// Crosses seven views with the two appearances into fourteen scenes, the light one of each view
// first. A new view needs only a line in the table.
std::vector<PanelScreenshot> libraryScreenshots() {
  std::vector<PanelScreenshot> scenes;
  const struct {
    const char* name;
    QSize size;
    // A plain function pointer, so each builder must be a free function with this signature and
    // cannot carry state of its own.
    QQuickItem* (*make)(QQmlEngine&, QObject*);
  } views[] = {
      {"library-sidebar", {320, 680}, &sidebar},
      {"library-sidebar-import-failed", {320, 680}, &sidebarWithFailedImport},
      {"library-sidebar-import-done", {320, 680}, &sidebarWithMixedImport},
      {"library-sidebar-loading", {320, 680}, &loadingSidebar},
      {"library-sidebar-selection", {240, 680}, &sidebarWithSelection},
      {"library-recently-removed", {560, 520}, &recentlyRemoved},
      {"library-reading-stats", {560, 620}, &readingStats},
  };
  for (const auto& view : views) {
    for (AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
      PanelScreenshot scene;
      scene.name = std::string(view.name) + (appearance == AppAppearance::light ? "-light" : "-dark");
      scene.appearance = appearance;
      scene.size = view.size;
      // Copies the pointer out of the table entry. The table is local and `view` only refers into
      // it, so capturing `view` by reference would leave the scene with a dangling reference once
      // this function returns.
      scene.make = [make = view.make](QQmlEngine& engine, QObject* owner) -> QObject* { return make(engine, owner); };
      scene.afterShow = settleStagedRows;
      scenes.push_back(std::move(scene));
    }
  }
  return scenes;
}

}  // namespace ls
