// The library's views loaded offscreen over the list model and a fake store, driven through the
// model: selection with Shift and Control, the bulk bar, undo, empty states and the panels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <future>
#include <vector>

#include "app/library/library_import_run_model.h"
#include "app/ui/app_appearance.h"
#include "app/library/library_sidebar_model.h"
#include "app/library/reading_stats_model.h"
#include "app/library/recently_removed_model.h"
#include "tests/app/library/fake_library_source.h"
#include "tests/app/support/run_task.h"
#include "tests/app/support/qml_view_fixture.h"

namespace ls {
namespace {

using test::daysBefore;
using test::libraryArticle;
using test::libraryNow;

class LibraryViewsTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  LibraryViewsTest() : QmlViewFixture(QStringLiteral("Library"), {320, 640}) {}
  void SetUp() override {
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
    ASSERT_TRUE(test::waitUntil([this] { return !library->working(); }));
  }
  void TearDown() override { root.reset(); }

  std::shared_ptr<test::FakeLibrarySource> source = std::make_shared<test::FakeLibrarySource>();
  std::unique_ptr<LibrarySidebarModel> library;
  LibraryImportRunModel importRun;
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
  ASSERT_TRUE(test::waitUntil([&] { return !library->working(); }));
  EXPECT_FALSE(shown(find("bulkBar")));
  EXPECT_TRUE(shown(find("undoToast")));
  library->undoLastRemoval();
  EXPECT_FALSE(shown(find("undoToast")));
  ASSERT_TRUE(test::waitUntil([&] { return !library->working(); }));

  library->setSearchText("没有这个词");
  EXPECT_TRUE(shown(find("libraryEmptyState")));
  EXPECT_EQ(find("emptyTitle")->property("text").toString(), "没有匹配文章");
  library->setSearchText("");
  library->setTabTitle("已读完");
  EXPECT_EQ(find("emptyTitle")->property("text").toString(), "还没有完成阅读的文章");
  EXPECT_FALSE(shown(find("emptyAction")));

  // In recommendation order every article here is of low recommendation: the group that holds
  // them all is listed open, with no folded button standing for it.
  library->setTabTitle("收件箱");
  library->chooseRecommendationOrder();
  QCoreApplication::processEvents();
  EXPECT_EQ(find("libraryList")->property("count").toInt(), 3);
  ASSERT_NE(find("lowRecommendationToggle"), nullptr);
  EXPECT_FALSE(shown(find("lowRecommendationToggle")));
}

// Another long list takes the places of the rows on screen: a click on a tab, or typing in the
// search field, shows the new rows from the list's start in the delegates already made, each with
// its own title and marks, and no row of the list before stays in sight.
TEST_F(LibraryViewsTest, AnotherLongListShowsFromItsStartInTheRowsOnScreen) {
  for (std::int64_t id = 10; id < 400; ++id) {
    Article article = libraryArticle(id, (id < 250 ? "inbox " : "done ") + std::to_string(id),
                                     "https://site" + std::to_string(id % 7) + ".example/" + std::to_string(id));
    article.lastImportedAt = daysBefore(libraryNow(), double(id) / 100);
    if (id >= 250) article.completedAt = libraryNow();
    source->rows[id] = article;
  }
  library->reload();
  ASSERT_TRUE(test::waitUntil([this] { return !library->working(); }));
  load("LibrarySidebar", {{"library", QVariant::fromValue<QObject*>(library.get())},
                          {"importRun", QVariant::fromValue<QObject*>(&importRun)}});
  auto* list = find<QQuickItem>("libraryList");
  ASSERT_NE(list, nullptr);
  QSignalSpy resets(library.get(), &QAbstractItemModel::modelReset);
  // The rows in sight, top to bottom, by their titles.
  const auto titlesInSight = [&] {
    std::vector<std::pair<double, QString>> found;
    const double top = list->property("contentY").toDouble(), bottom = top + list->height();
    auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* item : content->childItems()) {
      if (!item->isVisible() || !item->property("articleId").isValid()) continue;
      if (item->y() + item->height() <= top || item->y() >= bottom) continue;
      found.emplace_back(item->y(), item->property("title").toString());
    }
    std::sort(found.begin(), found.end());
    QStringList titles;
    for (const auto& [y, title] : found) titles.push_back(title);
    return titles;
  };
  const auto click = [&](QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  };
  const auto settled = [&] {
    EXPECT_TRUE(test::waitUntil([&] { return !library->working(); }));
    QCoreApplication::processEvents();
  };

  // Every row delegate made so far, in sight or kept for use again.
  const auto delegatesMade = [&] {
    const QList<QQuickItem*> items = list->property("contentItem").value<QQuickItem*>()->childItems();
    return std::count_if(items.begin(), items.end(),
                         [](QQuickItem* item) { return item->property("articleId").isValid(); });
  };
  list->setProperty("contentY", 3000.0);
  QCoreApplication::processEvents();
  ASSERT_FALSE(titlesInSight().contains("inbox 10"));
  const auto made = delegatesMade();

  click(find("libraryTab_已读完"));
  settled();
  EXPECT_LE(delegatesMade(), made);
  EXPECT_EQ(list->property("count").toInt(), 150);
  QStringList titles = titlesInSight();
  ASSERT_GE(titles.size(), 5);
  EXPECT_EQ(titles.front(), "done 399");
  for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(titles[i], "done " + QString::number(399 - i));
  // The marks under a title are its own: the first row's source.
  QQuickItem* first = nullptr;
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
  ASSERT_NE(first, nullptr);
  const auto texts = first->findChildren<QQuickItem*>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](QQuickItem* item) {
    return item->isVisible() && item->property("text").toString() == "site0.example";
  }));

  click(find("libraryTab_收件箱"));
  settled();
  EXPECT_EQ(titlesInSight().front(), "inbox 10");
  auto* search = find<QQuickItem>("librarySearch");
  click(search);
  for (char c : std::string("inbox 1")) QTest::keyClick(&window, c);
  settled();
  titles = titlesInSight();
  ASSERT_GE(titles.size(), 5);
  for (const QString& title : titles) EXPECT_TRUE(title.startsWith("inbox 1")) << title.toStdString();
  EXPECT_EQ(list->property("count").toInt(), 10 + 100);  // inbox 10–19 and 100–199
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(LibraryViewsTest, PanelsShowTheirStates) {
  // The first read waits until the spinner has been seen.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  source->afterList = [released] { released.wait(); };
  RecentlyRemovedModel removed(source, [] { return libraryNow(); }, "UTC");
  load("RecentlyRemovedPanel", {{"removed", QVariant::fromValue<QObject*>(&removed)}});
  EXPECT_TRUE(shown(find("removedLoading")));
  EXPECT_FALSE(shown(find("removedEmpty")));
  release.set_value();
  ASSERT_TRUE(test::waitUntil([&] { return !removed.working(); }));
  EXPECT_TRUE(shown(find("removedEmpty")));
  EXPECT_FALSE(shown(find("removedLoading")));
  source->listFails = true;
  removed.reload();
  ASSERT_TRUE(test::waitUntil([&] { return !removed.working(); }));
  EXPECT_TRUE(shown(find("removedFailed")));
  EXPECT_FALSE(shown(find("removedEmpty")));

  ReadingStatsModel stats([]() -> QCoro::Task<ReadingStatsSummary> {
    ReadingStatsSummary summary;
    summary.articlesCompleted = 3;
    summary.weeklyTrend.resize(4);
    co_return summary;
  });
  load("ReadingStatsPanel", {{"stats", QVariant::fromValue<QObject*>(&stats)}});
  EXPECT_EQ(stats.state(), "content");
  // The numbers are laid out in the frames after they are read.
  EXPECT_TRUE(test::waitUntil([&] { return shown(find("trendSection")); }));
  // The four weeks share the row equally, from one edge of the section to the other.
  QCoreApplication::processEvents();
  auto* section = find("trendSection");
  std::vector<QQuickItem*> weeks;
  const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    if (item->objectName() == QStringLiteral("trendWeek")) weeks.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child);
  };
  collect(section);
  ASSERT_EQ(weeks.size(), 4u);
  for (QQuickItem* week : weeks) EXPECT_NEAR(week->width(), weeks.front()->width(), 1.0);
  const QRectF last = weeks.back()->mapRectToItem(section, QRectF(0, 0, weeks.back()->width(), 1));
  EXPECT_NEAR(last.right(), section->width() - 12, 1.0);
}

// After a batch, failed or done, the button still says 「导入」, as the banner asks the user to press
// it again; only while a batch runs does the ring stand in its place.
TEST_F(LibraryViewsTest, TheImportButtonKeepsItsWordAfterABatch) {
  load("LibrarySidebar", {{"library", QVariant::fromValue<QObject*>(library.get())},
                          {"importRun", QVariant::fromValue<QObject*>(&importRun)}});
  struct Row {
    ChromeImportRunState state;
    bool capsule;
    QString symbol;
  };
  const std::vector<Row> rows{
      {ChromeImportRunState{}, true, "⤓"},
      {ChromeImportRunState{ChromeImportRunState::Running{}}, false, ""},
      {ChromeImportRunState{ChromeImportRunState::Failed{ImportFailureCode::unknown, "Chrome 没有运行。", std::nullopt}}, true, "❗"},
      {ChromeImportRunState{ChromeImportRunState::Done{.importedCount = 2}}, true, "✔"},
  };
  for (const Row& row : rows) {
    importRun.setState(row.state);
    QCoreApplication::processEvents();
    SCOPED_TRACE(importRun.buttonMode().toStdString());
    EXPECT_EQ(shown(find("importCapsule")), row.capsule);
    if (!row.capsule) continue;
    EXPECT_EQ(text("importCapsuleLabel"), "导入");
    EXPECT_EQ(text("importCapsuleSymbol"), row.symbol);
    // The row lays the button out again at the window's next polish, not within the state change.
    auto* button = find("libraryImportButton");
    EXPECT_TRUE(test::waitUntil([&] { return button->width() >= find("importCapsule")->width(); }))
        << button->width() << " < " << find("importCapsule")->width();
  }
}

// The statistics cards' emoji are drawn in colour, also on the dark background where a black
// symbol-font glyph disappears.
TEST_F(LibraryViewsTest, TheStatisticsEmojiAreDrawnInColourInDarkMode) {
  tokens.setAppearance(AppAppearance::dark);
  ReadingStatsModel stats([]() -> QCoro::Task<ReadingStatsSummary> {
    ReadingStatsSummary summary;
    summary.articlesCompleted = 3;
    summary.weeklyTrend.resize(4);
    co_return summary;
  });
  load("ReadingStatsPanel", {{"stats", QVariant::fromValue<QObject*>(&stats)}}, {640, 480});
  std::vector<QQuickItem*> emoji;
  const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    if (item->objectName() == QStringLiteral("statEmoji") && item->isVisible()) emoji.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child);
  };
  ASSERT_TRUE(test::waitUntil([&] {
    emoji.clear();
    collect(root.get());
    return emoji.size() == 4u;
  })) << emoji.size();
  const QImage frame = window.grabWindow();
  int inColour = 0;
  for (QQuickItem* item : emoji) {
    const QString shown = item->property("text").toString();
    const QRect rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    int bright = 0;
    int coloured = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      for (int x = rect.left(); x <= rect.right(); ++x) {
        const QColor pixel = frame.pixelColor(x * frame.width() / window.width(), y * frame.height() / window.height());
        if (pixel.value() > 110) ++bright;
        if (pixel.hsvSaturation() > 90 && pixel.value() > 90) ++coloured;
      }
    }
    EXPECT_GT(bright, 10) << shown.toStdString() << " is lost on the dark card";
    if (coloured > 4) ++inColour;
  }
  EXPECT_GE(inColour, 3) << "the emoji are drawn as plain glyphs";  // the stopwatch is mostly grey
  tokens.setAppearance(AppAppearance::light);
}

// In the reader's sheet card the panel gets the height it asks for: every row shows whole, none
// cut by the card's edge.
// The recently removed panel as the reader pane shows it: a loader in the sheet, given the model
// on loading.
constexpr const char* kRemovedSheet = R"(
import QtQuick
import Tindrel.Shell
Item {
    id: scene
    required property var removed
    LSSheet {
        id: sheet
        anchors.fill: parent
        title: "最近移除"
        Loader {
            id: panel
            width: parent.width
            height: Math.min(panel.implicitHeight, sheet.maxScrollHeight)
            asynchronous: true
            Component.onCompleted: panel.setSource("qrc:/Tindrel/Library/RecentlyRemovedPanel.qml",
                                                   { removed: scene.removed })
        }
        Binding {
            target: panel.item
            property: "heightLimit"
            value: sheet.maxScrollHeight
            when: panel.item !== null
        }
    }
}
)";

TEST_F(LibraryViewsTest, TheRecentlyRemovedSheetShowsItsRowsWhole) {
  for (std::int64_t id : {1, 2}) source->rows[id].archivedAt = daysBefore(libraryNow(), double(id));
  RecentlyRemovedModel removed(source, [] { return libraryNow(); }, "UTC");
  ASSERT_TRUE(loadSource(kRemovedSheet,
                         QUrl(QStringLiteral("qrc:/tests/RemovedSheet.qml")),
                         {{"removed", QVariant::fromValue<QObject*>(&removed)}}, {760, 800}));
  // Each row whole, its buttons, its bottom margin and its rule.
  std::vector<QQuickItem*> rows;
  const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    if (item->objectName() == QStringLiteral("removedRow") && item->isVisible()) rows.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child);
  };
  // The list makes its rows over frames, and their buttons in the frames after: both, once the
  // reads are in.
  ASSERT_TRUE(test::waitUntil([&] {
    rows.clear();
    collect(root.get());
    return rows.size() == 2u && !removed.working() &&
           std::all_of(rows.begin(), rows.end(), [](QQuickItem* row) { return test::findItem(row, "removedRowRestore"); });
  }));
  auto* card = find("sheetCard");
  ASSERT_TRUE(card);
  const auto sceneRect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
  // The card takes the rows' height once its layout has run; a row cut off never fits.
  test::waitUntil([&] {
    return std::all_of(rows.begin(), rows.end(), [&](QQuickItem* row) { return sceneRect(card).contains(sceneRect(row)); });
  });
  const QRectF cardRect = sceneRect(card);
  // Two rows fit: no scroll bar is drawn, not even for a moment while the rows are being made.
  auto* bar = find("removedListScrollBar");
  ASSERT_TRUE(bar);
  auto* handle = bar->property("contentItem").value<QQuickItem*>();
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->opacity(), 0.0);
  for (QQuickItem* row : rows) {
    const QRectF rect = sceneRect(row);
    EXPECT_TRUE(cardRect.contains(rect)) << rect.y() << "+" << rect.height() << " in " << cardRect.y() << "+"
                                         << cardRect.height();
  }
  root.reset();  // before the model it binds to
}

// A long list gets its rows' buttons a few rows a frame: in the end every row in sight has them,
// at a built row's height, one under the other, in a large window and in the smallest.
TEST_F(LibraryViewsTest, EveryRemovedRowInSightGetsItsButtons) {
  for (std::int64_t id = 1; id <= 30; ++id) source->rows[id].archivedAt = daysBefore(libraryNow(), double(id) / 10);
  for (const QSize size : {QSize(760, 800), QSize(360, 420)}) {
    RecentlyRemovedModel removed(source, [] { return libraryNow(); }, "UTC");
    ASSERT_TRUE(loadSource(kRemovedSheet, QUrl(QStringLiteral("qrc:/tests/RemovedSheet.qml")),
                           {{"removed", QVariant::fromValue<QObject*>(&removed)}}, size));
    QQuickItem* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
      list = find("removedList");
      return list && list->isVisible() && list->height() > 0;
    }));
    const auto inSight = [&] { return test::itemsInSight(list, QStringLiteral("removedRow")); };
    ASSERT_TRUE(test::waitUntil([&] {
      const auto rows = inSight();
      return rows.size() >= 3u && std::all_of(rows.begin(), rows.end(), [](QQuickItem* row) {
               return test::findItem(row, "removedRowRestore") && test::findItem(row, "removedRowRemove");
             });
    })) << size.width();
    const auto rows = inSight();
    for (std::size_t at = 1; at < rows.size(); ++at)
      EXPECT_EQ(rows[at]->y(), rows[at - 1]->y() + rows[at - 1]->height()) << "row " << at << " at " << size.width();
    for (QQuickItem* row : rows)
      EXPECT_EQ(row->height(), rows.front()->height()) << size.width();
    root.reset();
  }
}

}  // namespace
}  // namespace ls
