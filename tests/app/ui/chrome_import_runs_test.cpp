// The window's import runs over a fake service object whose imports finish when the test says so,
// with the 2-second return to idle fired by hand.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

#include "app/ui/import_outcome_policies.h"
#include "app/library/library_import_run_model.h"
#include "app/library/library_sidebar_model.h"
#include "app/shell/chrome_import_runs.h"
#include "app/shell/larkspan_root_model.h"
#include "app/shell/shell_services.h"
#include "core/storage/article_store.h"
#include "tests/support/temp_dir.h"
#include "app/ui/article_list_selection.h"
#include "import/capture/chrome_capture_error.h"
#include "import/watchdog/cancellation_error.h"

namespace ls {
namespace {

// Drives ChromeImportRuns through whole runs and checks the state it publishes and where it moves
// the selection. FakeImportServices keeps the two callbacks of a batch, so a test starts a run,
// sends progress and ends it with finish() when it chooses, while single pages are answered from a
// table within the call. The end of a run sets the state, may move the selection and may queue a
// return to idle, which in the fixture waits for fireTimers(). The last test puts the same fake
// behind a LarkspanRootModel over a real store.
class FakeImportServices : public ImportRunServices {
 public:
  void importAllChromeWindows(std::function<void(const ChromeImportProgress&)> onProgress,
                              std::function<void(BatchOutcome)> onDone) override {
    active = true;
    progress = std::move(onProgress);
    done = std::move(onDone);
  }
  void importUrlResult(const std::string& url, bool manual, std::function<void(LinkOutcome)> onDone) override {
    EXPECT_TRUE(manual);
    requested.push_back(url);
    // A page with no prepared answer fails, so a test makes an import fail by leaving its address
    // out of `answers`. The reply comes before this call returns, which lets a test check an
    // explicit run's end state straight after starting it.
    auto answer = answers.find(url);
    onDone(answer == answers.end() ? LinkOutcome{std::make_exception_ptr(std::runtime_error("no answer"))}
                                   : answer->second);
  }
  bool hasActiveChromeImportBatch() const override { return active; }
  // Only the flag goes; the callbacks stay, so a test can still send late progress and a late
  // result after cancelling.
  void clearActiveChromeImportBatch() override { active = false; }
  bool featureGate(FeatureGate) const override { return weChatVisible; }

  void finish(BatchOutcome outcome) {
    // Moved out before the call, so that a callback that starts another batch can store its own
    // `done` without destroying the function being run.
    auto callback = std::move(done);
    callback(std::move(outcome));
  }

  bool active = false;
  bool weChatVisible = true;
  std::function<void(const ChromeImportProgress&)> progress;
  std::function<void(BatchOutcome)> done;
  std::vector<std::string> requested;
  std::map<std::string, LinkOutcome> answers;
};

Article article(std::int64_t id, bool completed = false) {
  Article a;
  a.id = id;
  a.title = "文章";
  // Any time set here marks the article as completed, which decides the sidebar tab it opens in.
  if (completed) a.completedAt = timestampFromSeconds(1'700'000'000);
  return a;
}

ImportResult result(std::vector<Article> imported) {
  ImportResult r;
  // Counted before the move on the next line, which would leave the vector empty.
  r.newArticleCount = std::int64_t(imported.size());
  r.imported = std::move(imported);
  return r;
}

class ChromeImportRunsTest : public ::testing::Test {
 protected:
  ChromeImportRunsTest()
      : runs(services, selection, [this](std::chrono::milliseconds delay, std::function<void()> action) {
          // Stands in for the timer: every delay asked for must be 6000 ms, and the action waits
          // in `timers` until the test fires it.
          EXPECT_EQ(delay, std::chrono::milliseconds(6000));
          timers.push_back(std::move(action));
        }) {}

  // Null when the state holds another alternative. The pointer leads into the state of `runs`, so
  // fetch it again after anything that may change that state.
  template <class T>
  const T* as() const { return std::get_if<T>(&runs.state().value); }
  void fireTimers() {
    while (!timers.empty()) {
      auto action = std::move(timers.front());
      // Removed before it runs, so an action that queues another one does not disturb the loop,
      // which then runs that one too.
      timers.pop_front();
      action();
    }
  }

  FakeImportServices services;
  ArticleListSelection selection;
  std::deque<std::function<void()>> timers;
  // Declared last because it is built from references to the members above; it is therefore also
  // destroyed first.
  ChromeImportRuns runs;
};

TEST_F(ChromeImportRunsTest, ABatchRunsReportsProgressOpensTheFirstArticleAndReturnsToIdle) {
  // The refresh signal is a bool, so the test can only compare it with its earlier value to see
  // that the end of the batch changed it.
  const bool refresh = selection.refresh();
  runs.startInlineChromeImport();
  ASSERT_NE(as<ChromeImportRunState::Running>(), nullptr);
  EXPECT_EQ(as<ChromeImportRunState::Running>()->snapshot, ImportProgressSnapshot{});
  EXPECT_TRUE(runs.hasTask());

  ChromeImportProgress report;
  report.snapshot.phase = ImportProgressPhase::capturing;
  report.snapshot.overallFraction = 0.4;
  services.progress(report);
  EXPECT_DOUBLE_EQ(as<ChromeImportRunState::Running>()->snapshot.overallFraction, 0.4);

  // Only the first article is completed. The run opens that one, so the tab must be completed and
  // the id 7, whatever the second one is.
  ImportResult done = result({article(7, true), article(8)});
  done.weChatImportedCount = 1;
  // Skipped items are counted by reason: one already in the library and one unresponsive source
  // give 1 and 1, apart from the two imported.
  done.skippedItems = {{"t", "https://a.example/x", ChromeSkipReason::existingInLibrary, {}, {}},
                       {"t", "https://b.example/x", ChromeSkipReason::sourceUnresponsive, {}, {}}};
  services.finish(done);
  const auto* shown = as<ChromeImportRunState::Done>();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->importedCount, 2);
  EXPECT_TRUE(shown->includesWeChat);
  EXPECT_EQ(shown->existingCount, 1);
  EXPECT_EQ(shown->unresponsiveSkippedCount, 1);
  EXPECT_EQ(selection.requestedSidebarTab(), LibrarySidebarTab::completed);
  EXPECT_EQ(selection.articleId(), 7);
  EXPECT_NE(selection.refresh(), refresh);
  EXPECT_FALSE(runs.hasTask());

  ASSERT_EQ(timers.size(), 1u);
  fireTimers();
  EXPECT_NE(as<ChromeImportRunState::Idle>(), nullptr);
}

TEST_F(ChromeImportRunsTest, ResultsThatOfferActionsStayAndANewerRunIsNotClearedByAnOldTimer) {
  ImportResult withImage = result({});
  // One failed image is enough to keep the result on show: the state is Done, but no return to
  // idle is queued.
  withImage.failedImageCount = 1;
  runs.startInlineChromeImport();
  services.finish(withImage);
  EXPECT_NE(as<ChromeImportRunState::Done>(), nullptr);
  EXPECT_TRUE(timers.empty());

  // Nothing imported, two needing review: the inbox, no article open.
  selection.setArticleId(3);
  ImportResult review = result({});
  review.needsReview = {article(4), article(5)};
  runs.startInlineChromeImport();
  services.finish(review);
  EXPECT_EQ(selection.requestedSidebarTab(), LibrarySidebarTab::inbox);
  // The article set to 3 before the run is closed, since a review result has no single article to
  // open.
  EXPECT_EQ(selection.articleId(), std::nullopt);
  ASSERT_EQ(timers.size(), 1u);
  // The timer queued by the review result is still waiting. When it fires it has to notice that a
  // newer run owns the state, or it would turn Running into Idle.
  runs.startInlineChromeImport();  // a new run before the timer fires
  fireTimers();
  EXPECT_NE(as<ChromeImportRunState::Running>(), nullptr);
}

TEST_F(ChromeImportRunsTest, PressingAgainCancelsAndCancellationIsNeverAFailure) {
  struct Case {
    const char* name;
    ImportRunServices::BatchOutcome outcome;
    bool expectDone;
  };
  ImportResult partial = result({article(1)});
  ImportResult nothing = result({});
  // What was imported before the cancellation is still reported as Done; an empty result or an
  // error after cancelling goes quietly to Idle.
  std::vector<Case> cases = {
      {"cancelled batch with an article", partial, true},
      {"cancelled batch with nothing", nothing, false},
      {"error after cancelling", std::make_exception_ptr(std::runtime_error("boom")), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    runs.startInlineChromeImport();
    // The second press cancels: the active flag is cleared at once, but the state stays Running
    // until the service delivers its result.
    runs.startInlineChromeImport();
    EXPECT_FALSE(services.active);
    ChromeImportProgress late;
    late.snapshot.overallFraction = 0.9;
    services.progress(late);  // published nothing more
    // The late 0.9 is dropped and the fraction stays at its starting 0.
    EXPECT_EQ(as<ChromeImportRunState::Running>()->snapshot.overallFraction, 0);
    selection.setArticleId(42);
    services.finish(c.outcome);
    EXPECT_EQ(as<ChromeImportRunState::Done>() != nullptr, c.expectDone);
    if (!c.expectDone) {
      EXPECT_NE(as<ChromeImportRunState::Idle>(), nullptr);
    }
    EXPECT_EQ(selection.articleId(), 42);  // a cancelled batch never moves the selection
    // Fires any return to idle this case queued, so that it cannot reach into the next one.
    fireTimers();
  }

  runs.startInlineChromeImport();
  // Here nobody pressed again: a CancellationError from the service itself also ends in Idle and
  // not in Failed.
  services.finish(std::make_exception_ptr(CancellationError()));
  EXPECT_NE(as<ChromeImportRunState::Idle>(), nullptr);
}

TEST_F(ChromeImportRunsTest, AFailedBatchShowsTheCaptureErrorsMessageAndAction) {
  runs.startInlineChromeImport();
  services.finish(std::make_exception_ptr(ChromeCaptureError::browserNotRunning("Google Chrome")));
  const auto* failure = as<ChromeImportRunState::Failed>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, "Google Chrome 没有运行。先在 Google Chrome 中打开要导入的文章，再点「导入」。");
  ASSERT_TRUE(failure->recovery.has_value());
  EXPECT_EQ(failure->recovery->label(), "打开 Google Chrome");
  // A failure queues no return to idle, so its message and action stay on show.
  EXPECT_TRUE(timers.empty());
}

TEST_F(ChromeImportRunsTest, ExplicitRunsImportEachOwnPageOnceAndSummariseFailures) {
  const std::string a = "https://tindrel.app/guide", b = "https://tindrel.app/faq", c = "https://tindrel.app/x";
  // Only pages of the app's own site, each once; nothing accepted changes nothing.
  runs.startExplicitOwnedDomainImports({"https://example.com/a", "notaurl"});
  EXPECT_NE(as<ChromeImportRunState::Idle>(), nullptr);
  EXPECT_TRUE(services.requested.empty());

  SingleImportResult existing{article(9, true), true, false};
  services.answers = {{a, existing}, {b, existing}};
  // The repeated address and the foreign site drop out, leaving a, b and c in the order given. Two
  // have answers and c has none, hence 2 imported and 1 failed in the message.
  runs.startExplicitOwnedDomainImports({a, a, "https://example.com/a", b, c});
  EXPECT_EQ(services.requested, (std::vector<std::string>{a, b, c}));
  const auto* failure = as<ChromeImportRunState::Failed>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->code, ImportFailureCode::unknown);
  EXPECT_EQ(failure->message, "已导入 2 个页面，另有 1 个导入失败。");
  // A partial failure still opens the first page that was imported.
  EXPECT_EQ(selection.requestedSidebarTab(), LibrarySidebarTab::completed);
  EXPECT_EQ(selection.articleId(), 9);

  // All fail: the first failure's own message.
  services.requested.clear();
  services.answers.clear();
  // With the table empty both pages fail with a plain runtime_error, which has no message for the
  // user, so the generic one is shown.
  runs.startExplicitOwnedDomainImports({a, b});
  failure = as<ChromeImportRunState::Failed>();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message, ChromeImportFailurePresentation::genericMessage);
}

// The window wires the runs to the library column: its import button starts a batch, the button
// and banner follow the run, and the imported article opens in the column and the reader.
TEST(ChromeImportRunsInTheWindow, TheImportButtonRunsABatchThatOpensWhatItImported) {
  // Passes everything on to the real store except the import services, so the window reads real
  // articles while the test decides when the batch ends.
  struct Services : ShellServices {
    explicit Services(StoreShellServices& store) : store(store) {}
    LSPanelMutex& panelMutex() override { return store.panelMutex(); }
    bool featureGate(FeatureGate gate) const override { return store.featureGate(gate); }
    std::vector<Article> listArticles() const override { return store.listArticles(); }
    std::optional<Article> article(std::int64_t id) const override { return store.article(id); }
    std::shared_ptr<LibraryArticleSource> librarySource() override { return store.librarySource(); }
    ImportRunServices* importRunServices() override { return &fake; }
    StoreShellServices& store;
    FakeImportServices fake;
  };
  test::TempDir dir;
  auto opened = StoreShellServices::open((dir / "larkspan.sqlite").string(), false, false);
  Services services(*opened);
  ArticleStore::CreateInput input;
  input.title = "新文章";
  input.content = "正文";
  input.sourceUrl = "https://example.com/new";
  // The article must really be in the store, because the window is expected to open it by its id
  // once the batch reports it.
  const Article created = opened->articles()->create(input);

  LarkspanRootModel window(services, nullptr);
  window.startInlineChromeImport();
  EXPECT_EQ(window.importRun()->buttonMode(), QStringLiteral("running"));
  services.fake.finish(result({created}));
  EXPECT_EQ(window.importRun()->buttonMode(), QStringLiteral("done"));
  EXPECT_EQ(window.selection()->articleId(), created.id);
  EXPECT_EQ(window.library()->openArticleId(), created.id);
  // Dismissing returns the button to idle at once, so the test does not wait for a timer.
  window.dismissImportRun();
  EXPECT_EQ(window.importRun()->buttonMode(), QStringLiteral("idle"));
}

}  // namespace
}  // namespace ls
