/*
 * Checks the state machine behind the onboarding tour and the detector that decides when finished
 * articles deserve a nudge. The machine keeps a step in memory and a status that it also stores in
 * the defaults, and a new machine derives both from the stored text. Step and status move
 * separately: walking past the last page finishes the steps, but only completing or skipping
 * records how the tour ended. Several tests build a second machine on the same defaults to see
 * what a restart would find.
 */
#include "app/onboarding/beta_onboarding_state_machine.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/defaults/user_defaults.h"
#include "tests/support/temp_dir.h"

namespace ls {
namespace {

using S = BetaOnboardingSteps;
constexpr auto kKey = BetaOnboardingStateMachine::statusKey;

class BetaOnboardingStateMachineTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(dir / "defaults.json");
  // Looks for the key first, so that a removed key can be told from any stored text.
  std::string stored() const { return defaults->contains(kKey) ? defaults->string(kKey) : "<none>"; }
};

TEST_F(BetaOnboardingStateMachineTest, LoadsTheStoredStatus) {
  struct Case {
    std::optional<std::string> stored;
    BetaOnboardingStatus status;
    BetaOnboardingStep step;
  };
  // Matching is exact, so "Completed" with a capital counts as unknown and falls back to
  // `notStarted`. A stored "inProgress" keeps its status but loads at `finished`, which is why an
  // interrupted tour is neither resumed nor shown at launch.
  const Case cases[] = {
      {std::nullopt, BetaOnboardingStatus::notStarted, S::welcome},
      {"notStarted", BetaOnboardingStatus::notStarted, S::welcome},
      {"Completed", BetaOnboardingStatus::notStarted, S::welcome},
      {"whatever", BetaOnboardingStatus::notStarted, S::welcome},
      {"inProgress", BetaOnboardingStatus::inProgress, S::finished},
      {"skipped", BetaOnboardingStatus::skipped, S::finished},
      {"completed", BetaOnboardingStatus::completed, S::finished},
  };
  for (const Case& c : cases) {
    // The cases share one defaults object, so the case without a value has to remove what an
    // earlier one may have left.
    if (c.stored) defaults->set(kKey, Json(*c.stored)); else defaults->remove(kKey);
    BetaOnboardingStateMachine machine(defaults);
    EXPECT_EQ(machine.status(), c.status) << c.stored.value_or("<none>");
    EXPECT_EQ(machine.step(), c.step) << c.stored.value_or("<none>");
    EXPECT_EQ(machine.shouldShowOnLaunch(), c.status == BetaOnboardingStatus::notStarted);
    EXPECT_EQ(stored(), c.stored.value_or("<none>")) << "loading writes nothing";
  }
}

TEST_F(BetaOnboardingStateMachineTest, AdvancingThroughTheTour) {
  BetaOnboardingStateMachine machine(defaults);
  machine.advance();
  EXPECT_EQ(machine.step(), S::chromeSetup);
  EXPECT_EQ(machine.status(), BetaOnboardingStatus::inProgress);
  EXPECT_EQ(stored(), "inProgress");
  // With the move above this makes five, from `welcome` to `feedback`.
  for (int i = 0; i < 4; ++i) machine.advance();
  EXPECT_EQ(machine.step(), S::feedback);
  machine.advance();
  EXPECT_EQ(machine.step(), S::finished);
  // Running off the end finishes the steps without deciding the outcome; the status stays
  // `inProgress` until `complete` or `skip` is called.
  EXPECT_EQ(machine.status(), BetaOnboardingStatus::inProgress);
  // The spies are attached at the end of the tour, so they count just the two calls that must
  // change nothing.
  QSignalSpy steps(&machine, &BetaOnboardingStateMachine::stepChanged);
  QSignalSpy statuses(&machine, &BetaOnboardingStateMachine::statusChanged);
  machine.advance();
  machine.setStep(S::finished);
  EXPECT_EQ(steps.count(), 0);
  EXPECT_EQ(statuses.count(), 0);

  // An interrupted tour does not resume on the next start.
  BetaOnboardingStateMachine next(defaults);
  EXPECT_EQ(next.step(), S::finished);
  next.advance();
  EXPECT_EQ(next.step(), S::finished);
}

TEST_F(BetaOnboardingStateMachineTest, ReopenedTourKeepsHowItEndedUntilItEndsAgain) {
  defaults->set(kKey, Json("completed"));
  BetaOnboardingStateMachine machine(defaults);
  machine.reopen();
  EXPECT_EQ(machine.step(), S::welcome);
  for (int i = 0; i < 4; ++i) machine.advance();
  EXPECT_EQ(machine.step(), S::obsidianValue);
  EXPECT_EQ(machine.status(), BetaOnboardingStatus::inProgress);
  // While a reopened tour runs, memory says `inProgress` but the stored text keeps the earlier
  // ending. Quitting halfway therefore leaves "completed" in place.
  EXPECT_EQ(stored(), "completed");
  // Ending the tour does replace the stored outcome, even "completed" by "skipped".
  machine.skip();
  EXPECT_EQ(machine.step(), S::finished);
  EXPECT_EQ(stored(), "skipped");
  // Works from the `finished` step too, so the last call decides what is stored.
  machine.complete();
  EXPECT_EQ(stored(), "completed");
}

TEST_F(BetaOnboardingStateMachineTest, ResetForgetsTheTour) {
  BetaOnboardingStateMachine machine(defaults);
  machine.skip();
  machine.reset();
  // Reset removes the key instead of writing "notStarted"; a fresh machine treats both alike.
  EXPECT_EQ(stored(), "<none>");
  EXPECT_EQ(machine.step(), S::welcome);
  BetaOnboardingStateMachine fresh(defaults);
  EXPECT_TRUE(fresh.shouldShowOnLaunch());
}

TEST(BetaObsidianNudgeDetector, ReportsOnlyNewCompletionsUntilShown) {
  BetaObsidianNudgeDetector detector{{1, 2}, false};
  // Article 2 is already known, so just 3 is reported. Asking does not add 3 to the known set.
  EXPECT_EQ(detector.detectNewCompletions({2, 3}), (std::set<std::int64_t>{3}));
  EXPECT_TRUE(detector.detectNewCompletions({1}).empty());
  detector.confirmShown({2, 3});
  // Confirming replaces the known set and does not merge into it: 1 is gone. It also sets the flag
  // that silences the detector from then on, whatever articles follow.
  EXPECT_EQ(detector, (BetaObsidianNudgeDetector{{2, 3}, true}));
  EXPECT_TRUE(detector.detectNewCompletions({4, 5}).empty());
  EXPECT_TRUE((BetaObsidianNudgeDetector{{}, true}).detectNewCompletions({9}).empty());
}

}  // namespace
}  // namespace ls
