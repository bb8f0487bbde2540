// The library's views loaded offscreen over the list model and a fake store, driven through the
// model: selection with Shift and Control, the bulk bar, undo, empty states and the panels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QUrl>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include "app/library/library_import_run_model.h"
#include "app/library/library_sidebar_model.h"
#include "app/library/reading_stats_model.h"
#include "app/library/recently_removed_model.h"
#include "app/shell/shell_qml_module.h"
#include "app/ui/design_tokens.h"
#include "tests/app/library/fake_library_source.h"

namespace ls {
namespace {

using test::daysBefore;
using test::libraryArticle;
using test::libraryNow;

class LibraryViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    tokens.setReduceMotion(true);
    DesignTokens::setShared(&tokens);
    for (std::int64_t id = 1; id <= 3; ++id) {
      Article article = libraryArticle(id, "文章 " + std::to_string(id), "https://example" + std::to_string(id) + ".com/a");
      article.lastImportedAt = daysBefore(libraryNow(), double(id));
      source->rows[id] = article;
    }
    LibrarySidebarModel::Dependencies deps;
    deps.source = source;
    deps.now = [] { return libraryNow(); };
    deps.readSmartSort = [] { return false; };
    deps.topicResolver = [](const Article&) { return std::optional<std::string>(); };
    deps.openUrl = [](const QString&) {};
    library = std::make_unique<LibrarySidebarModel>(deps);
    library->reload();
  }
  void TearDown() override {
    root.reset();
    DesignTokens::setShared(nullptr);
  }

  QQuickItem* load(const char* type, const QVariantMap& properties) {
    registerShellQmlModule(engine);
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
      for (const auto& warning : warnings) ADD_FAILURE() << warning.toString().toStdString();
    });
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tindrel/Library/%1.qml").arg(QLatin1String(type))));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    QObject* object = component.createWithInitialProperties(properties);
    EXPECT_NE(object, nullptr) << component.errorString().toStdString();
    root.reset(qobject_cast<QQuickItem*>(object));
    root->setParentItem(window.contentItem());
    root->setSize({320, 640});
    window.resize(320, 640);
    window.show();
    QCoreApplication::processEvents();
    return root.get();
  }
  template <class T = QQuickItem>
  T* find(const char* name) const { return root->findChild<T*>(name); }
  static bool shown(QQuickItem* item) { return item && item->isVisible(); }

  DesignTokens tokens{nullptr};
  QQmlEngine engine;
  QQuickWindow window;
  std::shared_ptr<test::FakeLibrarySource> source = std::make_shared<test::FakeLibrarySource>();
  std::unique_ptr<LibrarySidebarModel> library;
  LibraryImportRunModel importRun;
  std::unique_ptr<QQuickItem> root;
};

TEST_F(LibraryViewsTest, SidebarSelectionBulkBarUndoAndEmptyStates) {
  load("LibrarySidebar", {{"library", QVariant::fromValue<QObject*>(library.get())},
                          {"importRun", QVariant::fromValue<QObject*>(&importRun)}});
  EXPECT_FALSE(shown(find("bulkBar")));
  QCoreApplication::processEvents();
  EXPECT_EQ(find("libraryList")->property("count").toInt(), 3);
  QQuickItem* firstRow = nullptr;
  QMetaObject::invokeMethod(find("libraryList"), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, firstRow), Q_ARG(int, 0));
  ASSERT_NE(firstRow, nullptr);
  EXPECT_EQ(firstRow->property("title").toString(), "文章 1");
  library->clickRow(1, Qt::NoModifier);
  library->clickRow(2, Qt::ShiftModifier);
  library->clickRow(3, Qt::ControlModifier);
  EXPECT_EQ(library->selectedCount(), 2);
  EXPECT_TRUE(shown(find("bulkBar")));
  library->performBulkAction("remove");
  EXPECT_FALSE(shown(find("bulkBar")));
  EXPECT_TRUE(shown(find("undoToast")));
  library->undoLastRemoval();
  EXPECT_FALSE(shown(find("undoToast")));

  library->setSearchText("没有这个词");
  EXPECT_TRUE(shown(find("libraryEmptyState")));
  EXPECT_EQ(find("emptyTitle")->property("text").toString(), "没有匹配文章");
  library->setSearchText("");
  library->setTabTitle("已读完");
  EXPECT_EQ(find("emptyTitle")->property("text").toString(), "还没有完成阅读的文章");
  EXPECT_FALSE(shown(find("emptyAction")));
}

TEST_F(LibraryViewsTest, PanelsShowTheirStates) {
  RecentlyRemovedModel removed(source, [] { return libraryNow(); }, "UTC");
  load("RecentlyRemovedPanel", {{"removed", QVariant::fromValue<QObject*>(&removed)}});
  EXPECT_TRUE(shown(find("removedEmpty")));

  ReadingStatsModel stats([] {
    ReadingStatsSummary summary;
    summary.articlesCompleted = 3;
    summary.weeklyTrend.resize(4);
    return summary;
  });
  load("ReadingStatsPanel", {{"stats", QVariant::fromValue<QObject*>(&stats)}});
  EXPECT_EQ(stats.state(), "content");
  EXPECT_TRUE(shown(find("trendSection")));
}

}  // namespace
}  // namespace ls
