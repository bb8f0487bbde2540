// The reader pane loaded offscreen over the application's services: the overflow menu's "导入记录"
// and "沉淀到 Obsidian" open the import records and the knowledge export card, one at a time under
// the one-panel rule, and the card's close, the sheet's Escape and the rule itself close them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlPropertyMap>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "app/reader/reader_pane_model.h"
#include "app/shell/reader_panel_models.h"
#include "app/reader/reader_window_identity_reader.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/shell/reader_services.h"
#include "app/ui/article_list_selection.h"
#include "core/storage/article_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using test::waitUntil;

// Fixture that shows the ReaderPane QML over a real ReaderPaneModel, with one article already
// stored and selected. The tests drive the pane through mouse and key events or its model, then
// read the result from the model's flags, the panel mutex and the QML items. The window size of
// 1100 by 760 matters to the tests that click at fixed points.
class ReaderPanelsViewTest : public ::testing::Test, public test::QmlViewFixture {
 protected:
  ReaderPanelsViewTest() : test::QmlViewFixture(QStringLiteral("Reader"), {1100, 760}) {}

  void SetUp() override {
    services = std::make_unique<AppServices>(test::hermeticDependencies(folder));
    ReaderPaneModel::Environment environment;
    // Drops whatever the pane schedules, so no delayed callback can change its state in the middle
    // of a test.
    environment.scheduler = [](int, std::function<void()>) {};
    environment.printLine = [](const std::string&) {};
    // The same mutex the tests read through services->panelMutex(), so what the pane claims or
    // releases can be seen from outside.
    environment.panelMutex = &services->panelMutex();
    pane = std::make_unique<ReaderPaneModel>(readerServicesOf(services->graph()), selection, std::move(environment));
    pane->setPanelModels(readerPanelModels(*services));

    ArticleStore::CreateInput input;
    input.title = "沉淀一篇文章";
    input.sourceUrl = "https://example.com/keep";
    input.content = "正文";
    input.contentHtml = "<p>正文</p>";
    articleId = services->graph().articles->create(input).id;
    selection.setArticleId(articleId);
    // The QML is loaded after the article has arrived, so a test starts with the article shown and
    // not with the empty state.
    ASSERT_TRUE(test::waitUntil([this] { return pane->hasArticle(); }));
    ASSERT_TRUE(load("ReaderPane", {{"pane", QVariant::fromValue<QObject*>(pane.get())}}));
  }
  // The order follows the pointers: the QML root holds the pane, and the pane holds the panel
  // mutex that belongs to the services. Whatever points at something goes before it.
  void TearDown() override {
    root.reset();
    pane.reset();
    services.reset();
  }

  QQuickItem* item(const char* name) { return test::findItem(window.contentItem(), QString::fromLatin1(name)); }

  // Clicks the middle of the item. The point is mapped to the scene because mouseClick takes
  // window coordinates, not the item's own. A null target ends this helper alone; the calling test
  // records the failure and runs on.
  void click(QQuickItem* target) {
    ASSERT_TRUE(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QCoreApplication::processEvents();
  }

  // Picks an entry of the overflow menu as a user would. It waits for "opened" before clicking the
  // entry, and for "visible" to turn false afterwards, so neither this click nor the caller's next
  // one meets a menu that is still moving.
  void choose(const char* entry) {
    click(item("readerOverflowButton"));
    auto* menu = find<QObject>("readerOverflowMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
    click(item(entry));
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
  }

  // Declared first and so destroyed last: the services and the pane work on files below it.
  test::TempDir folder;
  std::unique_ptr<AppServices> services;
  // The tests switch the article, or take it away, by setting the id here; the pane follows.
  ArticleListSelection selection;
  std::unique_ptr<ReaderPaneModel> pane;
  std::int64_t articleId = 0;
};

// One pass through both panels: records from the menu, export card by shortcut, closed by its
// signal, card again from the menu, closed by Escape, records again, closed by a click outside.
// After each step both the pane's flag and the mutex are checked, since either could be left
// behind without the other.
TEST_F(ReaderPanelsViewTest, TheOverflowMenuOpensTheImportRecordsAndTheExportCardOneAtATime) {
  LSPanelMutex& panels = services->panelMutex();

  choose("readerImportRecordsMenuItem");
  EXPECT_TRUE(pane->showImportDiagnostics());
  EXPECT_EQ(panels.active(), LSPanelIdentity::importDiagnostics);
  QQuickItem* records = item("importDiagnosticsLoader");
  ASSERT_TRUE(records);
  EXPECT_TRUE(item("importDiagnosticsSheet")->isVisible());
  // The records are read off the interface thread; an empty log reads as loaded, not failed.
  QObject* diagnostics = nullptr;
  // The panel is looked up again on each poll, as the loader may have no item yet. The lambda
  // leaves the last object found in "diagnostics" for the check that follows.
  ASSERT_TRUE(waitUntil([&] {
    auto* panel = records->property("item").value<QObject*>();
    diagnostics = panel ? panel->property("diagnostics").value<QObject*>() : nullptr;
    return diagnostics && diagnostics->property("state").toString() != "loading";
  }));
  EXPECT_EQ(diagnostics->property("state").toString(), "loaded");

  // The sheet covers the bar; the card's shortcut takes over and the records close through their
  // flag.
  QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane->showImportDiagnostics());
  EXPECT_FALSE(item("importDiagnosticsSheet")->isVisible());
  // The loader lets its item go on closing, so the "diagnostics" pointer taken from it is not used
  // past this point.
  EXPECT_EQ(records->property("item").value<QObject*>(), nullptr);
  EXPECT_TRUE(pane->showKnowledgeBaseExport());
  EXPECT_EQ(pane->knowledgeBaseExportArticleId().toLongLong(), articleId);
  EXPECT_EQ(panels.active(), LSPanelIdentity::knowledgeBaseExport);
  QQuickItem* card = item("knowledgeExportLoader");
  ASSERT_TRUE(card);
  QObject* exporter = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    auto* panel = card->property("item").value<QObject*>();
    exporter = panel ? panel->property("exporter").value<QObject*>() : nullptr;
    return exporter && exporter->property("phase").toString() != "loading";
  }));
  // "form" means the card got past loading and can be filled in; on any other phase the exporter's
  // own error text is printed with the failure.
  EXPECT_EQ(exporter->property("phase").toString(), "form") << exporter->property("errorText").toString().toStdString();
  EXPECT_EQ(exporter->property("articleTitle").toString(), "沉淀一篇文章");
  EXPECT_TRUE(item("knowledgeExportSheet")->isVisible());

  // The card's own close button.
  QMetaObject::invokeMethod(card->property("item").value<QObject*>(), "cancelled");
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane->showKnowledgeBaseExport());
  EXPECT_FALSE(item("knowledgeExportSheet")->isVisible());
  EXPECT_EQ(card->property("item").value<QObject*>(), nullptr);
  // Closing must also free the mutex, not just lower the flag.
  EXPECT_EQ(panels.active(), std::nullopt);

  // From the menu, and closed by Escape.
  choose("readerExportMenuItem");
  ASSERT_TRUE(pane->showKnowledgeBaseExport());
  ASSERT_TRUE(waitUntil([&] { return item("knowledgeExportSheet")->isVisible(); }));
  QTest::keyClick(&window, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane->showKnowledgeBaseExport());
  EXPECT_EQ(panels.active(), std::nullopt);

  // The records again, closed by a click beside the card.
  choose("readerImportRecordsMenuItem");
  ASSERT_TRUE(pane->showImportDiagnostics());
  // In the 1100 by 760 window this point is 8 from the left edge and 20 from the bottom, clear of
  // the card in the middle.
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(8, 740));
  QCoreApplication::processEvents();
  EXPECT_FALSE(pane->showImportDiagnostics());
  EXPECT_EQ(panels.active(), std::nullopt);
}

// Raising the flag is not enough to show the card: with no article selected the sheet stays hidden
// and the loader creates no item.
TEST_F(ReaderPanelsViewTest, WithoutAnArticleTheExportCardShowsNothing) {
  selection.setArticleId(std::nullopt);
  QCoreApplication::processEvents();
  ASSERT_FALSE(pane->hasArticle());
  pane->setShowKnowledgeBaseExport(true);
  QCoreApplication::processEvents();
  EXPECT_FALSE(item("knowledgeExportSheet")->isVisible());
  EXPECT_EQ(item("knowledgeExportLoader")->property("item").value<QObject*>(), nullptr);
  pane->setShowKnowledgeBaseExport(false);
}

// Moves the QML root into a second window and back, and expects the pane's window and window
// number to follow each time.
TEST_F(ReaderPanelsViewTest, ThePaneKnowsItsWindow) {
  ASSERT_TRUE(waitUntil([&] { return pane->sanctuaryReaderWindow() == &window; }));
  EXPECT_EQ(pane->readerWindowNumber(), ReaderWindowIdentityReader::numberOf(&window));
  QQuickWindow other;
  other.resize(1100, 760);
  root->setParentItem(other.contentItem());
  ASSERT_TRUE(waitUntil([&] { return pane->sanctuaryReaderWindow() == &other; }));
  EXPECT_EQ(pane->readerWindowNumber(), ReaderWindowIdentityReader::numberOf(&other));
  // The second window is a local and dies with this test, while the root belongs to the fixture,
  // so the root goes home first.
  root->setParentItem(window.contentItem());
  ASSERT_TRUE(waitUntil([&] { return pane->sanctuaryReaderWindow() == &window; }));
}

TEST_F(ReaderPanelsViewTest, TheOverflowButtonMarksCreaturesNotSeenYet) {
  QQuickItem* dot = test::findItem(item("readerOverflowButton"), QStringLiteral("newContentBadgeDot"));
  ASSERT_TRUE(dot);
  EXPECT_FALSE(dot->isVisible());  // no focus rounds in this window

  // Stands in for the object the QML reads its "sanctuary" values from, so the test can set them
  // directly.
  QQmlPropertyMap sanctuary;
  // Publishes one combination of the two flags, lets the bindings run and returns whether the dot
  // is visible. It takes both flags to show the dot.
  const auto show = [&](bool collectionVisible, bool unseen) {
    sanctuary.insert(QStringLiteral("view"), QVariantMap{{"collectionVisible", collectionVisible},
                                                         {"zooHasUnseen", unseen},
                                                         {"zooMenuLabel", QStringLiteral("图鉴")},
                                                         {"zooAccessibilityLabel", QStringLiteral("图鉴")}});
    root->setProperty("sanctuary", QVariant::fromValue<QObject*>(&sanctuary));
    QCoreApplication::processEvents();
    return dot->isVisible();
  };
  EXPECT_TRUE(show(true, true));
  EXPECT_FALSE(show(true, false));
  EXPECT_FALSE(show(false, true));  // the collection is hidden
  // The root outlives the map on this test's stack, so the reference is taken back before the map
  // is destroyed.
  root->setProperty("sanctuary", QVariant::fromValue<QObject*>(nullptr));
}

// The import button emits importRequested once and changes nothing else: no article appears, no
// panel flag is raised and the mutex stays free.
TEST_F(ReaderPanelsViewTest, TheEmptyStateOnlyAsksForTheImport) {
  QSignalSpy imports(pane.get(), &ReaderPaneModel::importRequested);
  EXPECT_FALSE(item("readerEmptyState")->isVisible());
  selection.setArticleId(std::nullopt);
  QCoreApplication::processEvents();
  ASSERT_TRUE(item("readerEmptyState")->isVisible());
  EXPECT_FALSE(item("readerTopBar")->isVisible());
  click(item("readerImportButton"));
  EXPECT_EQ(imports.count(), 1);
  EXPECT_FALSE(pane->hasArticle());
  EXPECT_FALSE(pane->showImportDiagnostics() || pane->showKnowledgeBaseExport() || pane->showRecentlyRemoved());
  EXPECT_EQ(services->panelMutex().active(), std::nullopt);
}

}  // namespace
}  // namespace ls
