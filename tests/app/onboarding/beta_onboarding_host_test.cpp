/*
 * Drives the onboarding host as a window would, through `windowShown`, `libraryRefreshed`, app
 * notifications and the tour's own buttons, and checks what is on screen and which status ends up
 * in the defaults. The fixture keeps the defaults, the notification centre and the state that the
 * host's callbacks read, so a second host made from it behaves like a later launch. The completed
 * articles are read asynchronously. A test therefore calls `settle` after showing the window or
 * refreshing the library, before it looks at the outcome.
 */
#include "app/onboarding/beta_onboarding_host.h"

#include <gtest/gtest.h>

#include "app/ui/app_notifications.h"
#include "core/defaults/user_defaults.h"
#include "tests/app/support/run_task.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using S = BetaOnboardingSteps;

// The host's callbacks capture this fixture and read its fields when called, so a test can change
// `completed`, `sampleFails` or `focusRound` after the host exists. The hosts are locals of the
// test body and so are destroyed before these fields.
struct HostFixture : ::testing::Test {
  test::TempDir dir;
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(dir / "defaults.json");
  AppNotificationCenter notifications{nullptr};
  std::set<std::int64_t> completed;
  int shownSamples = 0, chromeImports = 0;
  bool sampleFails = false;
  bool focusRound = false;

  // Every call makes a new host on the same defaults and notification centre. What one host stored
  // is all that the next one knows of it.
  std::unique_ptr<BetaOnboardingHost> host() {
    BetaOnboardingHost::Actions actions;
    actions.seedSamples = []() -> QCoro::Task<BetaSampleSeedResult> { co_return BetaSampleSeedResult::seeded(2, 0); };
    actions.ensureFirstSample = [this]() -> QCoro::Task<BetaSampleOpenTarget> {
      // Thrown inside the coroutine, so the error reaches whoever awaits the task and not the code
      // that merely starts it.
      if (sampleFails) throw std::runtime_error("database closed");
      co_return BetaSampleOpenTarget{};
    };
    actions.showSample = [this](const BetaSampleOpenTarget&) { ++shownSamples; };
    actions.startChromeImport = [this] { ++chromeImports; };
    actions.reportProvider = []() -> QCoro::Task<BetaDiagnosticReport> { co_return BetaDiagnosticReport(); };
    actions.completedArticleIds = [this] { return completed; };
    actions.focusRoundUnderWay = [this] { return focusRound; };
    return std::make_unique<BetaOnboardingHost>(defaults, &notifications, "1.0.0", false, actions);
  }
  // The cast is unchecked and holds only while `onboarding()` returns this model type.
  BetaOnboardingModel* tour(BetaOnboardingHost& host) { return static_cast<BetaOnboardingModel*>(host.onboarding()); }
  std::string stored() { return defaults->string(BetaOnboardingStateMachine::statusKey, "<none>"); }
  // Until the host has read the completed articles it asked for.
  static void settle(BetaOnboardingHost& host) {
    // A failed ASSERT leaves just this helper. The test is marked as failed but goes on with its
    // next line.
    ASSERT_TRUE(test::waitUntil([&host] { return !host.readingLibrary(); }));
  }
};

TEST_F(HostFixture, FirstLaunchShowsTheTourAndAnyDismissalSkipsIt) {
  auto first = host();
  first->windowShown();
  settle(*first);
  ASSERT_TRUE(first->isShowingOnboarding());
  // Moves off the first page, so the dismissal has to replace a tour already in progress and not
  // one that never began.
  tour(*first)->next();
  first->dismissOnboarding();
  EXPECT_FALSE(first->isShowingOnboarding());
  EXPECT_EQ(stored(), "skipped");

  auto next = host();
  next->windowShown();
  settle(*next);
  EXPECT_FALSE(next->isShowingOnboarding());
  notifications.post(AppNotificationNames::betaReopenOnboardingRequested);
  ASSERT_TRUE(next->isShowingOnboarding());
  EXPECT_EQ(next->machine().step(), S::welcome);
  // Five moves lead from `welcome` to `feedback`, the last page, whose button is what stores
  // "completed".
  for (int i = 0; i < 5; ++i) tour(*next)->next();
  tour(*next)->finishTour();
  EXPECT_FALSE(next->isShowingOnboarding());
  EXPECT_EQ(stored(), "completed");
}

TEST_F(HostFixture, NudgeOpensOnceOnTheObsidianPageForANewlyFinishedArticle) {
  // An ended tour does not open at launch, so whatever opens below is the nudge.
  defaults->set(BetaOnboardingStateMachine::statusKey, Json("completed"));
  // Article 1 was finished before the window appeared. It belongs to the starting set and must not
  // count as new, which the unchanged refresh below confirms.
  completed = {1};
  auto root = host();
  root->windowShown();
  settle(*root);
  root->libraryRefreshed();
  settle(*root);
  EXPECT_FALSE(root->isShowingOnboarding());
  // Just 2 is new against the starting set, and one new completion is enough.
  completed = {1, 2};
  root->libraryRefreshed();
  settle(*root);
  ASSERT_TRUE(root->isShowingOnboarding());
  EXPECT_EQ(root->machine().step(), S::obsidianValue);
  EXPECT_FALSE(tour(*root)->didSeed()) << "the nudge does not seed";
  root->dismissOnboarding();
  EXPECT_EQ(stored(), "skipped") << "any exit but the last page's button counts as skipping";
  EXPECT_TRUE(defaults->boolValue(BetaOnboardingHost::nudgeShownKey));
  completed = {1, 2, 3};
  root->libraryRefreshed();
  settle(*root);
  EXPECT_FALSE(root->isShowingOnboarding());

  // A later window honours the stored mark.
  auto again = host();
  again->windowShown();
  settle(*again);
  // Article 4 is new to this window as well, so nothing but the stored mark keeps the tour closed.
  completed = {1, 2, 3, 4};
  again->libraryRefreshed();
  settle(*again);
  EXPECT_FALSE(again->isShowingOnboarding());
}

TEST_F(HostFixture, TheNudgeWaitsUntilAFocusRoundAndItsResultAreOver) {
  defaults->set(BetaOnboardingStateMachine::statusKey, Json("completed"));
  auto root = host();
  root->windowShown();
  settle(*root);
  focusRound = true;
  // Finished during the round. The nudge is put off, not lost: the later refresh brings the same
  // set and must still see 1 as new, so the host may not take it into its known articles while it
  // holds back.
  completed = {1};
  root->libraryRefreshed();
  settle(*root);
  EXPECT_FALSE(root->isShowingOnboarding()) << "the tour would cover the round's end";
  // The mark must stay unset as well, or the nudge could not open after the round.
  EXPECT_FALSE(defaults->boolValue(BetaOnboardingHost::nudgeShownKey));
  focusRound = false;
  root->libraryRefreshed();
  settle(*root);
  ASSERT_TRUE(root->isShowingOnboarding());
  EXPECT_EQ(root->machine().step(), S::obsidianValue);
}

TEST_F(HostFixture, TheTourHandsOverToTheReportTheImportOrTheSample) {
  auto root = host();
  root->windowShown();
  settle(*root);
  tour(*root)->openFeedback();
  EXPECT_FALSE(root->isShowingOnboarding());
  EXPECT_TRUE(root->isShowingFeedback());
  EXPECT_EQ(stored(), "skipped");
  root->closeFeedback();
  EXPECT_FALSE(root->isShowingFeedback());
  // The notification leads to the same report view as the tour's button, this time without a tour
  // open.
  notifications.post(AppNotificationNames::betaFeedbackRequested);
  EXPECT_TRUE(root->isShowingFeedback());

  root->reopenOnboarding();
  tour(*root)->startChromeImport();
  EXPECT_EQ(chromeImports, 1);
  EXPECT_FALSE(root->isShowingOnboarding());

  root->reopenOnboarding();
  sampleFails = true;
  test::runTask(root->openFirstSample());
  EXPECT_TRUE(root->isShowingOnboarding()) << "a sample that cannot be had leaves the tour open";
  sampleFails = false;
  test::runTask(root->openFirstSample());
  EXPECT_EQ(shownSamples, 1);
  EXPECT_FALSE(root->isShowingOnboarding());
}

TEST_F(HostFixture, ReachingTheSamplePageSeedsOncePerShowing) {
  int seeds = 0;
  // Without defaults the machine has nowhere to store a status, so this test looks at the seeding
  // alone.
  BetaOnboardingStateMachine machine(nullptr);
  BetaOnboardingModel model(&machine, "v", false, [&seeds]() -> QCoro::Task<BetaSampleSeedResult> {
    ++seeds;
    co_return BetaSampleSeedResult::seeded(2, 0);
  });
  // The third move reaches the sample page and starts the seeding. The seed task never suspends,
  // so its result can be checked straight after the loop.
  for (int i = 0; i < 3; ++i) model.next();
  EXPECT_EQ(machine.step(), S::sampleContent);
  EXPECT_TRUE(model.seedSucceeded());
  model.next();
  EXPECT_EQ(seeds, 1);
  // An explicit retry seeds again even though the first seeding succeeded; moving on to the next
  // page did not.
  model.retrySeed();
  EXPECT_EQ(seeds, 2);
}

}  // namespace
}  // namespace ls
