// The main window loaded offscreen over a small sample library: what it shows, its sheet card,
// the notifications it observes and its keyboard shortcuts.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <memory>
#include <stdexcept>

#include "app/library/library_sidebar_model.h"
#include "app/shell/app_delegate.h"
#include "app/shell/hosted_views.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/library_preview_model.h"
#include "app/shell/program_entry.h"
#include "app/shell/shell_services.h"
#include "app/ui/app_notifications.h"
#include "app/ui/app_update_controller.h"
#include "app/ui/design_tokens.h"
#include "screenshots/shell_sample_library.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

// Drives the real main window with the software renderer. start() builds a LarkspanMain over a
// fresh database in a temporary folder, loads the window from it and waits until its content and
// rows are there. Tests then change the root model, post notifications or send mouse and key
// events, call settle() so that bindings and queued work catch up, and read the result back from
// named items or from the models.
class ShellViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt wants the graphics API chosen before the first window is created. The software renderer
    // needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tokens.setSystemIsDark(false);
    // The tokens are pinned to light with reduced motion, so colours do not depend on the desktop
    // the tests run on.
    tokens.setReduceMotion(true);
    tokens.setAppearance(AppAppearance::light);
    // Shares the address of a fixture member, which is why TearDown has to take it back before the
    // fixture goes.
    DesignTokens::setShared(&tokens);
  }
  void TearDown() override {
    // The window goes first because its items are bound to objects of `main`; the shared tokens
    // are withdrawn last, when no view is left to read them.
    window.reset();
    main.reset();
    DesignTokens::setShared(nullptr);
  }

  // Builds the window; `services` none makes the database fail.
  void start(bool withServices = true, bool withUpdateController = false) {
    // start() returns void because the fatal assertions below need it.
    LarkspanMain::Environment environment;
    environment.channelDisplayName = "栖铃 开发版";
    environment.notifications = &notifications;
    const std::string path = (dir / "larkspan.sqlite").string();
    if (withServices) {
      environment.makeServices = [this, path]() -> std::unique_ptr<ShellServices> {
        auto services = StoreShellServices::open(path, false, true);
        // Filled when the factory runs, so `samples` is empty before start() and stays empty when
        // the database is made to fail.
        samples = seedShellSampleLibrary(*services->articles());
        return services;
      };
    } else {
      environment.makeServices = []() -> std::unique_ptr<ShellServices> {
        // The words of this exception are what the window later shows under its headline.
        throw std::runtime_error("unable to open database file");
      };
    }
    if (withUpdateController) {
      environment.makeUpdateController = [] {
        return std::make_unique<AppUpdateController>(nullptr, LinuxAppUpdater::factory(), [] { return true; });
      };
    }
    main = std::make_unique<LarkspanMain>(std::move(environment), delegate);
    window.reset(loadMainWindow(engine, *main));
    ASSERT_TRUE(window);
    // The window belongs to `window`. Without this the engine could take it for an object of its
    // own and delete it at garbage collection, and the unique_ptr would delete it again.
    QQmlEngine::setObjectOwnership(window.get(), QQmlEngine::CppOwnership);
    // Leaves the window loaded but not drawn, for the test that looks at it before its first
    // frame.
    if (!showWindow) return;
    window->show();
    // The content follows the first frame and the rows come from a worker.
    ASSERT_TRUE(QTest::qWaitFor([this] { return mainWindowSettled(*window, *main); }, 20000));
    settle();
  }

  // One round is not enough: a handler may queue further work, such as a binding that loads an
  // item which then posts events of its own. Four rounds let such chains run out without waiting
  // on a clock.
  void settle() {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  // Searches the visual tree: items in layouts and loaders are not always QObject children.
  static QQuickItem* find(QQuickItem* from, const QString& name) { return test::findItem(from, name); }
  // Starts one level above the content item when that has a parent, so that items lying beside the
  // content are found too. The result is null when no item has the name, and several tests use
  // that to show that something has not been built or has been unloaded.
  QQuickItem* item(const char* name) const { return find(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem(), QString::fromLatin1(name)); }
  // In scene coordinates, as the mouse functions of QTest expect a position in the window and not
  // in the item.
  QPoint centreOf(QQuickItem* it) const {
    return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
  }
  // Valid only after a start() whose database opened; otherwise main->root() is null and must be
  // tested directly.
  LarkspanRootModel& root() const { return *main->root(); }

  // Read by start(), so a test has to set it before that call.
  bool showWindow = true;
  ls::test::TempDir dir;
  DesignTokens tokens{nullptr};
  AppDelegate delegate;
  AppNotificationCenter notifications{nullptr};
  std::vector<Article> samples;
  // The order of these three matters: members are destroyed from the last to the first, so the
  // window goes before the engine that made it, and the engine before the objects its bindings
  // read.
  std::unique_ptr<LarkspanMain> main;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(ShellViewsTest, TheWindowShowsTheLibraryTitledWithTheChannelName) {
  start();
  EXPECT_EQ(window->title(), QStringLiteral("栖铃 开发版"));
  EXPECT_EQ(window->size(), QSize(1280, 820));
  EXPECT_EQ(window->minimumSize(), QSize(900, 600));
  ASSERT_TRUE(item("libraryColumn"));
  EXPECT_TRUE(item("libraryColumn")->isVisible());
  // Articles without a score wait in the collapsed low-recommendation group of the inbox.
  EXPECT_EQ(item("libraryList")->property("count").toInt(), root().library()->rowCount());
  // With the sort off there is no group row and nothing is collapsed, so the list has exactly one
  // row for each inbox article, five here.
  root().library()->setRecommendationSortEnabled(false);
  settle();
  EXPECT_EQ(item("libraryList")->property("count").toInt(), root().library()->inboxCount());
  EXPECT_EQ(root().library()->inboxCount(), 5);
  EXPECT_EQ(root().library()->completedCount(), 1);
  EXPECT_EQ(root().library()->removedCount(), 1);
  EXPECT_TRUE(item("readerEmpty")->isVisible());
  EXPECT_EQ(main->helpTitle(), QStringLiteral("栖铃 开发版 帮助"));
}

TEST_F(ShellViewsTest, TheFirstFrameDrawsTheWindowsGroundsAndTheContentFillsThemAfterIt) {
  showWindow = false;
  start();
  // Before the first frame only the skeleton and the empty menu strip exist. The library column
  // and the settings action are not hidden but absent, as they are created with the content.
  EXPECT_FALSE(mainWindowContentShown(*window));
  EXPECT_TRUE(item("windowSkeleton")->isVisible());
  EXPECT_EQ(item("libraryColumn"), nullptr);
  EXPECT_EQ(window->findChild<QObject*>(QStringLiteral("settingsAction")), nullptr);
  QQuickItem* menus = item("menuBarHost");
  ASSERT_NE(menus, nullptr);
  // Taken before the window is shown, to compare with the height once the real menus are in the
  // strip.
  const qreal stripHeight = menus->implicitHeight();

  // Attached before show(), or the first frame could pass uncounted.
  QSignalSpy frames(window.get(), &QQuickWindow::frameSwapped);
  window->show();
  ASSERT_TRUE(QTest::qWaitFor([this] { return mainWindowSettled(*window, *main); }, 20000));
  settle();
  EXPECT_GE(frames.count(), 1);
  QQuickItem* skeleton = item("windowSkeleton");
  EXPECT_FALSE(skeleton->isVisible());
  EXPECT_NE(window->findChild<QObject*>(QStringLiteral("settingsAction")), nullptr);
  // Nothing moves when the content arrives: the menu strip keeps its height and the library
  // column lies where its ground was drawn.
  EXPECT_EQ(menus->implicitHeight(), stripHeight);
  QQuickItem* column = item("libraryColumn");
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->mapToScene(QPointF(0, 0)), skeleton->mapToScene(QPointF(0, 0)));
  // The skeleton's first child is the ground drawn for the library column. Putting another child
  // before it would make this compare the wrong one.
  EXPECT_EQ(column->width(), skeleton->childItems().at(0)->width());
  EXPECT_EQ(column->height(), skeleton->height());
  EXPECT_EQ(item("libraryList")->property("count").toInt(), root().library()->rowCount());
  EXPECT_GT(root().library()->inboxCount(), 0);
}

TEST_F(ShellViewsTest, ADatabaseThatCannotBeOpenedIsExplainedAndTheUpdateControllerStillRuns) {
  // A failed database and a working update controller together: the user can still get a newer
  // version when this one cannot open the library.
  start(false, true);
  EXPECT_FALSE(main->normalLaunch());
  EXPECT_EQ(main->root(), nullptr);
  EXPECT_NE(main->updateController(), nullptr);
  EXPECT_EQ(item("launchHeadline")->property("text").toString(), QStringLiteral("数据库初始化失败"));
  EXPECT_EQ(item("launchText")->property("text").toString(), QStringLiteral("unable to open database file"));
  // The window holds nothing else; a screen reader reads both.
  for (const char* text : {"launchHeadline", "launchText"}) {
    // Asks for the accessible object as a screen reader would, so the test covers the role and
    // name given to the item and not just its text.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(item(text));
    ASSERT_NE(heard, nullptr) << text;
    EXPECT_EQ(heard->role(), QAccessible::StaticText) << text;
    EXPECT_EQ(heard->text(QAccessible::Name), item(text)->property("text").toString()) << text;
  }
  // Nobody observes the menu's notifications; posting them does nothing visible.
  main->postNotification(QStringLiteral("ls.update.checkForUpdates"));
  settle();
  // Not even created, as there is no root model to observe the notification and ask for the alert.
  EXPECT_FALSE(item("updateUnavailableAlert"));
}

TEST_F(ShellViewsTest, ClickingAnArticleOpensItInTheReader) {
  start();
  // With the sort on, articles without a score sit in a collapsed group, so row 0 need not be an
  // article.
  root().library()->setRecommendationSortEnabled(false);
  settle();
  auto* list = item("libraryList");
  ASSERT_TRUE(list);
  QQuickItem* firstRow = nullptr;
  // The list view's C++ class is not public, so its method is called by name. It gives null for a
  // row that has no delegate at the moment, hence the check before the click.
  QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, firstRow), Q_ARG(int, 0));
  ASSERT_TRUE(firstRow);
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(firstRow));
  settle();
  // Stops here when the click selected nothing, so that the checks below do not compare one empty
  // title with another.
  ASSERT_TRUE(root().selection()->articleId().has_value());
  EXPECT_TRUE(root().hasOpenArticle());
  EXPECT_EQ(item("readerTitle")->property("text").toString(), root().openTitle());
  EXPECT_FALSE(root().openParagraphs().isEmpty());
}

TEST_F(ShellViewsTest, TheSheetClosesOnTheBackdropEscapeAndItsButtonButNotOnTheCard) {
  start();
  root().setShowHighlightLibrary(true);
  settle();
  // Looked up once and used again after the sheet was closed and reopened: closing only hides the
  // card, as the last check on the backdrop also shows.
  auto* card = item("sheetCard");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->width(), 720);
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(item("sheetCloseButton")));
  settle();
  EXPECT_FALSE(root().showHighlightLibrary()) << "the close button";

  root().setShowHighlightLibrary(true);
  settle();
  // Four units above the bottom edge: still on the card, but close enough to the backdrop to
  // notice a card that lets clicks through.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, card->height() - 4)).toPoint());
  settle();
  EXPECT_TRUE(root().showHighlightLibrary()) << "a click inside the card keeps it open";
  // The bottom left corner of the window, at (8, 812) for the start height of 820, which the card
  // does not reach.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(8, window->height() - 8));
  settle();
  EXPECT_FALSE(root().showHighlightLibrary()) << "the backdrop";
  EXPECT_FALSE(item("sheetCard")->isVisible());

  root().setShowHighlightLibrary(true);
  settle();
  QTest::keyClick(window.get(), Qt::Key_Escape, Qt::ShiftModifier);
  settle();
  EXPECT_FALSE(root().showHighlightLibrary()) << "Escape, with a modifier too";
}

TEST_F(ShellViewsTest, ControlKOpensTheGlobalSearchWhichClosesTheHighlightLibrary) {
  start();
  root().setShowHighlightLibrary(true);
  settle();
  // An extra Shift must not open the search: the shortcut matches its modifiers exactly, unlike
  // Escape on a sheet. This comes before the real shortcut, since an open panel would hide the
  // difference.
  QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  settle();
  EXPECT_FALSE(root().showGlobalSearch());
  QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(root().showGlobalSearch());
  EXPECT_FALSE(root().showHighlightLibrary()) << "one panel at a time";
  EXPECT_TRUE(item("globalSearchField")->isVisible());
  // The field takes the focus by itself, so the user can type straight after the shortcut.
  EXPECT_TRUE(item("globalSearchField")->hasActiveFocus());
  QTest::keyClick(window.get(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(root().showGlobalSearch());
}

TEST_F(ShellViewsTest, AnUpdateCheckWithoutAControllerExplainsWhy) {
  // Started without an update controller, which is what makes the root model give a reason instead
  // of checking.
  start();
  notifications.post(QStringLiteral("ls.update.checkForUpdates"));
  settle();
  ASSERT_TRUE(root().hasUpdateUnavailableReason());
  EXPECT_EQ(root().updateUnavailableReason(), QStringLiteral("这个版本不能在应用内更新，请通过系统的软件包管理器更新。"));
  auto* ok = item("updateAlertOk");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->isVisible());
  // The button has to clear the reason in the model. If it only hid the alert, the same reason
  // arriving again would change nothing and the alert would stay away.
  QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(ok));
  settle();
  EXPECT_FALSE(root().hasUpdateUnavailableReason());
}

TEST_F(ShellViewsTest, TheOtherNotificationsOpenTheirPanels) {
  start();
  // Posted one after the other without running events between them, so the second must not replace
  // the first.
  notifications.post(QStringLiteral("ls.beta.feedback"));
  notifications.post(QStringLiteral("ls.beta.reopenOnboarding"));
  EXPECT_FALSE(root().showBetaFeedback()) << "observers schedule their work";
  settle();
  EXPECT_TRUE(root().showBetaFeedback());
  EXPECT_TRUE(root().showOnboardingOnScreen());
}

TEST_F(ShellViewsTest, JumpingOpensTheArticleAndClosesThePanels) {
  start();
  root().setShowHighlightLibrary(true);
  QSignalSpy jumps(root().selection(), &ArticleListSelection::jumpRequestIdChanged);
  // The same article and text twice, and still two changes of the request id. The reader follows
  // the id, so asking again for a place the user has scrolled away from jumps there once more.
  root().jumpTo(samples[1].id, QStringLiteral("从小处开始"));
  root().jumpTo(samples[1].id, QStringLiteral("从小处开始"));
  settle();
  EXPECT_EQ(jumps.count(), 2);
  EXPECT_FALSE(root().showHighlightLibrary());
  EXPECT_EQ(root().openTitle(), QString::fromStdString(samples[1].title));
}

TEST_F(ShellViewsTest, FocusModeHidesTheLibraryAndTheAppearanceRecoloursOpenViews) {
  start();
  auto* reader = item("readerColumn");
  EXPECT_EQ(reader->property("color").value<QColor>(), tokens.lsBgReader());
  tokens.setAppearance(AppAppearance::dark);
  settle();
  // The dark colour is written out here. Comparing with the token, as above for light, would also
  // pass if the token itself had not changed.
  EXPECT_EQ(reader->property("color").value<QColor>(), QColor(0x1E, 0x1E, 0x1E));

  root().toggleFocusMode();
  settle();
  EXPECT_TRUE(root().isFocusMode());
  EXPECT_FALSE(item("libraryColumn")->isVisible());
  root().toggleFocusMode();
  settle();
  EXPECT_TRUE(item("libraryColumn")->isVisible());

  // The switch lives in the reader's top bar, which goes with the article: closing the article
  // brings the library back.
  root().openArticle(samples[0].id);
  settle();
  root().toggleFocusMode();
  settle();
  ASSERT_TRUE(root().isFocusMode());
  // Selecting no article closes the open one. If focus mode stayed on, neither the library nor the
  // switch to bring it back would be on screen.
  root().selection()->setArticleId(std::nullopt);
  settle();
  EXPECT_FALSE(root().isFocusMode());
  EXPECT_TRUE(item("libraryColumn")->isVisible());
}

// The preview lays out the new article's paragraphs when focus mode moves it before the window
// has drawn again, with the old paragraphs already deleted.
TEST_F(ShellViewsTest, FocusModeRightAfterAnArticleChangeShowsTheNewArticle) {
  start();
  const std::vector<std::int64_t> ids = root().library()->filteredIds();
  ASSERT_GE(ids.size(), 2u);
  root().openArticle(ids[0]);
  // Lays out and draws at once, so the preview holds items for the first article's paragraphs
  // before that article is replaced.
  window->grabWindow();
  ASSERT_TRUE(item("readerPreview")->isVisible());
  root().openArticle(ids[1]);
  // Delivers the pending deletions and nothing else. settle() would let the window lay out the new
  // paragraphs first, and the state this test is about would never arise.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  root().toggleFocusMode();
  // The forced layout now runs with the old paragraphs gone; a preview still holding on to one of
  // them would fail here.
  window->grabWindow();
  EXPECT_EQ(item("readerTitle")->property("text").toString(), root().openTitle());
}

TEST_F(ShellViewsTest, InDarkAppearanceTheControlsTakeTheTokensColours) {
  start();
  auto* search = item("librarySearch");
  ASSERT_TRUE(search);
  // Read anew at each use, since a change of appearance may put another palette object in the
  // property.
  const auto paletteOf = [this] { return window->property("palette").value<QObject*>(); };
  ASSERT_TRUE(paletteOf());
  // Kept to show that going back to light restores the very same colour and leaves nothing of the
  // dark one behind.
  const QColor lightButton = paletteOf()->property("button").value<QColor>();
  tokens.setAppearance(AppAppearance::dark);
  settle();
  // Not the style's light grey buttons and placeholder on a dark window.
  EXPECT_EQ(paletteOf()->property("button").value<QColor>(), tokens.lsSurfaceHover());
  EXPECT_EQ(paletteOf()->property("buttonText").value<QColor>(), tokens.lsTextPrimary());
  EXPECT_EQ(search->property("placeholderTextColor").value<QColor>(), tokens.lsTextMuted());
  tokens.setAppearance(AppAppearance::light);
  settle();
  EXPECT_EQ(paletteOf()->property("button").value<QColor>(), lightButton);
}

TEST_F(ShellViewsTest, TabsSwitchTheListAndARequestedTabIsFollowed) {
  start();
  root().selection()->setRequestedSidebarTab(LibrarySidebarTab::completed);
  settle();
  EXPECT_EQ(root().library()->tabTitle(), QStringLiteral("已读完"));
  // The request is cleared once it has been followed. Otherwise asking for the same tab again
  // would be no change, and the list would not move.
  EXPECT_EQ(root().selection()->requestedSidebarTab(), std::nullopt);
  EXPECT_EQ(item("libraryList")->property("count").toInt(), 1);
}

TEST_F(ShellViewsTest, SettingsOpenFromTheMenuKeyAndHostedViewsTakeThePlaceholdersPlace) {
  start();
  QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(root().showSettings());
  QQuickItem* host = item("settingsHost");
  ASSERT_TRUE(host);
  EXPECT_TRUE(host->isVisible());
  EXPECT_TRUE(find(host, "hostedPlaceholder")->isVisible()) << "no settings view registered yet";
  QTest::keyClick(window.get(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(root().showSettings());

  const std::string view = (dir / "HostedTestView.qml").string();
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // engine loads it. The property is `required`, so the view cannot be created unless the host
  // passes the model in under that name.
  std::ofstream(view) << "import QtQuick\nItem { objectName: \"hostedTestView\"; required property QtObject model }\n";
  // An entry holds the address of the view, the name of the property that takes its model, and a
  // function that makes the model. The model gets the parent passed in, which then owns it.
  HostedViews::add(QStringLiteral("settings"),
                   {QUrl::fromLocalFile(QString::fromStdString(view)).toString(), QStringLiteral("model"),
                    [](LarkspanRootModel&, ShellServices&, QObject* parent) {
                      auto* model = new QObject(parent);
                      model->setObjectName(QStringLiteral("hostedTestModel"));
                      return model;
                    }});
  root().setShowSettings(true);
  settle();
  // The registry is shared by the whole process, so the entry is removed as soon as the view has
  // loaded; the other tests expect the placeholder. The loaded view stays, as the checks below
  // show.
  HostedViews::clear();
  QQuickItem* hosted = find(host, "hostedTestView");
  ASSERT_TRUE(hosted);
  EXPECT_EQ(hosted->property("model").value<QObject*>()->objectName(), QStringLiteral("hostedTestModel"));
  EXPECT_FALSE(find(host, "hostedPlaceholder")->isVisible());
  root().setShowSettings(false);
  settle();
  // Closing unloads the view instead of hiding it, so the next opening builds a new one with a new
  // model.
  EXPECT_FALSE(find(host, "hostedTestView"));
}

TEST_F(ShellViewsTest, TheDiagnosticReportAskedForInTheOnboardingOpensOnlyAfterIt) {
  start();
  root().setShowOnboardingOnScreen(true);
  std::vector<std::string> order;
  QObject::connect(&root(), &LarkspanRootModel::showOnboardingOnScreenChanged, [&] {
    order.push_back(root().showOnboardingOnScreen() ? "onboarding shown" : "onboarding gone");
  });
  QObject::connect(&root(), &LarkspanRootModel::showBetaFeedbackChanged, [&] {
    order.push_back(root().showBetaFeedback() ? "report shown" : "report gone");
  });
  // No settle() follows, because both signals are emitted during this call. The order matters: the
  // report must not open while the onboarding is still on screen.
  root().requestFeedbackAfterOnboarding();
  EXPECT_EQ(order, (std::vector<std::string>{"onboarding gone", "report shown"}));
  // Closing the onboarding again later opens nothing more.
  root().setShowBetaFeedback(false);
  root().setShowOnboardingOnScreen(true);
  // The wish for a report was used up by the first closing, so this one finds none. If it were
  // kept, every later look at the onboarding would end in the report.
  root().onboardingClosed();
  EXPECT_FALSE(root().showBetaFeedback());
}

// The column's keys reach it wherever the focus is, but a text field keeps its own, and they go
// with the column in focus mode.
TEST_F(ShellViewsTest, TheLibraryKeysWorkWhereverTheFocusIsButNotInATextField) {
  start();
  const std::vector<std::int64_t> ids = root().library()->filteredIds();
  // Three, so that there is still an article below ids[1] at the end: the last press of Down could
  // move the selection to ids[2], and its staying put means something.
  ASSERT_GE(ids.size(), 3u);
  root().openArticle(ids[0]);
  settle();
  QTest::keyClick(window.get(), Qt::Key_Down);
  settle();
  EXPECT_EQ(root().selection()->articleId(), ids[1]);

  QQuickItem* search = item("librarySearch");
  ASSERT_TRUE(search);
  // In the field Control+A selects the typed text. The column must not take the key as well, so
  // its own selection stays at zero.
  search->forceActiveFocus();
  QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
  settle();
  EXPECT_EQ(root().library()->selectedCount(), 0);
  search->setFocus(false);
  // The focus is moved to the content item, outside the list too, so the next key reaches the
  // column from elsewhere in the window.
  window->contentItem()->forceActiveFocus();
  QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
  settle();
  EXPECT_EQ(root().library()->selectedCount(), int(ids.size()));

  root().toggleFocusMode();
  QTest::keyClick(window.get(), Qt::Key_Down);
  settle();
  EXPECT_EQ(root().selection()->articleId(), ids[1]);
}

}  // namespace
}  // namespace ls
