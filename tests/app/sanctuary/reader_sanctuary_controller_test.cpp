// The reader's focus round end to end on a manual clock: start, the clock, interruptions and
// their excuses, completion by the timer and by hand, the encounter banner, the harvest card,
// claiming, the collection, and a round picked up again after a restart.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/sanctuary/reader_sanctuary_controller.h"
#include "app/ui/article_list_selection.h"
#include "app/ui/ls_panel_mutex.h"
#include "core/records/app_local_data_write_barrier.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "tests/app/sanctuary/manual_sanctuary_scheduler.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using Phase = SanctuaryFocusFlowCoordinator::Phase::Kind;

class FakeWindow final : public SanctuaryReaderWindow {
 public:
  bool isFullScreen() const override { return fullScreen; }
  void enterFullScreen() override {
    fullScreen = true;
    ++entered;
  }
  void leaveFullScreen() override { fullScreen = false; }
  bool fullScreen = false;
  int entered = 0;
};

class ReaderSanctuaryTest : public ::testing::Test {
 protected:
  void SetUp() override { open(std::nullopt); }

  void open(const std::optional<std::filesystem::path>& folder) {
    controller.reset();
    stores = std::make_unique<FocusSanctuaryStores>(FocusSanctuaryStores::open(folder, barrier, {}, clock));
    scheduler = std::make_shared<test::ManualSanctuaryScheduler>(clock);
    ReaderSanctuaryEnvironment env;
    env.stores = stores.get();
    env.panelMutex = &mutex;
    env.clock = clock;
    env.scheduler = scheduler;
    env.selection = &selection;
    env.collectionVisible = [this] { return collectionVisible; };
    env.pomodoroEnabled = [this] { return pomodoro; };
    env.pomodoroMinutes = [] { return 25; };
    env.highlightCount = [this](std::int64_t id) { return highlights[id]; };
    env.focusMetrics = [this](std::int64_t) -> QCoro::Task<FocusMetrics> { co_return metrics; };
    env.completeArticleAndChooseNext = [this](std::int64_t id,
                                              std::optional<std::int64_t> session) -> QCoro::Task<CompleteResult> {
      completedArticles.push_back({id, session});
      CompleteResult result;
      result.nextArticleId = 99;
      co_return result;
    };
    env.startAutoExport = [this](std::int64_t id) { exported.push_back(id); };
    env.readSetting = [this](const std::string& key) -> std::optional<std::string> {
      auto it = settings.find(key);
      if (it == settings.end()) return std::nullopt;
      return it->second;
    };
    env.writeSetting = [this](const std::string& key, const std::string& value) { settings[key] = value; };
    env.applicationActive = [this] { return appActive; };
    env.visibleWindowTitles = [this] { return windowTitles; };
    env.askAiPanelOpen = [this] { return askAiOpen; };
    env.isFocusMode = [this] { return focusMode; };
    env.toggleFocusMode = [this] { focusMode = !focusMode; };
    env.recordIdleEvent = [this](std::int64_t, double seconds) { idleEvents.push_back(seconds); };
    env.printLine = [this](const std::string& line) { printed.push_back(line); };
    controller = std::make_unique<ReaderSanctuaryController>(env);
    controller->setShownArticle(article);
    controller->setReaderWindow(window, 1);
  }

  Phase phase() const { return controller->sanctuaryFocusFlow().phase.kind; }
  void start() { controller->pressGrowthPoint(); }
  QString view(const char* key) const { return controller->viewState().value(key).toString(); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(timestampFromSeconds(1'800'000'000.0));
  AppLocalDataWriteBarrier barrier;
  std::unique_ptr<FocusSanctuaryStores> stores;
  std::shared_ptr<test::ManualSanctuaryScheduler> scheduler;
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  LSPanelMutex mutex;
  ArticleListSelection selection;
  ReaderSanctuaryArticle article{7, std::nullopt};
  bool collectionVisible = true;
  bool pomodoro = true;
  bool appActive = true;
  bool askAiOpen = false;
  bool focusMode = false;
  std::vector<QString> windowTitles;
  std::map<std::int64_t, std::int64_t> highlights;
  FocusMetrics metrics{1500, 0};
  std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> completedArticles;
  std::vector<std::int64_t> exported;
  std::map<std::string, std::string> settings;
  std::vector<double> idleEvents;
  std::vector<std::string> printed;
  std::unique_ptr<ReaderSanctuaryController> controller;
};

TEST_F(ReaderSanctuaryTest, TimedRoundFromStartToClaim) {
  selection.setArticleId(7);
  controller->setCurrentReadingSession(ReaderSanctuaryReadingSession{42, 7});
  highlights[7] = 2;
  start();
  ASSERT_TRUE(controller->sanctuarySession());
  EXPECT_EQ(controller->sanctuarySession()->durationSeconds, 1500);
  EXPECT_EQ(phase(), Phase::focusing);
  EXPECT_TRUE(focusMode);
  EXPECT_TRUE(window->fullScreen);
  EXPECT_TRUE(controller->sanctuaryRitualNote());
  EXPECT_TRUE(controller->viewState().value("ambientVisible").toBool());
  EXPECT_FALSE(controller->viewState().value("growthPointVisible").toBool());

  scheduler->advance(3);
  EXPECT_FALSE(controller->sanctuaryRitualNote());
  EXPECT_EQ(controller->sanctuaryRemainingSeconds(), 1497);
  EXPECT_EQ(view("ambientTimeLabel"), "24:57");

  highlights[7] = 5;
  scheduler->advance(1497);
  EXPECT_EQ(phase(), Phase::pendingHarvest);
  EXPECT_FALSE(controller->sanctuarySession());
  ASSERT_EQ(completedArticles.size(), 1u);
  EXPECT_EQ(completedArticles[0].second, 42);  // the reading session ends with the article
  EXPECT_EQ(exported, std::vector<std::int64_t>{7});
  EXPECT_EQ(selection.articleId(), 99);
  EXPECT_FALSE(controller->sanctuaryShowEncounterBanner());

  scheduler->advance(2);
  EXPECT_TRUE(controller->sanctuaryShowEncounterBanner());
  const auto name = stores->sessions->sessions().back().creature.name;
  EXPECT_EQ(controller->sanctuaryEncounterBannerText(), name + "来了 · 点看看");
  scheduler->advance(6);
  EXPECT_FALSE(controller->sanctuaryShowEncounterBanner());

  controller->pressGrowthPoint();  // the pending harvest is revealed, not a new round started
  EXPECT_EQ(phase(), Phase::presentingHarvest);
  ASSERT_TRUE(controller->sanctuaryOutcome());
  EXPECT_EQ(controller->sanctuaryHarvestActiveSeconds(), 1500);
  EXPECT_EQ(controller->harvestHighlightCount(), 3);
  EXPECT_FALSE(controller->harvestAlreadyCollected());

  controller->claim();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_FALSE(controller->sanctuaryOutcome());
  EXPECT_EQ(controller->sanctuaryZoo().size(), 1u);
  EXPECT_TRUE(controller->showSanctuaryZoo());
  EXPECT_EQ(mutex.active(), LSPanelIdentity::sanctuaryZoo);
  EXPECT_EQ(settings["sanctuary_last_seen_zoo_count"], "1");
  EXPECT_TRUE(printed.empty());
}

TEST_F(ReaderSanctuaryTest, UntimedRoundCompletesByHand) {
  pomodoro = false;
  collectionVisible = false;
  start();
  EXPECT_EQ(controller->sanctuarySession()->durationSeconds, 86400);
  EXPECT_FALSE(controller->viewState().value("ambientVisible").toBool());
  scheduler->advance(600);
  controller->completeSanctuaryForCurrentArticle(42);
  EXPECT_EQ(phase(), Phase::pendingHarvest);
  EXPECT_TRUE(completedArticles.empty());  // the reader completes the article itself
  scheduler->advance(2);
  EXPECT_EQ(controller->sanctuaryEncounterBannerText(), "首席栖铃来了 · 点看看");
  controller->tapEncounterBanner();
  EXPECT_EQ(phase(), Phase::presentingHarvest);
  controller->claim();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_FALSE(controller->showSanctuaryZoo());  // hidden collection: nothing opens
}

TEST_F(ReaderSanctuaryTest, InterruptionsAndTheirExcuses) {
  start();
  scheduler->advance(1);  // past the full-screen transition guard

  // Back within 1.2 s: nothing.
  appActive = false;
  controller->applicationResignedActive();
  scheduler->advance(1);
  appActive = true;
  controller->applicationBecameActive();
  scheduler->advance(1);
  EXPECT_EQ(phase(), Phase::focusing);

  // Away with the settings window in front: excused.
  appActive = false;
  windowTitles = {QStringLiteral("  栖铃 设置 ")};
  controller->applicationResignedActive();
  scheduler->advance(1.5);
  EXPECT_EQ(phase(), Phase::focusing);

  // Another window closing or leaving full screen, or quitting by closing the last window: nothing.
  controller->windowWillClose(false, true);
  controller->windowDidExitFullScreen(false);
  controller->windowWillClose(true, false);
  scheduler->advance(1);
  EXPECT_EQ(phase(), Phase::focusing);

  // Away for 1.2 s with nothing of ours in front.
  windowTitles.clear();
  controller->applicationResignedActive();
  scheduler->advance(1.2);
  EXPECT_EQ(phase(), Phase::pendingHarvest);
  EXPECT_EQ(stores->sessions->sessions().back().violation->kind, FocusSessionViolationKind::appLostFocus);
  scheduler->advance(10);
  EXPECT_FALSE(controller->sanctuaryShowEncounterBanner());  // a failed round has no banner
  EXPECT_EQ(view("growthPointHelp"), "有未揭晓的相遇，点击看看");
  controller->pressGrowthPoint();
  EXPECT_EQ(phase(), Phase::presentingHarvest);
  controller->claim();  // a failed round cannot be claimed
  EXPECT_EQ(phase(), Phase::presentingHarvest);
  controller->dismiss();
  EXPECT_EQ(phase(), Phase::idle);
}

// Dismissing the card of a round that earned a creature sets the result aside: the growth point
// shows it again, and it holds up nothing else meanwhile; a failed round's card goes for good.
TEST_F(ReaderSanctuaryTest, ADismissedCreatureWaitsToBeClaimed) {
  start();
  scheduler->advance(1500);
  ASSERT_EQ(phase(), Phase::pendingHarvest);
  EXPECT_TRUE(controller->focusRoundUnderWay());
  controller->tapEncounterBanner();
  ASSERT_EQ(phase(), Phase::presentingHarvest);
  controller->dismiss();
  EXPECT_FALSE(controller->viewState().value("showHarvestCard").toBool());
  EXPECT_EQ(phase(), Phase::pendingHarvest);
  EXPECT_EQ(view("growthPointHelp"), "有未揭晓的相遇，点击看看");
  EXPECT_FALSE(controller->focusRoundUnderWay());
  EXPECT_TRUE(controller->sanctuaryZoo().empty());

  start();  // the growth point shows the result again rather than start another round
  ASSERT_EQ(phase(), Phase::presentingHarvest);
  EXPECT_FALSE(controller->sanctuarySession());
  EXPECT_TRUE(controller->focusRoundUnderWay());
  controller->claim();
  EXPECT_EQ(controller->sanctuaryZoo().size(), 1u);
  EXPECT_EQ(phase(), Phase::idle);
}

TEST_F(ReaderSanctuaryTest, WindowEventsThatFailARound) {
  struct Row {
    const char* name;
    std::function<void(ReaderSanctuaryController&)> event;
    std::optional<FocusSessionViolationKind> kind;
  } rows[] = {
      {"hidden", [](auto& c) { c.applicationHidden(); }, FocusSessionViolationKind::appHidden},
      {"reader closed, app stays", [](auto& c) { c.windowWillClose(true, true); }, FocusSessionViolationKind::windowClosed},
      {"reader left full screen", [](auto& c) { c.windowDidExitFullScreen(true); },
       FocusSessionViolationKind::windowLeftFullscreen},
      {"last window closed (quit)", [](auto& c) { c.windowWillClose(true, false); }, std::nullopt},
  };
  for (const auto& row : rows) {
    open(std::nullopt);
    start();
    scheduler->advance(1);
    row.event(*controller);
    scheduler->advance(1);
    const auto& last = stores->sessions->sessions().back();
    if (row.kind) {
      EXPECT_EQ(last.status, FocusSessionStatus::failed) << row.name;
      EXPECT_EQ(last.violation->kind, *row.kind) << row.name;
    } else {
      EXPECT_EQ(last.status, FocusSessionStatus::active) << row.name;
    }
  }
}

// However a round ends, the window is left as the round found it: out of the full screen and the
// focus mode the round turned on, and in those the user had chosen before.
TEST_F(ReaderSanctuaryTest, EveryEndOfARoundGivesTheWindowBackAsItWas) {
  struct Ending {
    const char* name;
    std::function<void()> end;
  } endings[] = {
      {"the timer", [this] { scheduler->advance(1500); }},
      {"the article finished by hand", [this] { controller->completeSanctuaryForCurrentArticle(42); }},
      {"an interruption", [this] { controller->applicationHidden(); }},
  };
  for (const auto& ending : endings) {
    for (const bool chosenBefore : {false, true}) {
      SCOPED_TRACE(std::string(ending.name) + (chosenBefore ? ", full screen and focus mode chosen before" : ""));
      open(std::nullopt);
      window->fullScreen = chosenBefore;
      focusMode = chosenBefore;
      start();
      ASSERT_TRUE(window->fullScreen);
      ASSERT_TRUE(focusMode);
      scheduler->advance(1);  // past the full-screen transition guard
      ending.end();
      scheduler->advance(0);
      EXPECT_EQ(phase(), Phase::pendingHarvest);
      EXPECT_EQ(window->fullScreen, chosenBefore);
      EXPECT_EQ(focusMode, chosenBefore);
    }
  }
}

TEST_F(ReaderSanctuaryTest, FullScreenTransitionAndLateWindow) {
  controller->setReaderWindow(nullptr, std::nullopt);
  start();
  EXPECT_TRUE(controller->sanctuaryFullscreenEntryPending());
  controller->setReaderWindow(window, 5);  // the probe reports the window
  EXPECT_TRUE(window->fullScreen);
  EXPECT_TRUE(controller->sanctuaryFullscreenTransition());
  controller->applicationHidden();  // dropped while animating into full screen
  EXPECT_EQ(phase(), Phase::focusing);
  controller->windowDidEnterFullScreen(true);
  EXPECT_FALSE(controller->sanctuaryFullscreenTransition());
  // Back in full screen within 0.6 s still fails: the state is not looked at again.
  controller->windowDidExitFullScreen(true);
  scheduler->advance(0.3);
  controller->windowDidExitFullScreen(true);  // replaces the first check
  scheduler->advance(0.5);
  EXPECT_EQ(phase(), Phase::focusing);
  scheduler->advance(0.2);
  EXPECT_EQ(phase(), Phase::pendingHarvest);
}

TEST_F(ReaderSanctuaryTest, StartIsRefusedForCompletedArticlesAndRunningRounds) {
  controller->startSanctuary(ReaderSanctuaryArticle{8, clock->now()});
  EXPECT_FALSE(controller->sanctuarySession());
  start();
  const auto first = controller->sanctuarySession()->id;
  controller->startSanctuary(ReaderSanctuaryArticle{9, std::nullopt});
  EXPECT_EQ(controller->sanctuarySession()->id, first);
  EXPECT_TRUE(printed.empty());
}

TEST_F(ReaderSanctuaryTest, RefusedCompletionRetriesEachTickAndPrintsOnce) {
  start();
  stores->sessions->failCurrent(FocusSessionViolationKind::appHidden);  // ended behind the reader's back
  scheduler->advance(1510);
  EXPECT_EQ(phase(), Phase::focusing);
  ASSERT_TRUE(controller->sanctuarySession());
  EXPECT_EQ(controller->sanctuaryRemainingSeconds(), 0);
  ASSERT_EQ(printed.size(), 1u);  // ten refusals in a row, one line
  EXPECT_EQ(printed[0].rfind("focus sanctuary complete failed: ", 0), 0u) << printed[0];

  controller->refreshSanctuaryState();  // the store's word ends the retries
  EXPECT_FALSE(controller->sanctuarySession());
  scheduler->advance(5);
  EXPECT_EQ(printed.size(), 1u);
}

// The disk refuses every write (full): the store keeps each change in memory, and the round runs
// as the store has it, from the click that starts it to the creature claimed, failed or done.
TEST_F(ReaderSanctuaryTest, ARoundTheDiskWillNotKeepRunsAsTheStoreHasIt) {
  test::TempDir folder;
  open(folder.path());
  barrier.sealAndDrain();
  start();
  ASSERT_TRUE(controller->sanctuarySession()) << "the click started nothing";
  EXPECT_EQ(phase(), Phase::focusing);
  EXPECT_TRUE(window->fullScreen);
  scheduler->advance(1500);
  EXPECT_EQ(phase(), Phase::pendingHarvest);
  EXPECT_FALSE(controller->sanctuarySession());
  EXPECT_EQ(completedArticles.size(), 1u);
  controller->pressGrowthPoint();
  ASSERT_EQ(phase(), Phase::presentingHarvest);
  controller->claim();
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_EQ(controller->sanctuaryZoo().size(), 1u);

  // By hand, and a round the user leaves.
  pomodoro = false;
  controller->setShownArticle(ReaderSanctuaryArticle{8, std::nullopt});
  controller->startSanctuary(ReaderSanctuaryArticle{8, std::nullopt});
  ASSERT_TRUE(controller->sanctuarySession());
  controller->completeSanctuaryForCurrentArticle(std::nullopt);
  EXPECT_EQ(phase(), Phase::pendingHarvest);
  controller->startSanctuary(ReaderSanctuaryArticle{9, std::nullopt});
  ASSERT_TRUE(controller->sanctuarySession());
  controller->failSanctuary(FocusSessionViolationKind::appHidden);
  EXPECT_FALSE(controller->sanctuarySession());
  EXPECT_EQ(stores->sessions->sessions().back().status, FocusSessionStatus::failed);
  EXPECT_FALSE(std::filesystem::exists(folder / "data" / "focus-sanctuary.json"));
  EXPECT_FALSE(printed.empty());
}

TEST_F(ReaderSanctuaryTest, AReaderThatGoesTakesItsDelayedStepsWithIt) {
  start();
  controller->completeSanctuaryForCurrentArticle(std::nullopt);  // the banner is due in 2 s
  EXPECT_GT(scheduler->pendingCount(), 0u);
  controller.reset();
  EXPECT_EQ(scheduler->pendingCount(), 0u);  // nothing left to call into the gone reader
  scheduler->advance(10);
}

TEST_F(ReaderSanctuaryTest, RoundSurvivesRestartFromItsStoredStart) {
  test::TempDir folder;
  open(folder.path());
  start();
  scheduler->advance(100);
  controller->windowWillClose(true, false);  // the user quits
  controller.reset();

  clock->advance(std::chrono::seconds(400));  // the app stays closed
  open(folder.path());
  window->fullScreen = true;
  controller->readerAppeared();
  EXPECT_FALSE(window->fullScreen);  // a restored round is not put back into full screen
  ASSERT_TRUE(controller->sanctuarySession());
  EXPECT_EQ(phase(), Phase::idle);
  EXPECT_EQ(controller->sanctuaryRemainingSeconds(), 1000);

  clock->advance(std::chrono::seconds(2000));  // its time runs out while the app is closed again
  controller->readerDisappeared();
  open(folder.path());
  controller->readerAppeared();
  EXPECT_EQ(controller->sanctuaryRemainingSeconds(), 0);
  scheduler->advance(1);  // the first tick completes it
  EXPECT_EQ(phase(), Phase::pendingHarvest);
  EXPECT_EQ(stores->sessions->sessions().back().status, FocusSessionStatus::completed);
}

TEST_F(ReaderSanctuaryTest, IdleEventAfterLongUnexcusedAbsence) {
  controller->setCurrentReadingSession(ReaderSanctuaryReadingSession{42, 7});
  controller->applicationResignedActive();
  scheduler->advance(45);
  controller->applicationBecameActive();
  askAiOpen = true;  // an own surface in front excuses the next absence
  controller->applicationResignedActive();
  scheduler->advance(45);
  controller->applicationBecameActive();
  EXPECT_EQ(idleEvents, std::vector<double>{45});
}

TEST_F(ReaderSanctuaryTest, ZooEntryAndPanels) {
  settings["sanctuary_last_seen_zoo_count"] = "0";
  start();
  scheduler->advance(1500);
  controller->revealPendingSanctuaryHarvest();
  controller->dismiss();  // not claimed
  EXPECT_EQ(view("zooMenuLabel"), "图鉴");
  controller->readerAppeared();
  controller->openChiefFromTopBar();  // collection visible: the chief opens inside it
  EXPECT_TRUE(controller->showSanctuaryZoo());
  EXPECT_EQ(controller->sanctuaryCodexCreatureId(), "chief-tindrel");
  controller->refreshSanctuaryState();  // a refresh closes the chief page in the collection
  EXPECT_FALSE(controller->sanctuaryCodexCreatureId());
  mutex.requestOpen(LSPanelIdentity::highlightLibrary, [] {});  // another panel wins
  EXPECT_FALSE(controller->showSanctuaryZoo());

  collectionVisible = false;
  controller->openChiefFromTopBar();
  EXPECT_TRUE(controller->showChiefTindrelCompanion());
  EXPECT_EQ(controller->currentSanctuaryInternalSurface(), FocusSanctuaryInternalSurface::readerPanel);
  controller->closeChiefTindrelCompanion();
  EXPECT_FALSE(mutex.active() == LSPanelIdentity::chiefTindrelCompanion);
}

}  // namespace
}  // namespace ls
