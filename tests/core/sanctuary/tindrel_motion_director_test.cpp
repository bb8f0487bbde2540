/*
 * Pins down how the motion director turns a seed, a phase and a moving clock into timed poses. The
 * parameter table is checked first, because the director refuses one that breaks an axiom. After
 * that, advance returns the events due up to a time, while setPhase moves the clock and switches
 * between idle and focusing without returning events. Exact traces, cooldown checks over long runs
 * and a golden file together guard the sequence, which depends on the order of these calls.
 */
#include "core/sanctuary/tindrel_motion_director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/fs/files.h"
#include "core/json/json.h"
#include "tests/support/test_paths.h"

namespace ls {
namespace {

using P = TindrelPose;
using Phase = TindrelPresencePhase;
using Table = TindrelMotionParameterTable;

std::vector<P> posesOf(const std::vector<TindrelPoseEvent>& events) {
  std::vector<P> poses;
  for (const auto& e : events) poses.push_back(e.pose);
  return poses;
}

// The clock starts at 0, so the times in the tests count from the director's creation.
TindrelMotionDirector director(std::uint64_t seed, Phase phase = Phase::idle) {
  return TindrelMotionDirector(seed, Table::v1(), 0, phase);
}

TEST(TindrelMotionParameterTable, V1IsSoundAndAnswersItsLookups) {
  EXPECT_TRUE(Table::v1().validateAxioms().empty());
  EXPECT_EQ(Table::v1().weight(P::gazeReading, Phase::focusing), 28);
  EXPECT_EQ(Table::v1().weight(P::gazeReading, Phase::idle), 8);
  EXPECT_EQ(Table::v1().weight(P::sleep, Phase::idle), 0);
  EXPECT_EQ(Table::v1().cooldown(P::sleep), 8.0);
  Table noCooldowns = Table::v1();
  // A pose without an entry falls back to a cooldown of 8, not to zero.
  noCooldowns.cooldowns.clear();
  EXPECT_EQ(noCooldowns.cooldown(P::tailSway), 8.0);
}

TEST(TindrelMotionParameterTable, BrokenAxiomsAreNamedInOrder) {
  Table fast = Table::v1();
  // Only the first message is compared, so other axioms may be reported after it.
  fast.minimumEventInterval = 5;
  ASSERT_FALSE(fast.validateAxioms().empty());
  EXPECT_EQ(fast.validateAxioms().front(), "minimumEventInterval must be ≥ 8");

  Table sleepy = Table::v1();
  // Equal values already break the rule: the timeout must be strictly longer than the interval.
  sleepy.idleSleepTimeout = sleepy.minimumEventInterval;
  EXPECT_EQ(sleepy.validateAxioms(), std::vector<std::string>{"idleSleepTimeout must exceed minimumEventInterval"});

  Table weightless = Table::v1();
  // Without any weights the order rules raise no complaint, but the rule that focusing must raise
  // gazeReading still does.
  weightless.idleWeights.clear();
  weightless.focusingWeights.clear();
  EXPECT_EQ(weightless.validateAxioms(), std::vector<std::string>{"focusing must raise gazeReading weight"});

  Table swapped = Table::v1();
  std::swap(swapped.cooldowns[P::blink], swapped.cooldowns[P::earFlick]);
  EXPECT_EQ(swapped.validateAxioms(), std::vector<std::string>{"cooldown order broken: blink > earFlick"});

  // Validation collects every broken rule it meets instead of stopping at the first, here the idle
  // one before the focusing one.
  Table shuffled = Table::v1();
  shuffled.idleWeights[P::tailSway] = 30;
  shuffled.focusingWeights[P::earFlick] = 40;
  EXPECT_EQ(shuffled.validateAxioms(),
            (std::vector<std::string>{"idle weight order broken: earFlick < tailSway",
                                      "focusing blink must weigh ≥ earFlick"}));
}

TEST(TindrelMotionDirector, RefusesATableThatBreaksAnAxiom) {
  Table fast = Table::v1();
  fast.minimumEventInterval = 5;
  try {
    TindrelMotionDirector(1, fast, 0, Phase::idle);
    FAIL() << "built with a broken table";
  } catch (const TindrelMotionAxiomViolation& e) {
    EXPECT_EQ(e.messages().front(), "minimumEventInterval must be ≥ 8");
  }
}

TEST(TindrelMotionDirector, PublishedTraceOfSeedOne) {
  auto d = director(1);
  // The first decision falls at 8, so 7.9 is still too early.
  EXPECT_TRUE(d.advance(7.9).empty());
  auto events = d.advance(100);
  std::vector<double> times;
  for (const auto& e : events) times.push_back(e.at);
  // Decisions come every 8 seconds. Sleep is due once idle has lasted 90: the one at 88 is too
  // early, so 96 brings it.
  EXPECT_EQ(times, (std::vector<double>{8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96}));
  EXPECT_EQ(posesOf(events), (std::vector<P>{P::earFlick, P::blink, P::tailSway, P::blink, P::earFlick, P::blink,
                                             P::blink, P::blink, P::blink, P::earFlick, P::blink, P::sleep}));
  EXPECT_TRUE(d.isAsleep());
  // A sleeping director emits nothing more until a phase change wakes it.
  EXPECT_TRUE(d.advance(200).empty());
  d.setPhase(Phase::focusing, 200);
  EXPECT_FALSE(d.isAsleep());
  // Waking at 200 puts the next pose one full interval later, at 208.
  EXPECT_EQ(d.advance(230), (std::vector<TindrelPoseEvent>{{P::tailSway, 208}, {P::gazeReading, 216}, {P::blink, 224}}));
}

TEST(TindrelMotionDirector, SeedZeroStandsForTheFixedSeed) {
  auto zero = director(0);
  auto fixed = director(0xDEADBEEFCAFEBABEULL);
  EXPECT_EQ(zero.advance(500), fixed.advance(500));
  TindrelSplitMix64 a{0xDEADBEEFCAFEBABEULL};
  TindrelSplitMix64 b{0xDEADBEEFCAFEBABEULL};
  a.next();
  b.next();
  EXPECT_EQ(a, b);
}

TEST(TindrelMotionDirector, StepSizeDoesNotChangeTheEvents) {
  for (std::uint64_t seed : {1ULL, 2ULL, 77ULL}) {
    auto once = director(seed);
    auto stepped = director(seed);
    std::vector<TindrelPoseEvent> steps;
    // Half steps are exact in binary, so t reaches 100 without drift and both directors cover the
    // same span.
    for (double t = 0.5; t <= 100.0; t += 0.5) {
      auto part = stepped.advance(t);
      steps.insert(steps.end(), part.begin(), part.end());
    }
    EXPECT_EQ(steps, once.advance(100)) << seed;
  }
}

TEST(TindrelMotionDirector, FocusingNeverSleepsAndPosesKeepTheirCooldowns) {
  for (std::uint64_t seed : {1ULL, 5ULL, 12345ULL}) {
    for (Phase phase : {Phase::focusing, Phase::idle}) {
      auto d = director(seed, phase);
      auto events = d.advance(20000);
      // Keeps the last time of each pose for its own cooldown, while previous checks the gap
      // between neighbouring events of any pose.
      std::map<P, double> last;
      std::optional<double> previous;
      for (const auto& e : events) {
        if (phase == Phase::focusing) {
          EXPECT_NE(e.pose, P::sleep);
        }
        if (previous) {
          EXPECT_GE(e.at - *previous, 8.0);
        }
        if (auto it = last.find(e.pose); it != last.end()) {
          EXPECT_GE(e.at - it->second, Table::v1().cooldown(e.pose));
        }
        last[e.pose] = e.at;
        previous = e.at;
      }
      if (phase == Phase::focusing) {
        // Focusing never sleeps, so every decision yields a pose: 20000 / 8 = 2500, counting the
        // one due exactly at 20000.
        EXPECT_EQ(events.size(), 2500u);
      }
    }
  }
}

TEST(TindrelMotionDirector, TimeNeverGoesBack) {
  auto d = director(1);
  d.advance(50);
  EXPECT_TRUE(d.advance(40).empty());
  // NAN compares false with every number, so it must not slip past the check and become the
  // clock's time.
  EXPECT_TRUE(d.advance(NAN).empty());
  EXPECT_EQ(d.now(), 50);
  // A phase change dated in the past leaves the clock at 50; one dated later moves it forward.
  d.setPhase(Phase::idle, 30);
  EXPECT_EQ(d.now(), 50);
  d.setPhase(Phase::idle, 60);
  EXPECT_EQ(d.now(), 60);
  EXPECT_EQ(d.phase(), Phase::idle);
}

TEST(TindrelMotionDirector, IdleAgainDoesNotRestartTheSleepTimeoutButReturningFromFocusDoes) {
  // Moving the clock without events starts the first decision there.
  auto again = director(1);
  // Idle still counts from 0, so sleep is due at 90, which the decisions 50, 58, 66, 74, 82, 90
  // hit exactly.
  again.setPhase(Phase::idle, 50);
  auto events = again.advance(100);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().at, 50);
  EXPECT_EQ(events.back(), (TindrelPoseEvent{P::sleep, 90}));

  // From focus back to idle, the timeout counts from then: sleep at the first decision from 140.
  auto back = director(1);
  back.setPhase(Phase::focusing, 50);
  // Decisions fall at 50 plus multiples of 8: 138 is before 140, so 146 is the first that can
  // sleep.
  back.setPhase(Phase::idle, 50);
  auto later = back.advance(200);
  ASSERT_FALSE(later.empty());
  EXPECT_EQ(later.back(), (TindrelPoseEvent{P::sleep, 146}));
  EXPECT_EQ(std::count_if(later.begin(), later.end(), [](const auto& e) { return e.pose == P::sleep; }), 1);
}

TEST(TindrelMotionDirector, EachCallIsBounded) {
  auto d = director(3, Phase::focusing);
  // About 125 million decisions would be due by 1e9. One call returns at most 10000 events, yet
  // the clock still ends at the requested time.
  auto events = d.advance(1e9);
  EXPECT_EQ(events.size(), 10000u);
  EXPECT_EQ(d.now(), 1e9);
}

TEST(TindrelMotionDirector, PosesAndPhasesCodeAsTheirRawTexts) {
  EXPECT_EQ(rawValue(P::gazeReading), "gazeReading");
  EXPECT_EQ(tindrelPoseFromRaw("sleep"), P::sleep);
  // An unknown text gives no value here, while the JSON conversion of an unknown pose throws.
  EXPECT_EQ(tindrelPresencePhaseFromRaw("resting"), std::nullopt);
  EXPECT_EQ(disturbanceRank(P::sleep), -1);
  EXPECT_EQ(Json(P::earFlick).get<P>(), P::earFlick);
  EXPECT_THROW(Json("dance").get<P>(), std::exception);
  EXPECT_EQ(Json(Phase::focusing).get<Phase>(), Phase::focusing);
}

// A longer scripted run, pinned in a fixture so that any change of the generator, the draw or the
// sleep rule shows up. Set LS_UPDATE_GOLDEN=1 to rewrite it after a deliberate change.
std::string scriptedTrace() {
  std::ostringstream out;
  // The step's name is printed even when it has no events, so a silent stretch stays visible in
  // the trace.
  auto print = [&](const std::string& step, const std::vector<TindrelPoseEvent>& events) {
    out << step << "\n";
    for (const auto& e : events) out << "  " << e.at << " " << rawValue(e.pose) << "\n";
  };
  for (std::uint64_t seed : {1ULL, 42ULL}) {
    auto d = director(seed);
    out << "seed " << seed << "\n";
    print("advance 7.9", d.advance(7.9));
    print("advance 100", d.advance(100));
    print("advance 200", d.advance(200));
    d.setPhase(Phase::focusing, 200);
    print("focusing at 200; advance 230", d.advance(230));
    print("advance 420", d.advance(420));
    // 421.5 lies between the half-second steps that follow, so the phase change does not coincide
    // with a call to advance.
    d.setPhase(Phase::idle, 421.5);
    std::vector<TindrelPoseEvent> steps;
    for (double t = 422; t <= 600; t += 0.5) {
      auto part = d.advance(t);
      steps.insert(steps.end(), part.begin(), part.end());
    }
    print("idle at 421.5; advance to 600 in half seconds", steps);
    // The clock jumps from 600 to 700 through setPhase, which returns no events, so the trace
    // shows none for that gap.
    d.setPhase(Phase::focusing, 700);
    print("focusing at 700; advance 800", d.advance(800));
  }
  return out.str();
}

TEST(TindrelMotionDirector, GoldenTrace) {
  auto path = test::fixturesDir() / "sanctuary" / "tindrel_motion_trace.txt";
  std::string trace = scriptedTrace();
  // Rewriting happens before the comparison, so an update run reads back what it has just written.
  // Any value other than 1 leaves the fixture alone.
  if (const char* update = std::getenv("LS_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    fs::writeFileAtomically(path, trace, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  }
  auto expected = fs::readFile(path);
  // Stops here if the fixture is missing, because the next line dereferences it.
  ASSERT_TRUE(expected) << path;
  EXPECT_EQ(trace, *expected);
}

}  // namespace
}  // namespace ls
