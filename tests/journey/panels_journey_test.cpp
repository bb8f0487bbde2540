// Panels open fresh: the recently removed list, the reading statistics and the highlight library
// keep nothing of an earlier opening, and a note saved while the reader moves on comes back as
// saved.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>
#include <QVariantList>

#include <memory>
#include <string>

#include "app/library/library_sidebar_model.h"
#include "app/notes/notes_drawer_model.h"
#include "app/notes/notes_services.h"
#include "app/notes/notes_window.h"
#include "app/services/service_graph.h"
#include "app/shell/shell_services.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "core/storage/note_store.h"
#include "tests/journey/journey.h"

namespace ls::test {
namespace {

Article pasted(AppServices& services, const QString& title, const QString& body) {
  return runTask(services.importPastedHtml(title, "<p>" + body + "</p><p>" + body + "</p>", QString()));
}

class PanelsJourney : public Journey {
 protected:
  const ServiceGraph& graph() const { return services().graph(); }
  void highlight(const Article& article, const std::string& excerpt) const {
    HighlightStore::Input input;
    input.articleId = article.id;
    input.excerpt = excerpt;
    graph().highlights->create(input);
  }
  // An excerpt in each of two articles, under the topics 历史 and 园艺; gives the 园艺 article.
  Article highlightUnderTwoTopics() const {
    const Article tides = pasted(services(), QStringLiteral("潮汐的记录"), QStringLiteral("潮水每天涨落两次。"));
    const Article garden = pasted(services(), QStringLiteral("院子里的木槿"), QStringLiteral("木槿朝开暮落。"));
    graph().articles->updateClassification(tides.id, {}, "历史");
    graph().articles->updateClassification(garden.id, {}, "园艺");
    highlight(tides, "潮水每天涨落两次");
    highlight(garden, "木槿朝开暮落");
    return garden;
  }
  // The reader's overflow menu entry of that objectName.
  bool openFromReaderMenu(const char* entry) { return click("readerOverflowButton") && click(entry); }
  // The excerpts the highlight library lists now, top to bottom.
  QStringList shownExcerpts() const {
    QStringList excerpts;
    QQuickItem* rows = shownItem("highlightRows");
    if (!rows) return excerpts;
    for (int row = 0;; ++row) {
      QQuickItem* shown = shownItemWith("highlightRow", "index", row);
      if (!shown) return excerpts;
      excerpts << shown->property("excerpt").toString();
    }
  }
  QQuickItem* highlightRow(const QString& excerpt) const { return shownItemWith("highlightRow", "excerpt", excerpt); }
};

TEST_F(PanelsJourney, RecentlyRemovedOpensWithoutAnEarlierConfirmationAndEscapeClosesOnlyTheConfirmation) {
  const Article reading = pasted(services(), QStringLiteral("正在读的文章"), QStringLiteral("河边的渡船每天清晨六点开出。"));
  const Article removed = pasted(services(), QStringLiteral("划过重点的旧文"), QStringLiteral("灯塔在雾天每隔十秒闪一次。"));
  // A highlight: removing it for good asks first.
  highlight(removed, "灯塔在雾天每隔十秒闪一次");
  LibrarySidebarModel& library = *root().library();
  const QVariantList ids{QVariant::fromValue<qint64>(removed.id)};
  ASSERT_TRUE(openArticle(reading));
  library.removeArticles(ids);
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 1; }));

  // The sheet goes while its confirmation is up (the global search takes its place), and the
  // article is restored meanwhile: the next opening asks nothing.
  ASSERT_TRUE(openFromReaderMenu("readerRecentlyRemovedMenuItem"));
  ASSERT_TRUE(click("removedRowRemove"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("removedConfirmRemoval") != nullptr; }));
  press(Qt::Key_K, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([this] { return shownItem("recentlyRemovedSheet") == nullptr; }));
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("globalSearchCard") == nullptr; }));
  library.restoreArticles(ids);
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 0; }));
  ASSERT_TRUE(openFromReaderMenu("readerRecentlyRemovedMenuItem"));
  ASSERT_NE(restingItem("removedEmpty"), nullptr);
  EXPECT_EQ(shownItem("removedConfirmRemoval"), nullptr) << "the earlier confirmation came back";
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("recentlyRemovedSheet") == nullptr; }));
  EXPECT_TRUE(graph().articles->get(removed.id));

  // Escape in the confirmation closes the confirmation, not the sheet.
  library.removeArticles(ids);
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 1; }));
  ASSERT_TRUE(openFromReaderMenu("readerRecentlyRemovedMenuItem"));
  ASSERT_TRUE(click("removedRowRemove"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("removedConfirmRemoval") != nullptr; }));
  press(Qt::Key_Escape);
  EXPECT_TRUE(waitUntil([this] { return shownItem("removedConfirmRemoval") == nullptr; }));
  EXPECT_NE(shownItem("recentlyRemovedSheet"), nullptr) << "Escape closed the whole sheet";
  // Closed, not merely hidden: the row asks again, and 取消 leaves the article.
  ASSERT_TRUE(click("removedRowRemove"));
  ASSERT_TRUE(click("removedCancelRemoval"));
  EXPECT_TRUE(waitUntil([this] { return shownItem("removedConfirmRemoval") == nullptr; }));
  EXPECT_TRUE(graph().articles->get(removed.id));
}

// Every item of that objectName in the window, shown or not.
int itemsNamed(QQuickItem* from, const QString& name) {
  int count = from->objectName() == name ? 1 : 0;
  for (QQuickItem* child : from->childItems()) count += itemsNamed(child, name);
  return count;
}

// A long recently removed list makes only the rows in sight (it made all of them, a few hundred in
// a real library) and scrolls under its toolbar, within the sheet's card.
TEST_F(PanelsJourney, ALongRecentlyRemovedListMakesTheRowsInSightAndScrollsUnderItsToolbar) {
  constexpr int kRemoved = 80;
  const Article reading = pasted(services(), QStringLiteral("正在读的文章"), QStringLiteral("河边的渡船每天清晨六点开出。"));
  for (int i = 0; i < kRemoved; ++i) {
    ArticleStore::CreateInput input;
    input.title = "移除的文章 " + std::to_string(i);
    input.content = "旧闻。";
    input.contentHtml = "<p>旧闻。</p>";
    graph().articles->archive(graph().articles->create(input).id);
  }
  ASSERT_TRUE(openArticle(reading));
  ASSERT_TRUE(openFromReaderMenu("readerRecentlyRemovedMenuItem"));
  ASSERT_NE(restingItem("removedRowRestore"), nullptr);
  EXPECT_LT(itemsNamed(window().contentItem(), QStringLiteral("removedRowRestore")), kRemoved / 2);
  // A bar says that more rows lie below, once the sheet's card has been built around the list.
  QQuickItem* bar = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (bar = shownItem("removedListScrollBar")) != nullptr; }));
  auto* handle = bar->property("contentItem").value<QQuickItem*>();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(waitUntil([&] { return handle->opacity() > 0.5; }));

  QQuickItem* toolbar = restingItem("selectAll");
  ASSERT_NE(toolbar, nullptr);
  const QPointF toolbarAt = toolbar->mapToScene(QPointF(0, 0));
  QQuickItem* firstRow = shownItem("removedRowRestore");
  ASSERT_NE(firstRow, nullptr);
  const QPointF over = firstRow->mapToScene(QPointF(-40, firstRow->height() / 2));
  // The oldest removal is the last row: the wheel (a touchpad's) over the list brings it into sight.
  const QString oldest = QStringLiteral("移除的文章 0");
  const auto turn = [&](Qt::ScrollPhase phase, QPoint pixels) {
    QWheelEvent wheel(over, window().mapToGlobal(over), pixels, QPoint(0, pixels.y() * 120 / 40), Qt::NoButton,
                      Qt::NoModifier, phase, false);
    QCoreApplication::sendEvent(&window(), &wheel);
  };
  turn(Qt::ScrollBegin, {});
  ASSERT_TRUE(waitUntil([&] {
    turn(Qt::ScrollUpdate, QPoint(0, -400));
    return shownItemWith("removedRowTitle", "text", oldest) != nullptr;
  }));
  turn(Qt::ScrollEnd, {});
  EXPECT_EQ(toolbar->mapToScene(QPointF(0, 0)), toolbarAt) << "the toolbar scrolled away with the rows";
  EXPECT_TRUE(shownItem("selectAll"));
}

TEST_F(PanelsJourney, ReadingStatisticsLoadTheNumbersAnewAtEveryOpening) {
  const Article article = pasted(services(), QStringLiteral("读完就有数字"), QStringLiteral("渡船每天清晨六点开出。"));
  const Article another = pasted(services(), QStringLiteral("再读一篇"), QStringLiteral("灯塔在雾天每隔十秒闪一次。"));
  // The number a card of that label shows, once the sheet has loaded.
  const auto shownNumber = [this](const QString& label) {
    // The cards are laid out in the frames after they are made.
    QQuickItem* value = nullptr;
    waitUntil([&] {
      QQuickItem* card = shownItemWith("statCard", "label", label);
      return (value = card ? shownItemIn(card, "statValue") : nullptr) != nullptr;
    });
    return value ? value->property("text").toString() : QString();
  };
  const auto closeSheet = [this] {
    return click("sheetCloseButton") && waitUntil([this] { return shownItem("readingStatsSheet") == nullptr; });
  };
  ASSERT_TRUE(openArticle(article));
  ASSERT_TRUE(openFromReaderMenu("readerReadingStatsMenuItem"));
  EXPECT_NE(restingItem("statsEmpty"), nullptr);
  ASSERT_TRUE(closeSheet());

  graph().articles->complete(article.id);
  ASSERT_TRUE(openFromReaderMenu("readerReadingStatsMenuItem"));
  EXPECT_EQ(shownNumber(QStringLiteral("完成阅读篇数")), "1");
  EXPECT_EQ(shownItem("statsEmpty"), nullptr);
  ASSERT_TRUE(closeSheet());

  graph().articles->complete(another.id);
  ASSERT_TRUE(openFromReaderMenu("readerReadingStatsMenuItem"));
  EXPECT_EQ(shownNumber(QStringLiteral("完成阅读篇数")), "2");
  // A screen reader reads each card and each week as a text of its own (the weeks' rows come in
  // the frames after the cards).
  const QRegularExpression week(QStringLiteral("^本周：打断 \\d+ 次 · 跳出 \\d+ 次$"));
  QStringList heard;
  EXPECT_TRUE(waitUntil([&] {
    heard = heardTexts(item("readingStatsSheet"));
    return !heard.filter(week).isEmpty();
  })) << heard.join(" | ").toStdString();
  EXPECT_TRUE(heard.contains(QStringLiteral("完成阅读篇数 2篇"))) << heard.join(" | ").toStdString();
}

TEST_F(PanelsJourney, TheHighlightLibraryOpensAfreshEveryTime) {
  highlightUnderTwoTopics();

  // The first opening: a row selected and then hidden by the search, a topic, an export's status
  // line and the article mode.
  ASSERT_TRUE(click("highlightLibraryButton"));
  ASSERT_TRUE(waitUntil([this] { return shownExcerpts().size() == 2; }));
  // The mode switch shows the mode the rows are in, however its tabs were built.
  const auto modeShown = [this] {
    return QStringList{item("highlightByTimeTab")->property("checked").toBool() ? "摘抄" : "",
                       item("highlightByArticleTab")->property("checked").toBool() ? "按文章" : ""}
        .join("");
  };
  EXPECT_EQ(modeShown(), "摘抄");
  clickAt(highlightRow(QStringLiteral("潮水每天涨落两次")));
  // A screen reader hears each row as its excerpt, with its article, selected as it shows.
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(highlightRow(QStringLiteral("潮水每天涨落两次")));
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->role(), QAccessible::ListItem);
  EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("潮水每天涨落两次"));
  EXPECT_EQ(heard->text(QAccessible::Description), QStringLiteral("潮汐的记录"));
  EXPECT_TRUE(waitUntil([&] { return heard->state().selected; }));
  ASSERT_TRUE(type("highlightSearchField", QStringLiteral("木槿")));
  ASSERT_TRUE(choose("highlightTopicMenu", QStringLiteral("园艺")));
  ASSERT_TRUE(waitUntil([this] { return shownExcerpts() == QStringList{QStringLiteral("木槿朝开暮落")}; }));
  EXPECT_NE(shownItem("highlightSelectionBar"), nullptr);
  // A row's actions are built in the frames after the row itself.
  QQuickItem* exportAction = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    QQuickItem* row = highlightRow(QStringLiteral("木槿朝开暮落"));
    return (exportAction = row ? shownItemIn(row, "highlightRowAction_export") : nullptr) != nullptr;
  }));
  clickAt(exportAction);
  ASSERT_TRUE(waitUntil([this] { return shownItem("highlightExportStatus") != nullptr; }));
  ASSERT_TRUE(click("highlightByArticleTab"));
  ASSERT_TRUE(waitUntil([this] { return shownItem("highlightCards") != nullptr; }));
  QQuickItem* card = restingItem("highlightCard");
  ASSERT_NE(card, nullptr);
  QAccessibleInterface* heardCard = QAccessible::queryAccessibleInterface(card);
  ASSERT_NE(heardCard, nullptr);
  EXPECT_EQ(heardCard->role(), QAccessible::ListItem);
  EXPECT_EQ(heardCard->text(QAccessible::Name), QStringLiteral("院子里的木槿"));
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("highlightLibrarySheet") == nullptr; }));

  ASSERT_TRUE(click("highlightLibraryButton"));
  EXPECT_TRUE(waitUntil([this] { return shownExcerpts().size() == 2; })) << shownExcerpts().join(" | ").toStdString();
  EXPECT_EQ(item("highlightSearchField")->property("text").toString(), "");
  EXPECT_EQ(item("highlightTopicMenu")->property("displayText").toString(), "主题：全部主题");
  EXPECT_EQ(shownItem("highlightCards"), nullptr);
  EXPECT_EQ(modeShown(), "摘抄");
  // Nothing selected in an earlier opening can be exported from this one.
  EXPECT_EQ(shownItem("highlightSelectionBar"), nullptr);
  EXPECT_EQ(shownItem("highlightExportStatus"), nullptr);

  // A row's context menu, made when it is asked for, offers the row's actions.
  QQuickItem* row = highlightRow(QStringLiteral("木槿朝开暮落"));
  QTest::mouseClick(static_cast<QWindow*>(&window()), Qt::RightButton, Qt::NoModifier,
                    row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
  ASSERT_TRUE(waitUntil([this] { return shownItem("highlightRowMenuItem_jumpToSource") != nullptr; }))
      << shownPopupTexts().join(" | ").toStdString();
  clickAt(shownItem("highlightRowMenuItem_jumpToSource"));
  EXPECT_TRUE(waitUntil([this] { return shownItem("highlightLibrarySheet") == nullptr; }));
}

TEST_F(PanelsJourney, TheHighlightLibraryReloadsOnTheSharedRefreshAndItsTopicMenuNamesTheFilterInForce) {
  const Article garden = highlightUnderTwoTopics();
  ASSERT_TRUE(click("highlightLibraryButton"));
  ASSERT_TRUE(waitUntil([this] { return shownExcerpts().size() == 2; }));
  ASSERT_TRUE(choose("highlightTopicMenu", QStringLiteral("园艺")));
  ASSERT_TRUE(waitUntil([this] { return shownExcerpts() == QStringList{QStringLiteral("木槿朝开暮落")}; }));

  // Stored elsewhere while the panel is open: listed once the shared refresh flips.
  highlight(garden, "花瓣可以煮汤");
  root().selection()->toggleRefresh();
  EXPECT_TRUE(waitUntil([this] { return shownExcerpts().size() == 2; })) << shownExcerpts().join(" | ").toStdString();

  // The chosen topic leaves the library: nothing matches, and the menu still names the topic
  // that filters, with none of its entries chosen.
  graph().articles->updateClassification(garden.id, {}, "花木");
  root().selection()->toggleRefresh();
  ASSERT_TRUE(waitUntil([this] {
    QQuickItem* empty = shownItem("highlightEmptyTitle");
    return empty && empty->property("text").toString() == "没有匹配摘抄";
  }));
  QQuickItem* menu = item("highlightTopicMenu");
  EXPECT_EQ(menu->property("displayText").toString(), "主题：园艺");
  EXPECT_EQ(menu->property("currentIndex").toInt(), -1);
  ASSERT_TRUE(choose("highlightTopicMenu", QStringLiteral("花木")));
  EXPECT_TRUE(waitUntil([this] { return shownExcerpts().size() == 2; }));
}

TEST_F(PanelsJourney, ANoteSavedWhileTheReaderMovesOnComesBackAsSaved) {
  // Newest first: Down goes from the noted article to the other one.
  const Article other = pasted(services(), QStringLiteral("第二篇：还没有笔记"), QStringLiteral("灯塔在雾天每隔十秒闪一次。"));
  const Article noted = pasted(services(), QStringLiteral("第一篇：有笔记"), QStringLiteral("渡船每天清晨六点开出。"));
  runTask(app().main().services()->notesServices()->saveNote(noted.id, "X"));
  root().library()->chooseTimeOrder();
  ASSERT_TRUE(openArticle(noted));
  NotesDrawerModel& drawer = *root().notes()->drawer();
  press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return drawer.noteBody() == "X"; }));
  ASSERT_TRUE(type("noteEditor", QStringLiteral("Y")));
  ASSERT_EQ(drawer.noteBody(), "XY");

  // The save ends just as Down moves the reader on: its result is handled after the move and
  // before the other article's note is read. Events go straight to the window, and nothing else
  // is handled in between.
  QQuickItem* save = restingItem("noteSaveButton");
  ASSERT_NE(save, nullptr);
  const QPointF centre = save->mapToScene(QPointF(save->width() / 2, save->height() / 2));
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, centre, centre, window().mapToGlobal(centre), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &event);
  }
  ASSERT_TRUE(drawer.saving());
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(&window(), &down);
  ASSERT_EQ(drawer.articleId(), other.id);
  ASSERT_TRUE(waitUntil([&] {
    return !drawer.saving() && drawer.noteBody().startsWith("# " + QString::fromStdString(other.title));
  }));
  EXPECT_EQ(graph().notes->get(noted.id)->body, "XY");

  press(Qt::Key_Up);
  ASSERT_TRUE(waitUntil([&] { return drawer.articleId() == noted.id && drawer.noteBody().startsWith("X"); }));
  EXPECT_EQ(drawer.noteBody().toStdString(), "XY");
  EXPECT_FALSE(drawer.canSave());
  EXPECT_EQ(drawer.statusMessage().toStdString(), "");
}

// The pointer rests on the row just opened: its recommendation reason, shown beside the row over
// the reader, goes when a sheet opens there and stays away while it shows.
TEST_F(PanelsJourney, NoRowTooltipLiesOnASheet) {
  const Article article = pasted(services(), QStringLiteral("正在读的文章"), QStringLiteral("河边的渡船每天清晨六点开出。"));
  ASSERT_TRUE(openArticle(article));
  QQuickItem* title = shownRowTitle(QString::fromStdString(article.title));
  ASSERT_NE(title, nullptr);
  QTest::mouseMove(&window(), title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint());
  const auto reasonShown = [this] { return shownPopupTexts().join(" ").contains(QStringLiteral("价值 ")); };
  ASSERT_TRUE(waitUntil(reasonShown));
  press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(restingItem("exportButton"), nullptr);
  EXPECT_TRUE(waitUntil([&] { return !reasonShown(); }));
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("knowledgeExportSheet") == nullptr; }));
  EXPECT_TRUE(waitUntil(reasonShown)) << "the reason is gone for good";
}

// A sheet whose content changes stays where it is: restoring a row of the recently removed list, a
// search of the highlight library that finds nothing, the notes drawer's other tab.
TEST_F(PanelsJourney, ASheetWhoseContentChangesStaysInPlace) {
  LibrarySidebarModel& library = *root().library();
  QVariantList ids;
  for (const char* title : {"第一篇旧文", "第二篇旧文", "第三篇旧文"}) {
    const Article article = pasted(services(), QString::fromUtf8(title), QStringLiteral("灯塔在雾天每隔十秒闪一次。"));
    highlight(article, "灯塔在雾天每隔十秒闪一次");
    ids << QVariant::fromValue<qint64>(article.id);
  }
  const Article reading = pasted(services(), QStringLiteral("正在读的文章"), QStringLiteral("河边的渡船每天清晨六点开出。"));
  // More excerpts than an empty search's message takes the room of.
  for (int excerpt = 0; excerpt < 6; ++excerpt) highlight(reading, "河边的渡船每天清晨六点开出" + std::to_string(excerpt));
  ASSERT_TRUE(openArticle(reading));
  const auto cardTop = [this](const char* sheet) {
    QQuickItem* card = shownItemIn(shownItem(sheet), "sheetCard");
    return card ? card->mapToScene(QPointF(0, 0)).y() : -1.0;
  };
  // Where the card stops once its content is built, over a few frames.
  const auto restingTop = [&](const char* sheet) {
    double last = -2.0;
    for (int frame = 0; frame < 60; ++frame) {
      const double now = cardTop(sheet);
      if (now == last) break;
      last = now;
      settleFrame();
    }
    return last;
  };

  library.removeArticles(ids);
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 3; }));
  ASSERT_TRUE(openFromReaderMenu("readerRecentlyRemovedMenuItem"));
  ASSERT_NE(restingItem("removedRowRestore"), nullptr);
  const double removedTop = restingTop("recentlyRemovedSheet");
  ASSERT_TRUE(click("removedRowRestore"));
  ASSERT_TRUE(waitUntil([&] { return library.removedCount() == 2; }));
  settleFrame();
  EXPECT_EQ(cardTop("recentlyRemovedSheet"), removedTop) << "the card moved after 恢复";
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("recentlyRemovedSheet") == nullptr; }));

  ASSERT_TRUE(click("highlightLibraryButton"));
  ASSERT_TRUE(waitUntil([this] { return shownExcerpts().size() >= 6; }));
  const double libraryTop = restingTop("highlightLibrarySheet");
  ASSERT_TRUE(type("highlightSearchField", QStringLiteral("没有这句")));
  ASSERT_TRUE(waitUntil([this] { return shownExcerpts().isEmpty(); }));
  settleFrame();
  EXPECT_EQ(cardTop("highlightLibrarySheet"), libraryTop) << "the card moved on an empty search";
  press(Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([this] { return shownItem("highlightLibrarySheet") == nullptr; }));

  ASSERT_TRUE(click("readerNotesButton"));
  QQuickItem* notes = restingItem("notesNoteTab");
  ASSERT_NE(notes, nullptr);
  const QRectF card = shownItemIn(shownItem("notesDrawerSheet"), "sheetCard")->mapRectToScene(QRectF(0, 0, 1, 1));
  const double width = shownItemIn(shownItem("notesDrawerSheet"), "sheetCard")->width();
  ASSERT_TRUE(click("notesHighlightsTab"));
  settleFrame();
  QQuickItem* shown = shownItemIn(shownItem("notesDrawerSheet"), "sheetCard");
  EXPECT_EQ(shown->mapRectToScene(QRectF(0, 0, 1, 1)), card) << "the card moved with the tab";
  EXPECT_EQ(shown->width(), width);
}

}  // namespace
}  // namespace ls::test
