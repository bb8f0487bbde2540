// The notes drawer, the highlight library panel and the Markdown view loaded offscreen over fake
// services, driven through their models and controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include "app/notes/highlight_library_model.h"
#include "app/notes/notes_drawer_model.h"
#include "app/ui/article_list_selection.h"
#include "tests/app/notes/fake_notes_services.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

// Gives each test a QML view from the Notes module plus fake services and a selection to build
// models on. The tests create the models themselves, because the drawer and the library panel need
// different ones.
class NotesViewsTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  NotesViewsTest() : QmlViewFixture(QStringLiteral("Notes"), {560, 600}) {}
  // Drops the view before services and selection are destroyed. The view belongs to a base class,
  // which outlives the members declared here, so without this it would still exist after they are
  // gone.
  void TearDown() override { root.reset(); }

  std::shared_ptr<test::FakeNotesServices> services = std::make_shared<test::FakeNotesServices>();
  ArticleListSelection selection;
};

TEST_F(NotesViewsTest, DrawerOpenTypeSwitchArticleSaveReopen) {
  services->notes[2] = "第二篇的笔记";
  NotesDrawerModel model(services, &selection);
  model.present(1, QStringLiteral("第一篇"), NotesDrawerTab::note, {}, ReaderCompanionMode::drawer);
  // The model is handed over as a QObject pointer inside a QVariant. The view does not own it, and
  // the test keeps changing the same object from C++.
  load("NotesDrawer", {{"drawerModel", QVariant::fromValue<QObject*>(&model)}});

  auto* editor = find<QQuickItem>("noteEditor");
  ASSERT_NE(editor, nullptr);
  // The article has no stored note, so the editor opens on the template headed by the article
  // title.
  EXPECT_TRUE(editor->property("text").toString().startsWith("# 第一篇\n"));
  EXPECT_FALSE(shown(find("noteStatus"))) << "the template is no edit";
  EXPECT_TRUE(find<QQuickItem>("noteSaveButton")->property("enabled").toBool());
  EXPECT_TRUE(shown(find("notesTabPicker")));
  EXPECT_EQ(find<QQuickItem>("notesSubtitle")->property("text"), "第一篇");

  // Typing goes to the model.
  editor->setProperty("text", QStringLiteral("我的笔记"));
  EXPECT_EQ(model.noteBody(), "我的笔记");

  // Switching article keeps the unsaved text for the first one.
  model.setArticle(2, QStringLiteral("第二篇"));
  // Lets queued events run, so that updates the view has put off reach the editor before it is
  // read.
  QCoreApplication::processEvents();
  EXPECT_EQ(editor->property("text"), "第二篇的笔记");
  EXPECT_FALSE(shown(find("noteStatus")));
  model.setArticle(1, QStringLiteral("第一篇"));
  QCoreApplication::processEvents();
  EXPECT_EQ(editor->property("text"), "我的笔记");

  // Emits the button's clicked signal directly, which runs its handler without depending on the
  // button's position or on mouse events.
  QMetaObject::invokeMethod(find<QObject>("noteSaveButton"), "clicked");
  QCoreApplication::processEvents();
  // Stops the test here if nothing was saved, as the next line reads the first entry.
  ASSERT_EQ(services->saves.size(), 1u);
  EXPECT_EQ(services->saves[0].second, "我的笔记");
  EXPECT_EQ(find<QQuickItem>("noteStatusText")->property("text"), "已保存");
  // After the save the text matches what is stored, so the button turns off again.
  EXPECT_FALSE(find<QQuickItem>("noteSaveButton")->property("enabled").toBool());

  model.close();
  // The view stays loaded while its model closes and opens again, which checks that the existing
  // editor picks up the reopened note.
  model.present(1, QStringLiteral("第一篇"), NotesDrawerTab::note, {}, ReaderCompanionMode::drawer);
  QCoreApplication::processEvents();
  EXPECT_EQ(editor->property("text"), "我的笔记");
}

TEST_F(NotesViewsTest, DrawerHighlightsTabAndAFailedSave) {
  Highlight h;
  h.id = 9;
  h.articleId = 1;
  h.excerpt = "一段摘抄";
  // Filled before present, so the highlights tab has a row to show when it opens.
  services->articleHighlights[1] = {h};
  NotesDrawerModel model(services, &selection);
  model.present(1, QStringLiteral("文章"), NotesDrawerTab::highlights, {}, ReaderCompanionMode::drawer);
  load("NotesDrawer", {{"drawerModel", QVariant::fromValue<QObject*>(&model)}});
  EXPECT_TRUE(shown(find("notesHighlightList")));
  EXPECT_FALSE(shown(find("notesHighlightsEmpty")));
  EXPECT_EQ(find<QQuickItem>("notesTitle")->property("text"), "摘抄");

  model.setTab(NotesDrawerTab::note);
  services->failSaves = true;
  model.setNoteBody(QStringLiteral("不会丢"));
  // The failed save prints its error; capturing and dropping it keeps the test output readable.
  // The exact message is checked in the drawer model tests.
  testing::internal::CaptureStdout();
  model.saveNote();
  testing::internal::GetCapturedStdout();
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown(find("noteSaveError")));
  // The error is shown next to the text, not in place of it, so the user can try again.
  EXPECT_EQ(find<QQuickItem>("noteEditor")->property("text"), "不会丢");
}

// Title and address are derived from the article id, so items with the same articleId look like
// highlights of one article.
HighlightLibraryItem titledItem(std::int64_t id, std::int64_t articleId, std::string excerpt, std::string topic) {
  HighlightLibraryItem made;
  made.highlight.id = id;
  made.highlight.articleId = articleId;
  made.highlight.excerpt = std::move(excerpt);
  made.articleTitle = "文章 " + std::to_string(articleId);
  made.articleTopic = std::move(topic);
  made.articleSourceUrl = "https://example.com/" + std::to_string(articleId);
  return made;
}

TEST_F(NotesViewsTest, LibraryPanelSearchJumpAndExport) {
  // Three highlights over two articles: items 3 and 1 share article 1. The counts below follow
  // from this, with three rows in the plain list and two cards when grouped by article.
  services->library = {titledItem(3, 1, "复利的力量", "经济"), titledItem(2, 2, "注意力是稀缺资源", "阅读"),
                       titledItem(1, 1, "长期主义", "经济")};
  // The second argument is a callback that takes a string; this test has no use for what it
  // receives.
  HighlightLibraryModel library(services, [](const std::string&) {});
  library.reload();
  load("HighlightLibraryPanel", {{"library", QVariant::fromValue<QObject*>(&library)}}, {640, 700});
  EXPECT_EQ(library.rowCount(), 3);
  EXPECT_TRUE(shown(find("highlightRows")));

  auto* search = find<QQuickItem>("highlightSearchField");
  search->setProperty("text", QStringLiteral("注意力"));
  // Qt emits textEdited only for edits made by the user, not when text is set from code, so the
  // signal is invoked by hand to start the search.
  QMetaObject::invokeMethod(search, "textEdited");
  EXPECT_EQ(library.rowCount(), 1);
  search->setProperty("text", QStringLiteral("没有这个"));
  QMetaObject::invokeMethod(search, "textEdited");
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown(find("highlightEmptyState")));
  EXPECT_EQ(find<QQuickItem>("highlightEmptyTitle")->property("text"), "没有匹配摘抄");
  // Clearing must reset both sides: the model shows all rows again and the search field is
  // emptied.
  QMetaObject::invokeMethod(find<QObject>("highlightClearFilters"), "clicked");
  QCoreApplication::processEvents();
  EXPECT_EQ(library.rowCount(), 3);
  EXPECT_EQ(search->property("text"), "");

  qint64 jumpedArticle = 0;
  QString jumpedExcerpt;
  QObject::connect(&library, &HighlightLibraryModel::jumpRequested,
                   [&](const QString&, qint64 articleId, const QString& excerpt) {
                     jumpedArticle = articleId;
                     jumpedExcerpt = excerpt;
                   });
  // Row 1 is the second library entry, which belongs to article 2.
  library.perform(QStringLiteral("jumpToSource"), 1);
  EXPECT_EQ(jumpedArticle, 2);
  EXPECT_EQ(jumpedExcerpt, "注意力是稀缺资源");

  library.select(0, false, false);
  // The true flag adds row 2 to the selection already made. Rows 0 and 2 are then selected but row
  // 1 is not, which is why the export below reports two items and not three.
  library.select(2, true, false);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown(find("highlightSelectionBar")));
  QMetaObject::invokeMethod(find<QObject>("highlightBatchExport"), "clicked");
  QCoreApplication::processEvents();
  EXPECT_EQ(find<QQuickItem>("highlightExportStatus")->property("text").toString(), "已导出 2 条");
  // Exporting ends the selection, so its bar goes away while the status text remains.
  EXPECT_FALSE(shown(find("highlightSelectionBar")));

  library.setByArticle(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown(find("highlightCards")));
  // Rows are now grouped, and the three highlights collapse into one card for each of the two
  // articles.
  EXPECT_EQ(library.cards()->rowCount(), 2);
}

// The rows in sight are built a few a frame; once built, each shows its texts and buttons, and the
// list stacks them without overlap, in the largest panel and in the smallest window's.
TEST_F(NotesViewsTest, LibraryPanelRowsInSightAllShowWholeAndStacked) {
  // Fourteen entries with text long enough to wrap, so row heights depend on the panel width and
  // stacking errors can show.
  for (int id = 1; id <= 14; ++id)
    services->library.push_back(titledItem(id, id, "摘抄第 " + std::to_string(id) + " 条，写得长一些，好让它折成两行或者三行来看", "主题"));
  for (const QSize size : {QSize(640, 700), QSize(360, 420)}) {
    HighlightLibraryModel library(services, [](const std::string&) {});
    // Connected before reload, since a read may settle within that very call and its signal would
    // otherwise be missed.
    QSignalSpy settled(&library, &HighlightLibraryModel::settled);
    library.reload();
    // The count is checked first because wait() only notices signals that arrive after it starts.
    ASSERT_TRUE(settled.count() > 0 || settled.wait());
    load("HighlightLibraryPanel", {{"library", QVariant::fromValue<QObject*>(&library)}}, size);
    auto* list = find<QQuickItem>("highlightRows");
    ASSERT_TRUE(shown(list));
    // Asks again on every call, as the set of rows in sight changes while the list is still
    // building.
    const auto inSight = [&] { return test::itemsInSight(list, QStringLiteral("highlightRow")); };
    // A row counts as built once both of its action buttons exist.
    const auto built = [&](QQuickItem* row) {
      return test::findItem(row, QStringLiteral("highlightRowAction_jumpToSource")) != nullptr &&
             test::findItem(row, QStringLiteral("highlightRowAction_export")) != nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] {
      const auto rows = inSight();
      // all_of is true for an empty range, so without the first check the wait would end before a
      // single row appeared.
      return !rows.empty() && std::all_of(rows.begin(), rows.end(), built);
    })) << size.width() << "x" << size.height();
    const auto rows = inSight();
    EXPECT_GE(rows.size(), 3u) << size.width();
    // Compares each row with the one before it, starting from the second. A row must begin at or
    // below the previous row's bottom edge; a gap is allowed and an overlap is not.
    for (std::size_t at = 1; at < rows.size(); ++at)
      EXPECT_GE(rows[at]->y(), rows[at - 1]->y() + rows[at - 1]->height()) << "row " << at << " at " << size.width();
    for (QQuickItem* row : rows) EXPECT_GT(row->height(), 30) << row->property("excerpt").toString().toStdString();
    // The view still points at this round's library, which is destroyed when the loop body ends,
    // so the view has to go first.
    root.reset();
  }
}

TEST_F(NotesViewsTest, LibraryPanelShowsItsSpinnerWhileReadingAndAFailureAsAFailure) {
  services->library = {titledItem(1, 1, "长期主义", "经济")};
  // Holds the library read back until it fires. It is not started yet, so the panel can be
  // examined while loading, without a race.
  QTimer gate;
  gate.setSingleShot(true);
  services->libraryGate = &gate;
  HighlightLibraryModel library(services, [](const std::string&) {});
  library.reload();
  load("HighlightLibraryPanel", {{"library", QVariant::fromValue<QObject*>(&library)}}, {640, 700});
  EXPECT_TRUE(shown(find("highlightLoading")));
  EXPECT_FALSE(shown(find("highlightEmptyState")));

  // Created while the read is still held back, so the first settling cannot have been missed.
  QSignalSpy settled(&library, &HighlightLibraryModel::settled);
  // A read the pool ends before the model awaits it settles within the call that started it.
  const auto settles = [&](const std::function<void()>& start) {
    // Earlier settlings stay in the spy, so only a higher count than before shows that this call
    // has finished.
    const qsizetype before = settled.count();
    start();
    return settled.count() > before || settled.wait();
  };
  // A zero timeout fires once the event loop runs, which happens inside settled.wait().
  ASSERT_TRUE(settles([&] { gate.start(0); }));
  EXPECT_TRUE(shown(find("highlightRows")));
  EXPECT_FALSE(shown(find("highlightLoading")));

  // Removes the gate so the next reload is not held back, and then makes that read fail.
  services->libraryGate = nullptr;
  services->failLibrary = true;
  ASSERT_TRUE(settles([&] { library.reload(); }));
  EXPECT_TRUE(shown(find("highlightLoadFailed")));
  // A failed read must not look like an empty library, and the rows from the earlier read are
  // hidden as well.
  EXPECT_FALSE(shown(find("highlightEmptyState")));
  EXPECT_FALSE(shown(find("highlightRows")));

  services->failLibrary = false;
  // The retry button starts a read of its own, so it goes through the same helper as a direct
  // reload.
  ASSERT_TRUE(settles([&] { QMetaObject::invokeMethod(find<QObject>("highlightRetry"), "clicked"); }));
  EXPECT_TRUE(shown(find("highlightRows")));
  EXPECT_FALSE(shown(find("highlightLoadFailed")));
}

TEST_F(NotesViewsTest, MarkdownViewDrawsEveryBlock) {
  // One text with all the block kinds: heading, paragraph with inline styles, quote, both lists,
  // code, table and rule. The ordered list starts at 7, and the table row has three cells under a
  // header of two.
  const QString text = QStringLiteral(
      "# 标题\n\n段落 **粗体** 与 [链接](https://example.com)\n\n> 引用\n\n- 一\n- 二\n\n7. 七\n8. 八\n\n"
      "```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 | 3 |\n\n---");
  load("MarkdownView", {{"text", text}, {"bodySize", 13.0}, {"lineSpacing", 3.0}, {"blockSpacing", 8.0},
                        {"headingTopPadding", 6.0}, {"headingBottomPadding", 10.0}, {"listItemSpacing", 4.0}},
       {480, 600});
  // A loose lower bound: the blocks must add up to a real height, while exact pixels would depend
  // on the fonts of the machine.
  EXPECT_GT(root->implicitHeight(), 200);
}

}  // namespace
}  // namespace ls
