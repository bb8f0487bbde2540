// The chief mascot's presence as the page draws it: frames only while a pose moves and at most
// thirty a second, sleep that lets the page rest, and reduce motion freezing the plain figure.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>

#include "app/sanctuary/focus_creature_art.h"
#include "app/sanctuary/tindrel_presence_model.h"
#include "core/time/clock.h"

namespace ls {
namespace {

using namespace std::chrono_literals;

class TindrelPresenceModelTest : public ::testing::Test {
 protected:
  Timestamp epoch = timestampFromSeconds(1.8e9);
  Timestamp at(double seconds) const {
    return epoch + std::chrono::duration_cast<Timestamp::duration>(std::chrono::duration<double>(seconds));
  }
  // The driver's first pose event of the chief's seed, found by ticking every 0.5 s.
  double firstMotion(TindrelPresenceModel& model) {
    for (double t = 0; t < 60; t += 0.5) {
      model.advanceTo(at(t));
      if (model.moving()) return t;
    }
    return -1;
  }
  TindrelPresenceModel model{ChiefTindrelPresence::driverSeed, [this] { return epoch; },
                             ChiefTindrelPresence::cachedArtwork(), false};
};

TEST_F(TindrelPresenceModelTest, FramesOnlyWhileAPoseMovesAtMostThirtyASecond) {
  model.frameAt(at(0.1));
  EXPECT_EQ(model.frameCount(), 0);  // idle: a window frame recomputes nothing
  EXPECT_TRUE(model.breathing());

  const double start = firstMotion(model);
  ASSERT_GE(start, 8.0);  // the director's first micro-motion comes after 8 s
  EXPECT_FALSE(model.breathing());
  const int before = model.frameCount();
  QSignalSpy frames(&model, &TindrelPresenceModel::frameChanged);
  // A 120 Hz display for a tenth of a second: every fourth frame is a thirtieth apart.
  for (int i = 1; i <= 12; ++i) model.frameAt(at(start + i / 120.0));
  EXPECT_LE(model.frameCount() - before, 4);
  EXPECT_GE(model.frameCount() - before, 3);
  EXPECT_EQ(frames.count(), model.frameCount() - before);
}

TEST_F(TindrelPresenceModelTest, FallingAsleepSettlesAndStopsTheFrames) {
  QSignalSpy state(&model, &TindrelPresenceModel::stateChanged);
  for (double t = 0; t <= 100; t += 0.5) model.advanceTo(at(t));
  EXPECT_TRUE(model.asleep());
  EXPECT_TRUE(model.driver().sustainedSettled());
  EXPECT_FALSE(model.moving());
  EXPECT_FALSE(model.breathing());
  EXPECT_DOUBLE_EQ(model.rigScaleY(), 0.992);  // the settled sleeping figure
  EXPECT_DOUBLE_EQ(model.layerOpacities().back().toDouble(), 1.0);

  // Asleep nothing changes: further ticks and frames notify nobody.
  const int stateChanges = state.count();
  const int frames = model.frameCount();
  for (double t = 100.5; t <= 130; t += 0.5) {
    model.advanceTo(at(t));
    model.frameAt(at(t + 0.25));
  }
  EXPECT_EQ(state.count(), stateChanges);
  EXPECT_EQ(model.frameCount(), frames);
}

TEST_F(TindrelPresenceModelTest, ReduceMotionDrawsThePlainFigureAndStopsTicking) {
  for (double t = 0; t <= 100; t += 0.5) model.advanceTo(at(t));
  ASSERT_TRUE(model.asleep());
  model.setReduceMotion(true);
  EXPECT_FALSE(model.asleep());
  EXPECT_FALSE(model.moving());
  EXPECT_FALSE(model.breathing());
  EXPECT_DOUBLE_EQ(model.rigScaleY(), 1.0);
  EXPECT_DOUBLE_EQ(model.layerOpacities().back().toDouble(), 0.0);  // lids hidden
  const int frames = model.frameCount();
  model.advanceTo(at(101));
  model.frameAt(at(101.1));
  EXPECT_EQ(model.frameCount(), frames);
}

TEST(TindrelPresenceModel, TicksOnlyWhileMotionIsAllowed) {
  TindrelPresenceModel model(ChiefTindrelPresence::driverSeed, [] { return SystemClock::shared()->now(); },
                             ChiefTindrelPresence::cachedArtwork(), false);
  EXPECT_FALSE(model.ticking());
  model.start();
  EXPECT_TRUE(model.ticking());
  model.setReduceMotion(true);
  EXPECT_FALSE(model.ticking());
  model.setReduceMotion(false);
  EXPECT_TRUE(model.ticking());
}

}  // namespace
}  // namespace ls
