// The reader pane over a real database with a hand-driven clock and timer: loading and the one
// open reading session, idle stretches, progress events, saving highlights, completing with its
// focus-session hand-off, and the pane's small reactions (reply toast, sidebar rule, block
// actions, translation mode).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <map>

#include "app/reader/reader_pane_model.h"
#include "app/services/service_graph.h"
#include "app/services/service_graph_builder.h"
#include "app/shell/reader_services.h"
#include "app/ui/article_list_selection.h"
#include "core/db/connection.h"
#include "core/db/database_writer.h"
#include "core/storage/dezav_idazirod.h"
#include "core/defaults/user_defaults.h"
#include "core/sanctuary/focus_sanctuary_store.h"
#include "core/sanctuary/focus_sanctuary_stores.h"
#include "core/storage/article_store.h"
#include "core/storage/highlight_store.h"
#include "core/storage/reading_session_store.h"
#include "core/storage/settings_store.h"
#include "tests/app/services/service_test_support.h"
#include "tests/app/support/run_task.h"

namespace ls {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Timers that run only when the test says so, in the order of their due times.
struct ManualTimers {
  // Keyed by absolute due time in milliseconds. A multimap keeps tasks that fall due at the same
  // moment, in the order they were scheduled.
  std::multimap<long long, std::function<void()>> pending;
  long long now = 0;
  // The delay counts from the current manual time: 3000 scheduled at 150 falls due at 3150.
  void schedule(int delayMs, std::function<void()> task) { pending.emplace(now + delayMs, std::move(task)); }
  // Runs everything due up to and including the target time, also tasks added on the way. With
  // advance(1000) from 0, a task at 300 that schedules another 500 ms later puts it at 800, and it
  // still runs in this call; one scheduled 900 ms later is due at 1200 and stays pending.
  void advance(long long ms) {
    const long long until = now + ms;
    while (!pending.empty() && pending.begin()->first <= until) {
      auto it = pending.begin();
      // Time stands at the task's own due time while it runs, so whatever it schedules is counted
      // from there and not from the end of the step.
      now = it->first;
      auto task = std::move(it->second);
      // Removed before it runs, so that a task which advances the timers itself cannot run a
      // second time.
      pending.erase(it);
      task();
    }
    // Reached even when nothing was due, so that later delays start from the full step.
    now = until;
  }
};

// Two kinds of time are driven separately: clock gives the services their time of day, timers
// decides when delayed tasks run. Advancing one does not move the other, so a test must advance
// the one its behaviour depends on.
class ReaderPaneModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dependencies = test::hermeticDependencies(folder);
    // Set before the graph is built, so that its services work with the clock the tests advance.
    dependencies.clock = clock;
    graph = std::make_unique<ServiceGraph>(buildInjectedServiceGraph(std::move(dependencies)));
    defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
    pane = makePane();
  }

  // Builds a pane whose ways out of the reader are all replaced by recorders in this fixture. A
  // test that needs stored defaults read at construction calls it again; the new pane then exists
  // before the assignment destroys the old one.
  std::unique_ptr<ReaderPaneModel> makePane() {
    ReaderPaneModel::Environment environment;
    environment.defaults = defaults;
    environment.scheduler = [this](int delayMs, std::function<void()> task) {
      timers.schedule(delayMs, std::move(task));
    };
    environment.startAutoExport = [this](std::int64_t id) { autoExports.push_back(id); };
    environment.scheduleReExportIfExported = [this](std::int64_t id) { reExports.push_back(id); };
    environment.openExternalUrl = [this](const std::string& url) { opened.push_back(url); };
    // Counts the call and also ends the real focus session, so a test can check either the
    // hand-off or its result in the store.
    environment.completeSanctuaryForCurrentArticle = [this](std::optional<std::int64_t>) {
      ++sanctuaryCompletions;
      graph->sanctuary->sessions->completeCurrent();
      return true;
    };
    environment.printLine = [this](const std::string& line) { printed.push_back(line); };
    environment.panelMutex = &panels;
    auto model = std::make_unique<ReaderPaneModel>(readerServicesOf(*graph), selection, std::move(environment));
    model->isFocusMode = [this] { return focusMode; };
    // Stands in for the window: it flips the flag that isFocusMode reports and counts the flips. A
    // test that writes focusMode directly is not counted, which is how a change made by the user
    // is played.
    model->onToggleFocusMode = [this] {
      focusMode = !focusMode;
      ++focusToggles;
    };
    return model;
  }

  // The counter gives each article its own source address. A topic needs a second write, and the
  // article returned is the one from that write, so its topic is filled in.
  Article add(const std::string& title, const std::string& topic = "") {
    ArticleStore::CreateInput input;
    input.title = title;
    input.sourceUrl = "https://www.example.com/" + std::to_string(++counter);
    input.content = "正文";
    input.contentHtml = "<p>正文</p>";
    Article article = graph->articles->create(input);
    if (!topic.empty()) article = graph->articles->updateClassification(article.id, {}, topic);
    return article;
  }

  // Until the pane shows what it read and holds the session it started.
  void waitForLoad() {
    // Loading ends before the reading session is stored. The store work is therefore waited for
    // next, and then the event loop runs so that results posted back to the pane arrive.
    ASSERT_TRUE(test::waitUntil([this] { return !pane->loading(); }));
    pane->waitForStoreWork();
    QCoreApplication::processEvents();
  }

  // The last step runs the timer that reveals the page 150 ms after the load. Tests that check the
  // hidden page set the selection themselves instead.
  void open(std::int64_t id) {
    selection.setArticleId(id);
    waitForLoad();
    timers.advance(150);
  }

  void completeAndWait() {
    pane->complete();
    // Either outcome ends the wait: the completion appears, or a failure prints a line. The caller
    // has to check which one it was, and a line printed earlier would end the wait at once.
    ASSERT_TRUE(test::waitUntil([this] { return pane->hasCompletion() || !printed.empty(); }));
  }

  // Reads the session the pane holds now and gives an empty list without one. To look at a session
  // that has ended, keep its id and ask the store.
  std::vector<ReadingEvent> events() const {
    return pane->currentSession() ? graph->sessions->events(pane->currentSession()->id) : std::vector<ReadingEvent>{};
  }

  TempDir folder;
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(Timestamp(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1)));
  std::unique_ptr<ServiceGraph> graph;
  std::shared_ptr<UserDefaults> defaults;
  ArticleListSelection selection;
  // Shared by every pane this fixture makes, as it outlives each of them.
  LSPanelMutex panels;
  ManualTimers timers;
  std::unique_ptr<ReaderPaneModel> pane;
  // Article ids in the order the pane asked for the export, so a repeated request shows up as a
  // second entry.
  std::vector<std::int64_t> autoExports, reExports;
  std::vector<std::string> opened, printed;
  int sanctuaryCompletions = 0;
  bool focusMode = false;
  int focusToggles = 0;
  int counter = 0;
};

TEST_F(ReaderPaneModelTest, OneSessionFollowsTheArticleOnScreen) {
  Article first = add("第一篇");
  Article second = add("第二篇");

  selection.setArticleId(first.id);
  EXPECT_FALSE(pane->webviewVisible());  // hidden until the page is revealed
  waitForLoad();
  // 149 ms and then 1 more bracket the reveal delay: still hidden one step before, visible exactly
  // at 150.
  timers.advance(149);
  EXPECT_FALSE(pane->webviewVisible());
  timers.advance(1);
  EXPECT_TRUE(pane->webviewVisible());
  ASSERT_TRUE(pane->currentSession());
  const std::int64_t firstSession = pane->currentSession()->id;

  // A reload keeps the session and its progress clock.
  pane->pageScrolled(0.2);
  // The first scroll of a session writes its progress event at once, which sets this time. A
  // reload that started a new session would lose it.
  const auto progressAt = pane->lastProgressEventAt();
  ASSERT_TRUE(progressAt);
  selection.toggleReaderReload();
  waitForLoad();
  timers.advance(150);
  EXPECT_EQ(pane->currentSession()->id, firstSession);
  EXPECT_EQ(pane->lastProgressEventAt(), progressAt);

  // Another article ends the first session and starts its own.
  open(second.id);
  EXPECT_TRUE(graph->sessions->get(firstSession)->endedAt);
  ASSERT_TRUE(pane->currentSession());
  EXPECT_EQ(pane->currentSession()->articleId, second.id);
  // The progress time belongs to one session, so a new one has none until its first scroll.
  EXPECT_FALSE(pane->lastProgressEventAt());

  // Clearing the selection ends it too, and shows no article; the page keeps its visibility.
  const std::int64_t secondSession = pane->currentSession()->id;
  // The pane drops the article and the session immediately, so these checks need no wait. Only the
  // stored end time does, as it is written later.
  selection.setArticleId(std::nullopt);
  EXPECT_FALSE(pane->hasArticle());
  EXPECT_FALSE(pane->currentSession());
  EXPECT_TRUE(pane->webviewVisible());
  pane->waitForStoreWork();
  EXPECT_TRUE(graph->sessions->get(secondSession)->endedAt);
}

TEST_F(ReaderPaneModelTest, AnOvertakenLoadShowsNothingAndALateSessionIsClosed) {
  Article first = add("第一篇");
  Article second = add("第二篇");
  // The sessions left open: only the one the pane reads in.
  const auto openSessions = [this] {
    // Reads the table directly and treats both a null and an empty end time as open, so a session
    // left behind by an overtaken load cannot hide.
    return graph->database->dbWriter()->read([](Connection& db) {
      std::vector<std::int64_t> ids;
      for (const Row& row : db.fetchAll("SELECT id FROM reading_sessions WHERE ended_at IS NULL OR ended_at = ''"))
        ids.push_back(row.get<std::int64_t>(0));
      return ids;
    });
  };
  // No events are processed between the two selections, so the second one overtakes the load of
  // the first.
  selection.setArticleId(first.id);
  selection.setArticleId(second.id);
  waitForLoad();
  EXPECT_EQ(pane->title(), "第二篇");
  ASSERT_TRUE(pane->currentSession());
  EXPECT_EQ(pane->currentSession()->articleId, second.id);
  EXPECT_EQ(openSessions(), std::vector<std::int64_t>{pane->currentSession()->id});

  // The first article shows, and another is chosen before its session is in: that session
  // belongs to no reading and is closed as it lands.
  QMetaObject::Connection moveOn = QObject::connect(pane.get(), &ReaderPaneModel::loadingChanged, [&] {
    // This runs at the very moment the first article is shown, while its session is still on its
    // way to the store. Selecting the second article here produces the late session that the rest
    // of this step checks.
    if (!pane->loading() && pane->title() == "第一篇") selection.setArticleId(second.id);
  });
  const auto endedOf = [this](std::int64_t articleId) {
    const auto ended = graph->sessions->listCompleted();
    return std::count_if(ended.begin(), ended.end(),
                         [articleId](const ReadingSession& session) { return session.articleId == articleId; });
  };
  // Taken as a baseline because the overtaken load above may already have left an ended session
  // for this article; the check below asks for exactly one more.
  const auto firstEndedBefore = endedOf(first.id);
  selection.setArticleId(first.id);
  waitForLoad();
  // Must be undone before the first article is chosen again below, or the handler would jump to
  // the second one once more.
  QObject::disconnect(moveOn);
  pane->waitForStoreWork();
  EXPECT_EQ(pane->title(), "第二篇");
  ASSERT_TRUE(pane->currentSession());
  EXPECT_EQ(pane->currentSession()->articleId, second.id);
  EXPECT_EQ(openSessions(), std::vector<std::int64_t>{pane->currentSession()->id});
  EXPECT_EQ(endedOf(first.id), firstEndedBefore + 1);

  // A completion that lands after another article was chosen stands, but celebrates nothing.
  pane->complete();
  // Chosen before the completion has come back. The stored completion and the export of the second
  // article must survive, but no completion may appear over the first.
  selection.setArticleId(first.id);
  waitForLoad();
  EXPECT_TRUE(graph->articles->get(second.id)->completedAt);
  EXPECT_EQ(autoExports, std::vector<std::int64_t>{second.id});
  EXPECT_EQ(pane->title(), "第一篇");
  EXPECT_FALSE(pane->hasCompletion());
}

TEST_F(ReaderPaneModelTest, NoSessionForACompletedOrMissingArticle) {
  Article done = add("读完的");
  // Completed in the store before the pane ever sees it, so the load itself has to decide against
  // a session.
  graph->articles->complete(done.id, std::nullopt);
  open(done.id);
  EXPECT_TRUE(pane->hasArticle());
  EXPECT_FALSE(pane->currentSession());
  EXPECT_FALSE(pane->sessionSummary());

  // An id the database does not hold. The load still finishes, or waitForLoad() would fail here.
  open(999999);
  EXPECT_FALSE(pane->hasArticle());
  EXPECT_FALSE(pane->currentSession());
  EXPECT_TRUE(graph->sessions->listCompleted().empty());
}

TEST_F(ReaderPaneModelTest, AnInactiveStretchBecomesOneIdleEventWhenItRoundsToHalfAMinute) {
  Article article = add("文章");
  open(article.id);
  struct Case {
    std::chrono::milliseconds away;
    bool toOwnSurface;
    std::optional<std::int64_t> seconds;
  };
  // The time away is rounded to whole seconds and kept from 30 upwards: 29.4 s gives 29 and no
  // event, 29.5 s gives 30 and one event, 95.2 s is stored as 95. Five minutes spent on one of the
  // app's own surfaces store nothing at all.
  for (const Case& c : {Case{29400ms, false, std::nullopt}, Case{29500ms, false, 30}, Case{95200ms, false, 95},
                        Case{300s, true, std::nullopt}}) {
    // All cases share one session, so each is judged by what it adds to the events already there.
    const std::size_t before = events().size();
    pane->applicationResignedActive(c.toOwnSurface);
    clock->advance(c.away);
    pane->applicationBecameActive();
    pane->waitForStoreWork();
    auto after = events();
    if (c.seconds) {
      ASSERT_EQ(after.size(), before + 1);
      EXPECT_EQ(after.back().type, ReadingEventType::idle);
      EXPECT_EQ(after.back().durationSeconds, *c.seconds);
    } else {
      EXPECT_EQ(after.size(), before) << c.away.count();
    }
    // Cleared on every return, whether or not an event was stored; otherwise the next stretch
    // could be counted from an old start.
    EXPECT_FALSE(pane->sessionResignAt());
  }

  // Going away while inactive stores the stretch first, then ends the session.
  pane->applicationResignedActive(false);
  clock->advance(40s);
  // Remembered before the pane goes away, because the session is ended by then and has to be read
  // from the store by its id.
  const std::int64_t session = pane->currentSession()->id;
  pane->viewDisappeared();
  pane->waitForStoreWork();
  EXPECT_EQ(graph->sessions->events(session).back().durationSeconds, 40);
  EXPECT_TRUE(graph->sessions->get(session)->endedAt);
}

TEST_F(ReaderPaneModelTest, ShownAgainThePaneReadsOnInANewSession) {
  Article article = add("文章");
  open(article.id);
  const std::int64_t first = pane->currentSession()->id;
  pane->pageScrolled(0.2);
  pane->viewDisappeared();
  pane->waitForStoreWork();
  // A snapshot of the closed session, compared at the end to show that the second reading wrote
  // nothing into it.
  const auto firstEvents = graph->sessions->events(first);
  const auto endedAt = graph->sessions->get(first)->endedAt;
  ASSERT_TRUE(endedAt);

  // Time has to pass here, or an end time written a second time would equal the first and go
  // unnoticed.
  clock->advance(60s);
  // The selection has not changed; being shown again is enough to load the article and start a
  // session.
  pane->viewAppeared();
  waitForLoad();
  timers.advance(150);
  ASSERT_TRUE(pane->currentSession());
  EXPECT_NE(pane->currentSession()->id, first);
  EXPECT_EQ(pane->currentSession()->articleId, article.id);
  pane->pageScrolled(0.4);
  pane->waitForStoreWork();
  // Only the scroll to 0.4 belongs to the new session; the one to 0.2 stayed with the first.
  EXPECT_EQ(events().size(), 1u);
  // The closed session keeps its events and its end.
  EXPECT_EQ(graph->sessions->events(first).size(), firstEvents.size());
  EXPECT_EQ(graph->sessions->get(first)->endedAt, endedAt);
}

TEST_F(ReaderPaneModelTest, ScrollingStoresThePositionAndWritesProgressAtMostEveryHalfMinute) {
  Article article = add("长文");
  open(article.id);
  int progress = 0;
  // 25 scrolls, one every 5 s. Each moves the stored position, but a progress event is written
  // only when 30 s have passed since the last, which leaves 5.
  for (int second = 0; second <= 120; second += 5) {
    pane->pageScrolled(second / 200.0);
    clock->advance(5s);
  }
  pane->waitForStoreWork();
  for (const auto& event : events()) progress += event.type == ReadingEventType::progress;
  EXPECT_EQ(progress, 5);  // at 0, 30, 60, 90 and 120 s
  // The position is kept per article under its id. The last scroll of the loop, 120 / 200, is the
  // one that remains.
  EXPECT_EQ(graph->settings->get("scroll_position_" + std::to_string(article.id)), "0.6");
  EXPECT_FALSE(pane->readerReachedEnd());
  // The end counts as reached from 0.96 on, with that value included.
  pane->pageScrolled(0.9599);
  EXPECT_FALSE(pane->readerReachedEnd());
  pane->pageScrolled(0.96);
  EXPECT_TRUE(pane->readerReachedEnd());

  // Reopening at the stored position shows the resume indicator for 3 s.
  selection.setArticleId(std::nullopt);
  // The selection was cleared first, so this is a fresh load that finds the stored position.
  open(article.id);
  EXPECT_TRUE(pane->showResumeIndicator());
  // Comes on top of the 150 ms that open() has already run, so the indicator's 3 s are over in
  // either case.
  timers.advance(3000);
  EXPECT_FALSE(pane->showResumeIndicator());
}

TEST_F(ReaderPaneModelTest, SavingAHighlightStoresItAndClearsTheSelection) {
  // Without an article the call does nothing; it is not treated as a failure, so no line is
  // printed.
  pane->saveHighlight("无文章", "");
  EXPECT_TRUE(printed.empty());

  Article article = add("文章", "宏观");
  open(article.id);
  // A flag that flips with each refresh request, so its value before the save is needed to notice
  // the change afterwards.
  bool refresh = selection.refresh();
  pane->pageSelectionChanged("选中的一段");
  pane->setWritingThought(true);
  pane->pageSelectionChanged("");  // the page lets go of its selection while the thought is typed
  EXPECT_TRUE(pane->showsSelectionBubble());
  pane->saveSelectionAsHighlight("我的想法");
  // Storing happens later, and until then the thought stays on screen. Closing the row at once
  // would lose the text if the store refused it.
  EXPECT_TRUE(pane->isWritingThought()) << "the thought's row closed before its excerpt was stored";
  ASSERT_TRUE(test::waitUntil([&] { return !pane->isWritingThought(); }));

  auto highlights = graph->highlights->list(article.id);
  ASSERT_EQ(highlights.size(), 1u);
  EXPECT_EQ(highlights[0].excerpt, "选中的一段");
  EXPECT_EQ(highlights[0].note, "我的想法");
  // The usage is the default given to a new highlight, and the topic comes from the article's
  // classification. The session stays empty even though one is open.
  EXPECT_EQ(highlights[0].usage, "待补");
  EXPECT_EQ(highlights[0].topic, "宏观");
  EXPECT_FALSE(highlights[0].sessionId);
  EXPECT_EQ(reExports, std::vector<std::int64_t>{article.id});
  EXPECT_FALSE(pane->showsSelectionBubble());
  EXPECT_EQ(pane->saveFeedbackMessage(), "摘抄已保存");
  EXPECT_NE(selection.refresh(), refresh);
  // The feedback has gone once its 1600 ms are over.
  timers.advance(1600);
  EXPECT_FALSE(pane->hasSaveFeedback());
}

// The store refuses: the reader says so and selects the excerpt again, so that nothing is lost.
TEST_F(ReaderPaneModelTest, AnExcerptTheStoreRefusesIsSaidSoAndSelectedAgain) {
  Article article = add("文章");
  open(article.id);
  // The trigger makes each insert into this one table fail, while the article and its session can
  // still be read and written.
  graph->database->dbWriter()->writeWithoutTransaction([](Connection& db) {
    db.executeScript("CREATE TRIGGER refuse BEFORE INSERT ON highlights BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  });
  pane->pageSelectionChanged("选中的一段");
  pane->saveSelectionAsHighlight("");
  // A refused save shows itself only through the printed line, so that is what the wait looks for.
  ASSERT_TRUE(test::waitUntil([&] { return !printed.empty(); }));
  EXPECT_TRUE(graph->highlights->list(article.id).empty());
  EXPECT_EQ(pane->saveFeedbackMessage(), "摘抄没有保存，请再试一次");
  EXPECT_TRUE(pane->saveFeedbackIsWarning());
  // The excerpt is put back as the selection, so the user can try again without marking the text
  // anew.
  EXPECT_EQ(pane->selectedText(), "选中的一段");
  EXPECT_TRUE(pane->showsSelectionBubble());
}

TEST_F(ReaderPaneModelTest, BlockActionsPreferTheSelectionAndTrimTheBlockText) {
  Article article = add("文章");
  open(article.id);
  // Only white space: nothing is left after trimming, so nothing is stored. The count of 2 further
  // down confirms it once all store work is done.
  pane->pageBlockActionText(ReaderBlockActionKind::highlight, "  \n ");
  EXPECT_TRUE(graph->highlights->list(article.id).empty());
  pane->pageBlockActionText(ReaderBlockActionKind::highlight, "  聚焦的段落\n");
  pane->pageSelectionChanged("选中的字");
  // With a selection present the block's text is ignored, although it is passed in; the second
  // highlight holds the selected words.
  pane->pageBlockActionText(ReaderBlockActionKind::highlight, "聚焦的段落");
  pane->waitForStoreWork();
  // Lets the results of the saves reach the pane, which then clears the selection.
  QCoreApplication::processEvents();
  auto highlights = graph->highlights->list(article.id);
  ASSERT_EQ(highlights.size(), 2u);
  EXPECT_EQ(highlights[0].excerpt, "聚焦的段落");
  EXPECT_EQ(highlights[1].excerpt, "选中的字");

  // The selection is gone once its highlight is stored, so here the block's own text goes to the
  // drawer.
  pane->pageBlockActionText(ReaderBlockActionKind::askAi, "关于这段");
  EXPECT_TRUE(pane->aiPanelOpen());
  EXPECT_EQ(pane->aiPanelText(), "关于这段");

  pane->requestBlockFocusMove(ReaderBlockNavigationDirection::next);
  pane->requestBlockFocusMove(ReaderBlockNavigationDirection::previous);
  // The id grows with each request, so a view can tell two moves in the same direction apart; the
  // direction keeps only the latest, 1 for next and -1 for previous.
  EXPECT_EQ(pane->blockFocusMoveRequestId(), 2);
  EXPECT_EQ(pane->blockFocusMoveDirection(), -1);
}

TEST_F(ReaderPaneModelTest, CompletingStoresTheCompletionAndOffersTheNextArticle) {
  Article next = add("下一篇");
  Article article = add("这一篇");
  open(article.id);
  const std::int64_t session = pane->currentSession()->id;
  // Written straight to the store. The completion detail counts it as one excerpt, although the
  // pane never saved it.
  graph->highlights->create({article.id, std::nullopt, "摘抄", "", "", "待补", std::nullopt});
  graph->sanctuary->sessions->start(article.id, FocusSessionDuration::inMinutes(25));
  // The focus session was started after the article had been opened, so a reload is needed before
  // completing can end it.
  selection.toggleReaderReload();  // the focus session is found by the next load
  timers.advance(150);
  waitForLoad();
  // Read after the reload, just before completing, so that only the completion's own refresh
  // request is measured.
  const bool refresh = selection.refresh();

  completeAndWait();
  EXPECT_TRUE(graph->articles->get(article.id)->completedAt);
  EXPECT_TRUE(graph->sessions->get(session)->completedMinimumLoop);
  EXPECT_TRUE(graph->sessions->get(session)->endedAt);
  EXPECT_FALSE(pane->currentSession());
  EXPECT_TRUE(pane->isCompleted());
  EXPECT_FALSE(pane->showsCompleteAction());
  EXPECT_EQ(sanctuaryCompletions, 1);
  EXPECT_EQ(autoExports, std::vector<std::int64_t>{article.id});
  EXPECT_EQ(pane->completionMessage(), "读毕");
  EXPECT_EQ(pane->completionDetail(), "摘抄 1 条");
  // With another unread article there are two choices, and the next article comes first. Without
  // one a single choice remains, the way back to the list.
  ASSERT_EQ(pane->completionNavigationActions().size(), 2u);
  EXPECT_EQ(pane->completionNavigationActions()[0], CompletionNavigationAction::nextArticle(next.id));
  EXPECT_NE(selection.refresh(), refresh);

  // Once completed, nothing happens again.
  pane->complete();
  pane->waitForStoreWork();
  // Runs whatever the second call may have queued, so that an extra export would be seen in the
  // count.
  QCoreApplication::processEvents();
  EXPECT_EQ(autoExports.size(), 1u);

  // The index refers to the list checked above: 0 is the next article, and choosing it also takes
  // the completion away.
  pane->chooseCompletionAction(0);
  EXPECT_FALSE(pane->hasCompletion());
  EXPECT_EQ(selection.articleId(), next.id);
}

TEST_F(ReaderPaneModelTest, AFailedCompletionLeavesTheFocusSessionRunning) {
  Article article = add("文章");
  // Started before the article is opened, so the first load already finds it and no reload is
  // needed.
  graph->sanctuary->sessions->start(article.id, FocusSessionDuration::inMinutes(25));
  open(article.id);
  // The row disappears while the pane still shows the article, which makes the store refuse the
  // completion.
  graph->articles->delete_(article.id);

  completeAndWait();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].rfind("complete failed: ", 0), 0u);
  // The hand-off waits for the stored completion. Ending the focus session earlier would lose it
  // for an article that stays unread.
  EXPECT_EQ(sanctuaryCompletions, 0);
  EXPECT_TRUE(graph->sanctuary->sessions->current());
  // The reading session goes on as well, since the article has not been finished.
  EXPECT_TRUE(pane->currentSession());
  EXPECT_FALSE(pane->hasCompletion());
  // The click is answered: the article stays unread, and the reader says so.
  EXPECT_EQ(pane->saveFeedbackMessage(), "没有标为读完：未能完成操作。");
  EXPECT_TRUE(pane->saveFeedbackIsWarning());
}

TEST_F(ReaderPaneModelTest, ReturningToTheListBringsTheLibraryBackInFocusMode) {
  Article article = add("文章");
  open(article.id);
  // Set directly, as if the library had been collapsed before the article was completed.
  focusMode = true;
  completeAndWait();
  ASSERT_EQ(pane->completionNavigationActions().size(), 1u);
  // The only choice left is the list. It clears the selection and also leaves focus mode, as the
  // list would otherwise stay hidden.
  pane->chooseCompletionAction(0);
  EXPECT_FALSE(selection.articleId());
  EXPECT_FALSE(focusMode);
}

TEST_F(ReaderPaneModelTest, TheDrawerUndoesOnlyTheCollapseItMade) {
  pane->setAiPanelOpen(true);
  // Opening the drawer collapses the library through the toggle callback, and closing it brings
  // the library back.
  EXPECT_TRUE(focusMode);
  pane->setAiPanelOpen(false);
  EXPECT_FALSE(focusMode);

  focusMode = true;
  // The library was already collapsed, so opening changes nothing and closing has nothing to undo.
  pane->setAiPanelOpen(true);
  pane->setAiPanelOpen(false);
  EXPECT_TRUE(focusMode);

  focusMode = false;
  pane->setAiPanelOpen(true);  // collapses
  focusMode = false;           // the user brings the library back by hand
  pane->setAiPanelOpen(false);
  EXPECT_FALSE(focusMode);
  // Two flips in the first round, none in the second and one in the third. The direct writes to
  // focusMode do not count.
  EXPECT_EQ(focusToggles, 3);
}

TEST_F(ReaderPaneModelTest, AFinishedAnswerShowsTheToastOnlyWhileTheDrawerIsClosed) {
  pane->setAiPanelOpen(true);
  pane->aiAnswerCompleted();
  EXPECT_FALSE(pane->aiReplyShowing());
  pane->setAiPanelOpen(false);

  pane->aiAnswerCompleted();
  timers.advance(3000);
  pane->aiAnswerCompleted();
  // The first answer's timer was set for 4 s. A second answer after 3 s does not extend it, so the
  // toast goes 1 s later.
  timers.advance(1000);  // the first timer hides it
  EXPECT_FALSE(pane->aiReplyShowing());

  pane->aiAnswerCompleted();
  // A tap does two things: it hides the toast and opens the drawer with the answer.
  pane->tapAiReplyToast();
  EXPECT_FALSE(pane->aiReplyShowing());
  EXPECT_TRUE(pane->aiPanelOpen());
}

TEST_F(ReaderPaneModelTest, TheTranslationModeAppliesToEnglishArticlesWithATranslation) {
  ArticleStore::CreateInput input;
  input.title = "English";
  input.contentHtml = "<p>Hello.</p>";
  input.sourceLanguage = "en";
  input.translatedContent = "<p>你好。</p>";
  Article english = graph->articles->create(input);
  // The same input without its translation gives an English article that is still waiting for one.
  input.translatedContent.clear();
  Article pending = graph->articles->create(input);
  Article chinese = add("中文");

  defaults->set("readerTranslationMode", "bilingual");
  pane = makePane();  // the pane reads the stored mode when it is made
  open(english.id);
  EXPECT_TRUE(pane->showsTranslationPicker());
  EXPECT_EQ(pane->translationMode(), ReaderHtmlDocument::TranslationMode::bilingual);
  // Index 1 is the mode that shows the translation alone. The choice is written to the defaults at
  // once.
  pane->setTranslationModeIndex(1);
  EXPECT_EQ(defaults->string("readerTranslationMode"), "translation");

  open(pending.id);
  EXPECT_TRUE(pane->showsTranslationRow());
  EXPECT_FALSE(pane->showsTranslationPicker());
  // The stored choice is still "translation", but without a translated text the pane falls back to
  // the original for this article.
  EXPECT_EQ(pane->translationMode(), ReaderHtmlDocument::TranslationMode::original);

  open(chinese.id);
  // add() sets no source language, so this article is not treated as English and gets no
  // translation row.
  EXPECT_FALSE(pane->showsTranslationRow());
  EXPECT_EQ(pane->translationMode(), ReaderHtmlDocument::TranslationMode::original);
}

TEST_F(ReaderPaneModelTest, OnlyWebAddressesOpenOutsideTheApp) {
  Article article = add("文章");
  open(article.id);
  EXPECT_EQ(pane->sourceLabel(), "example.com");
  pane->pageLinkActivated("mailto:someone@example.com");
  pane->pageLinkActivated("file:///etc/passwd");
  pane->pageLinkActivated("https://example.com/a");
  pane->openSourceLink();
  // Four attempts, two opened: the mail and file links are dropped, while the https link and the
  // article's own source go out.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "https://example.com/a");
}

TEST_F(ReaderPaneModelTest, OnePanelAtATimeAndTheNotesDrawerBesideThem) {
  Article article = add("文章");
  open(article.id);
  // The notes drawer is opened first to show that the panels below close one another but leave it
  // alone.
  pane->openCompanion("highlights", "");
  pane->setShowRecentlyRemoved(true);
  pane->setShowReadingStats(true);  // closes the recently removed panel
  EXPECT_FALSE(pane->showRecentlyRemoved());
  EXPECT_TRUE(pane->showReadingStats());
  EXPECT_TRUE(pane->showCompanion());
  EXPECT_EQ(pane->companionTab(), "highlights");

  pane->openKnowledgeBaseExport();
  EXPECT_FALSE(pane->showReadingStats());
  // The export takes the article that is on screen at the moment it is opened.
  EXPECT_EQ(pane->knowledgeBaseExportArticleId().toLongLong(), article.id);
  // Closing the export frees the place, so the recently removed panel can open again.
  pane->setShowKnowledgeBaseExport(false);
  pane->setShowRecentlyRemoved(true);
  EXPECT_TRUE(pane->showRecentlyRemoved());

  // The notes button on the AI tab opens the AI drawer instead, which closes the notes drawer.
  pane->openCompanion("ai", "");
  EXPECT_TRUE(pane->aiPanelOpen());
  EXPECT_FALSE(pane->showCompanion());
}

}  // namespace
}  // namespace ls
