// The focus round as the window wires it: Qt's window and application events mapped onto the
// round, and the main window over the application's services loading the sanctuary layer.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

#include <functional>
#include <memory>

#include "app/reader/reader_pane_model.h"
#include "app/sanctuary/reader_sanctuary_controller.h"
#include "app/sanctuary/sanctuary_window_events.h"
#include "app/services/app_services.h"
#include "app/services/service_graph.h"
#include "app/services/service_graph_builder.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_services_shell.h"
#include "app/shell/larkspan_main.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/program_entry.h"
#include "app/shell/reader_companions_wiring.h"
#include "app/shell/reader_services.h"
#include "app/shell/sanctuary_app_wiring.h"
#include "app/ui/app_notifications.h"
#include "app/ui/design_tokens.h"
#include "app/ui/ls_panel_mutex.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/sanctuary/focus_sanctuary_store.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "core/storage/article_store.h"
#include "tests/app/sanctuary/manual_sanctuary_scheduler.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/qml_view_fixture.h"
#include "tests/app/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using Phase = SanctuaryFocusFlowCoordinator::Phase::Kind;

// Checks that events from outside the sanctuary reach a focus round and end it only where they
// should. The first fixture starts a round and feeds window and application events to
// SanctuaryWindowEvents. The second completes an article in the reader pane and follows that into
// the round through connectReaderToSanctuary. The last test loads the main window over the
// services and looks for the sanctuary layer in it. Both fixtures run on a manual clock and
// scheduler, so delays pass when a test advances them, and a round must be running before its
// event is sent.
class SanctuaryWindowEventsTest : public ::testing::Test {
 public:
  void SetUp() override {
    stores = std::make_unique<FocusSanctuaryStores>(FocusSanctuaryStores::open(std::nullopt, barrier, {}, clock));
    ReaderSanctuaryEnvironment env;
    // The environment holds plain pointers to the stores and the panel mutex, so both have to
    // outlive the controller.
    env.stores = stores.get();
    env.panelMutex = &mutex;
    env.clock = clock;
    env.scheduler = scheduler;
    env.collectionVisible = [] { return true; };
    env.pomodoroEnabled = [] { return true; };
    env.pomodoroMinutes = [] { return 25; };
    // Read through the fixture at each call, so a case can change appActive while the round runs.
    env.applicationActive = [this] { return appActive; };
    env.printLine = [](const std::string&) {};
    controller = std::make_unique<ReaderSanctuaryController>(env);
    // pressGrowthPoint() takes no article, so the shown one has to be set beforehand.
    controller->setShownArticle(ReaderSanctuaryArticle{7, std::nullopt});
    events = std::make_unique<SanctuaryWindowEvents>(controller.get());
    // The reader window must be known before the round starts, because starting the round switches
    // it to full screen.
    events->setReaderWindow(&reader);
    controller->pressGrowthPoint();
    // The round's own switch to full screen settles first.
    scheduler->advance(1);
  }
  // The events object points at the controller and goes first. appActive is put back because one
  // case leaves it false. Resetting an empty pointer does nothing, so the table test can call this
  // between cases and the framework can call it again at the end.
  void TearDown() override {
    events.reset();
    controller.reset();
    appActive = true;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(timestampFromSeconds(1'800'000'000.0));
  // Has to stay below clock: members are initialised in the order they are declared, and this
  // initialiser reads it.
  std::shared_ptr<test::ManualSanctuaryScheduler> scheduler = std::make_shared<test::ManualSanctuaryScheduler>(clock);
  AppLocalDataWriteBarrier barrier;
  std::unique_ptr<FocusSanctuaryStores> stores;
  LSPanelMutex mutex;
  bool appActive = true;
  // Both windows are declared before the controller and the events object, and so are destroyed
  // after them.
  QWindow reader;
  QWindow other;
  std::unique_ptr<ReaderSanctuaryController> controller;
  std::unique_ptr<SanctuaryWindowEvents> events;
};

// Each row is one event and whether it must turn the focusing round into a pending harvest. The
// lambdas capture nothing and take the fixture as an argument, so they act on whatever round SetUp
// has just built.
TEST_F(SanctuaryWindowEventsTest, QtEventsFailTheRoundOnlyWhereTheyShould) {
  using Event = std::function<void(SanctuaryWindowEventsTest&)>;
  const struct {
    const char* name;
    Event event;
    bool fails;
  } cases[] = {
      {"the reader window closes while another stays open",
       [](auto& t) {
         // With a second window showing, the closing reader is not the last one, which is what
         // separates this case from the next.
         t.other.show();
         t.events->windowClosing(&t.reader);
       },
       true},
      // Closing the last window is how the user quits here; the round resumes after a restart.
      {"the last window closes", [](auto& t) { t.events->windowClosing(&t.reader); }, false},
      {"another window closes",
       [](auto& t) {
         // The reader stays visible, so the window that closes is neither the reader nor the last
         // one.
         t.reader.setVisible(true);  // as it is, in full screen (show() would make it normal)
         t.events->windowClosing(&t.other);
       },
       false},
      {"the reader leaves full screen",
       [](auto& t) { t.events->windowStateChanged(&t.reader, Qt::WindowFullScreen, Qt::WindowNoState); },
       true},
      // F11 changes the window's own state, which on X11 comes with no state-change event.
      {"the reader window's own state leaves full screen",
       [](auto& t) { t.reader.setWindowStates(t.reader.windowStates() & ~Qt::WindowStates(Qt::WindowFullScreen)); },
       true},
      {"the reader leaves full screen for a maximised window",
       [](auto& t) { t.events->windowStateChanged(&t.reader, Qt::WindowFullScreen, Qt::WindowMaximized); },
       true},
      {"the reader is minimised while staying full screen",
       [](auto& t) {
         // The new state keeps the full-screen flag and adds the minimised one. A comparison of
         // whole states would take this for leaving full screen; only the loss of the flag counts.
         t.events->windowStateChanged(&t.reader, Qt::WindowFullScreen, Qt::WindowFullScreen | Qt::WindowMinimized);
       },
       false},
      {"another window leaves full screen",
       [](auto& t) { t.events->windowStateChanged(&t.other, Qt::WindowFullScreen, Qt::WindowNoState); },
       false},
      {"the application is hidden",
       [](auto& t) { t.events->applicationStateChanged(Qt::ApplicationHidden); },
       true},
      {"the application loses focus and stays away",
       [](auto& t) {
         // From active, whatever state the test platform reports at the start.
         t.events->applicationStateChanged(Qt::ApplicationActive);
         // Set before the event, so that a check made during the event or after a delay finds the
         // application away.
         t.appActive = false;
         t.events->applicationStateChanged(Qt::ApplicationInactive);
       },
       true},
      {"the application loses focus and comes back at once",
       [](auto& t) {
         // All three changes arrive before the scheduler advances, and appActive stays true, so a
         // delayed check finds the application back.
         t.events->applicationStateChanged(Qt::ApplicationActive);
         t.events->applicationStateChanged(Qt::ApplicationInactive);
         t.events->applicationStateChanged(Qt::ApplicationActive);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The old round goes before the windows are hidden, so that hiding them cannot act on it, and
    // the new one starts after. The first pass also drops the round the framework's own SetUp
    // began.
    TearDown();
    other.hide();
    reader.hide();
    SetUp();
    // Without a running round, the cases that must not fail it would pass for nothing.
    ASSERT_EQ(controller->sanctuaryFocusFlow().phase.kind, Phase::focusing);
    c.event(*this);
    // Gives delayed work time to run, so that a failure which is merely postponed also shows up in
    // the cases that expect none.
    scheduler->advance(2);
    EXPECT_EQ(controller->sanctuaryFocusFlow().phase.kind, c.fails ? Phase::pendingHarvest : Phase::focusing);
    // The session is gone exactly when the round failed: fails true expects has_value() to be
    // false.
    EXPECT_EQ(controller->sanctuarySession().has_value(), !c.fails);
  }
}

TEST_F(SanctuaryWindowEventsTest, TheFilterSeesTheWindowsOwnCloseEvent) {
  // Keeps the reader from being the last window, whose closing would let the round live on.
  other.show();
  QCloseEvent close;
  // The event goes to the window itself, so the round can learn of it only through the event
  // filter. sendEvent() delivers before it returns, hence no waiting below.
  QCoreApplication::sendEvent(&reader, &close);
  EXPECT_FALSE(controller->sanctuarySession());
  ASSERT_TRUE(controller->sanctuaryPendingHarvest());
  // A failed round leaves a pending harvest too; the status is what tells it from a completed one.
  EXPECT_EQ(controller->sanctuaryPendingHarvest()->status, FocusSessionStatus::failed);
}

TEST(QWindowSanctuaryReaderWindowTest, FullScreenKeepsTheWindowsOtherStates) {
  QWindow window;
  // Starts maximised so that the last check means something: leaving full screen must take away
  // that one flag, while a plain return to the normal state would lose the maximised one as well.
  window.setWindowStates(Qt::WindowMaximized);
  QWindowSanctuaryReaderWindow adapter(&window);
  adapter.enterFullScreen();
  EXPECT_TRUE(adapter.isFullScreen());
  adapter.leaveFullScreen();
  EXPECT_FALSE(adapter.isFullScreen());
  EXPECT_EQ(window.windowStates(), Qt::WindowStates(Qt::WindowMaximized));
}

// The reader pane and the round over one graph: the pane completes the article, the round follows.
class SanctuaryReaderCompletionTest : public ::testing::Test {
 public:
  // Builds the pane and the controller over the same graph and joins them, then stores one
  // article. The article needs a real row because the pane loads it by id; the id is whatever the
  // store assigned.
  void SetUp() override {
    auto dependencies = test::hermeticDependencies(folder);
    // Replaced before the dependencies are moved into the graph, so that the services and the
    // round share one clock.
    dependencies.clock = clock;
    graph = std::make_unique<ServiceGraph>(buildInjectedServiceGraph(std::move(dependencies)));
    ReaderPaneModel::Environment paneEnv;
    // The delay is ignored and the task only queued; open() decides when it runs.
    paneEnv.scheduler = [this](int, std::function<void()> task) { paneTasks.push_back(std::move(task)); };
    paneEnv.completeSanctuaryForCurrentArticle = leaveSanctuaryCompletionToController;
    // The pane and the controller print into the same list, so one check at the end covers both.
    paneEnv.printLine = [this](const std::string& line) { printed.push_back(line); };
    pane = std::make_unique<ReaderPaneModel>(readerServicesOf(*graph), selection, std::move(paneEnv));
    ReaderSanctuaryEnvironment env;
    env.stores = graph->sanctuary.get();
    env.clock = clock;
    env.scheduler = scheduler;
    env.pomodoroEnabled = [] { return false; };
    // Answers with fixed metrics and never suspends, so completing the round does not have to wait
    // for them.
    env.focusMetrics = [](std::int64_t) -> QCoro::Task<FocusMetrics> { co_return FocusMetrics{600, 1}; };
    env.printLine = [this](const std::string& line) { printed.push_back(line); };
    controller = std::make_unique<ReaderSanctuaryController>(env);
    connectReaderToSanctuary(*pane, *controller);
    ArticleStore::CreateInput input;
    input.title = "慢读";
    input.sourceUrl = "https://www.example.com/slow";
    input.content = "正文";
    input.contentHtml = "<p>正文</p>";
    articleId = graph->articles->create(input).id;
  }
  // Brings the pane to the point where the article shows and its reading session runs. Loading is
  // asynchronous, so it waits for the article, then for the store work, then delivers the posted
  // results, and last runs the tasks the pane has queued.
  void open() {
    selection.setArticleId(articleId);
    ASSERT_TRUE(test::waitUntil([this] { return pane->hasArticle(); }));
    // The reading session is started after the article shows.
    pane->waitForStoreWork();
    QCoreApplication::processEvents();
    // Runs until the queue is empty, including tasks that a running task adds.
    while (!paneTasks.empty()) {
      // Moved out and erased before it runs, because the task may push to paneTasks, and that
      // could move the elements under it.
      auto task = std::move(paneTasks.front());
      paneTasks.erase(paneTasks.begin());
      task();
    }
  }

  test::TempDir folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(timestampFromSeconds(1'800'000'000.0));
  std::shared_ptr<test::ManualSanctuaryScheduler> scheduler = std::make_shared<test::ManualSanctuaryScheduler>(clock);
  std::unique_ptr<ServiceGraph> graph;
  ArticleListSelection selection;
  std::vector<std::function<void()>> paneTasks;
  std::vector<std::string> printed;
  std::unique_ptr<ReaderPaneModel> pane;
  std::unique_ptr<ReaderSanctuaryController> controller;
  std::int64_t articleId = 0;
};

TEST_F(SanctuaryReaderCompletionTest, CompletingTheArticleCompletesTheRoundOnceWithItsHarvest) {
  // A round started while the article shows, and one running from before it was opened.
  for (bool startedFirst : {false, true}) {
    SCOPED_TRACE(startedFirst ? "round running before the article opened" : "round started in the reader");
    TearDown();
    SetUp();
    if (startedFirst) {
      // The round is given the article's id directly, since the pane does not show the article
      // yet.
      controller->startSanctuary(ReaderSanctuaryArticle{articleId, std::nullopt});
      open();
    } else {
      open();
      ASSERT_TRUE(controller->viewState().value("growthPointVisible").toBool());
      controller->pressGrowthPoint();
    }
    ASSERT_TRUE(controller->sanctuarySession());
    // The round and the pane's reading session are separate; completing has to start from both
    // running.
    ASSERT_TRUE(pane->currentSession());
    clock->advance(std::chrono::minutes(10));

    pane->complete();
    // The pane completes asynchronously. The round is read right after without another wait, so it
    // must have ended by the time the pane reports completion.
    ASSERT_TRUE(test::waitUntil([this] { return pane->isCompleted(); }));
    EXPECT_FALSE(controller->sanctuarySession());
    // The store must have let go of the round too, not only the controller.
    EXPECT_FALSE(graph->sanctuary->sessions->current());
    ASSERT_TRUE(controller->sanctuaryPendingHarvest());
    EXPECT_EQ(controller->sanctuaryPendingHarvest()->status, FocusSessionStatus::completed);
    EXPECT_EQ(controller->sanctuaryPendingHarvest()->articleId, articleId);
    EXPECT_EQ(controller->sanctuaryFocusFlow().phase.kind, Phase::pendingHarvest);
    // Any printed line fails the test. The message is built only on failure, so front() is never
    // called on an empty list.
    EXPECT_TRUE(printed.empty()) << printed.front();
  }
}

TEST(SanctuaryRootWindowTest, TheMainWindowOverTheServicesLoadsTheSanctuaryLayer) {
  // Has to come before the first QQuickWindow is created; the software renderer needs no graphics
  // hardware.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  DesignTokens tokens{nullptr};
  tokens.setReduceMotion(true);
  // The shared pointer refers to a local object, so it is cleared at the end of the test, after
  // the window and the services are gone.
  DesignTokens::setShared(&tokens);
  test::TempDir dir;
  AppDelegate delegate;
  AppNotificationCenter notifications{nullptr};
  LarkspanMain::Environment environment;
  environment.channelDisplayName = "栖铃 开发版";
  environment.notifications = &notifications;
  environment.makeServices = [&dir]() -> std::unique_ptr<ShellServices> {
    return std::make_unique<AppServicesShell>(std::make_unique<AppServices>(test::hermeticDependencies(dir)));
  };
  {
    // The inner block destroys this object before the delegate, the notifications and the folder
    // it relies on. Within the block the window goes first, then the engine, then main.
    LarkspanMain main(std::move(environment), delegate);
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window(loadMainWindow(engine, main));
    ASSERT_TRUE(window);
    // The unique_ptr owns the window. Without this the QML engine could take it for its own and
    // delete it a second time.
    QQmlEngine::setObjectOwnership(window.get(), QQmlEngine::CppOwnership);
    window->show();
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();

    ASSERT_TRUE(main.root());
    ASSERT_TRUE(main.root()->sanctuary());
    ASSERT_TRUE(main.root()->sanctuaryWindowEvents());
    EXPECT_EQ(main.root()->sanctuaryWindowEvents()->readerWindow(), window.get());
    auto* loader = test::findItem(window->contentItem(), QStringLiteral("sanctuaryLayerLoader"));
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->property("status").toInt(), 1);  // Loader.Ready
    auto* ambient = test::findItem(loader, QStringLiteral("ambientProgress"));
    ASSERT_TRUE(ambient);
    EXPECT_FALSE(ambient->isVisible());  // no round runs
    auto* column = test::findItem(window->contentItem(), QStringLiteral("readerColumn"));
    ASSERT_TRUE(column);
    // The layer has to cover the reader column exactly, neither the whole window nor a part of the
    // column.
    EXPECT_EQ(loader->size(), column->size());
  }
  DesignTokens::setShared(nullptr);
}

}  // namespace
}  // namespace ls
