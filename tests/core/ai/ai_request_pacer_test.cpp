// The pace of the app's own AI requests, on a clock the test moves: turns a fixed interval
// apart, pauses that double while the provider refuses, and an end once it keeps refusing.
#include "core/ai/ai_request_pacer.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace ls {
namespace {

using namespace std::chrono_literals;
using Outcome = AiRequestPacer::Outcome;
using TimePoint = AiRequestPacer::Clock::time_point;

// Time moves only when a turn is waited for; each wait is kept as the time it ends, from the start.
struct PacerTestTime {
  TimePoint now{};
  std::vector<std::chrono::milliseconds> turns;
  std::function<void()> duringWait;

  AiRequestPacer::Timing timing() {
    return {[this] { return now; },
            [this](TimePoint until, std::stop_token) {
              if (duringWait) std::exchange(duringWait, nullptr)();
              now = std::max(now, until);
              turns.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - TimePoint{}));
            }};
  }
};

TEST(AiRequestPacerTest, TurnsAreSpacedAndPausesDoubleWhileTheProviderRefuses) {
  PacerTestTime time;
  AiRequestPacer pacer({}, time.timing());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pacer.awaitTurn({}));
  EXPECT_EQ(time.turns, (std::vector<std::chrono::milliseconds>{0ms, 500ms, 1000ms}));

  // Refused at 1 s: the next turn waits 2 s, then 4 s, 8 s; an answer ends the pauses.
  time.turns.clear();
  pacer.record(Outcome::refused);
  ASSERT_TRUE(pacer.awaitTurn({}));
  pacer.record(Outcome::refused);
  ASSERT_TRUE(pacer.awaitTurn({}));
  pacer.record(Outcome::refused);
  ASSERT_TRUE(pacer.awaitTurn({}));
  pacer.record(Outcome::failed);  // this article's own failure pauses nothing
  ASSERT_TRUE(pacer.awaitTurn({}));
  pacer.record(Outcome::answered);
  ASSERT_TRUE(pacer.awaitTurn({}));
  pacer.record(Outcome::refused);
  ASSERT_TRUE(pacer.awaitTurn({}));
  EXPECT_EQ(time.turns, (std::vector<std::chrono::milliseconds>{3000ms, 7000ms, 15000ms, 15500ms, 16000ms, 18000ms}));
  EXPECT_FALSE(pacer.gaveUp());
}

TEST(AiRequestPacerTest, GivesUpAfterRefusalsInARowAndPausesStayBounded) {
  PacerTestTime time;
  AiRequestPacer pacer({}, time.timing());
  for (int i = 0; i < AiRequestPacer::Policy{}.refusalsToGiveUp; ++i) {
    EXPECT_FALSE(pacer.gaveUp()) << i;
    ASSERT_TRUE(pacer.awaitTurn({}));
    pacer.record(Outcome::refused);
  }
  EXPECT_TRUE(pacer.gaveUp());
  for (int i = 0; i < 4; ++i) {
    const TimePoint before = time.now;
    ASSERT_TRUE(pacer.awaitTurn({}));
    pacer.record(Outcome::refused);
    EXPECT_LE(time.now - before, AiRequestPacer::Policy{}.longestPause);
  }
  EXPECT_GE(time.now - TimePoint{}, 4 * AiRequestPacer::Policy{}.longestPause);
  pacer.record(Outcome::answered);
  EXPECT_FALSE(pacer.gaveUp());
}

// Another worker's refusal while this turn waited pauses this turn too; a stop ends the wait.
TEST(AiRequestPacerTest, ARefusalDuringTheWaitPausesTheTurnAndAStopEndsIt) {
  PacerTestTime time;
  AiRequestPacer pacer({}, time.timing());
  ASSERT_TRUE(pacer.awaitTurn({}));
  time.duringWait = [&] { pacer.record(Outcome::refused); };
  ASSERT_TRUE(pacer.awaitTurn({}));
  EXPECT_EQ(time.turns, (std::vector<std::chrono::milliseconds>{0ms, 500ms, 2000ms}));

  std::stop_source stop;
  time.duringWait = [&] { stop.request_stop(); };
  EXPECT_FALSE(pacer.awaitTurn(stop.get_token()));
  EXPECT_FALSE(pacer.awaitTurn(stop.get_token()));
}

}  // namespace
}  // namespace ls
