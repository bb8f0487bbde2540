// The mascot's pose transforms and its presence driver, ticked on a seeded clock against a
// recorded trace of the poses it shows.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "app/sanctuary/tindrel_layer_rig.h"
#include "core/time/timestamp.h"

namespace ls {
namespace {

using Slot = TindrelLayerSlot;
using Pose = TindrelRigPose;

// Checks the mascot's pose arithmetic and the driver that chooses poses over time.
// TindrelRigPoseFrame turns a pose, a progress and a motion flag into the transform of one layer
// or of the whole figure. TindrelPresenceDriver is moved on by tick() and calls changed when the
// active pose or the settled flag changes. Times are offsets from one fixed epoch and the seeds
// are fixed, so every run sees the same poses. The tolerance absorbs rounding in computed angles
// and scales.
constexpr double kEps = 1e-9;

TindrelLayerTransform at(Pose pose, double progress, Slot slot, bool motion = true) {
  return TindrelRigPoseFrame{pose, progress, motion}.transform(slot);
}
TindrelLayerTransform rig(Pose pose, double progress, bool motion = true) {
  return TindrelRigPoseFrame{pose, progress, motion}.rigTransform();
}

TEST(TindrelRigPoseFrame, LayerTransforms) {
  // Progress is held within 0 to 1: a blink at -0.5 gives the same as at 0, sleep at 3 the same as
  // at 1. A blink rises to full lids at 0.5 and falls again, the tail swings to 6 at a quarter and
  // to -6 at three quarters, and sleep grows evenly, so half way the tail has -2 of its -4
  // degrees. The lids have opacity 0 whenever no blink or sleep shows them; other layers stay at
  // 1.
  struct Row {
    Pose pose;
    double progress;
    Slot slot;
    double rotation, opacity;
  } rows[] = {
      {Pose::blink, 0, Slot::eyelids, 0, 0},          {Pose::blink, 0.5, Slot::eyelids, 0, 1},
      {Pose::blink, 1, Slot::eyelids, 0, 0},          {Pose::blink, -0.5, Slot::eyelids, 0, 0},
      {Pose::blink, 0.5, Slot::tail, 0, 1},           {Pose::tailSway, 0.25, Slot::tail, 6, 1},
      {Pose::tailSway, 0.75, Slot::tail, -6, 1},      {Pose::tailSway, 0.25, Slot::eyelids, 0, 0},
      {Pose::earFlick, 0.5, Slot::earLeft, -5, 1},    {Pose::earFlick, 0.5, Slot::earRight, 5, 1},
      {Pose::sleep, 1, Slot::tail, -4, 1},            {Pose::sleep, 1, Slot::earLeft, -3, 1},
      {Pose::sleep, 1, Slot::earRight, 3, 1},         {Pose::sleep, 1, Slot::body, 0, 1},
      {Pose::sleep, 1, Slot::eyelids, 0, 1},          {Pose::sleep, 0.5, Slot::tail, -2, 1},
      {Pose::sleep, 0.5, Slot::earLeft, -1.5, 1},     {Pose::sleep, 0.5, Slot::eyelids, 0, 0.5},
      {Pose::sleep, 3, Slot::eyelids, 0, 1},          {Pose::gazeReading, 1, Slot::eyelids, 0, 0},
      {Pose::gazeReading, 1, Slot::tail, 0, 1},
  };
  for (const auto& row : rows) {
    const auto t = at(row.pose, row.progress, row.slot);
    EXPECT_NEAR(t.rotationDegrees, row.rotation, kEps) << rawValue(row.pose) << " " << rawValue(row.slot);
    EXPECT_NEAR(t.opacity, row.opacity, kEps) << rawValue(row.pose) << " " << rawValue(row.slot);
    // Compared exactly, since these fields must keep their defaults and not merely come close.
    EXPECT_EQ(t.offsetX, 0);
    EXPECT_EQ(t.scaleX, 1);
  }
}

TEST(TindrelRigPoseFrame, WholeFigure) {
  auto t = rig(Pose::sleep, 1);
  EXPECT_NEAR(t.offsetY, 2, kEps);
  EXPECT_NEAR(t.scaleY, 0.992, kEps);
  // Half asleep means half of each change: an offset of 1 out of 2, and a scale of 1 - 0.008 * 0.5
  // = 0.996.
  t = rig(Pose::sleep, 0.5);
  EXPECT_NEAR(t.offsetY, 1, kEps);
  EXPECT_NEAR(t.scaleY, 0.996, kEps);
  t = rig(Pose::gazeReading, 1);
  EXPECT_NEAR(t.offsetX, 1.5, kEps);
  EXPECT_NEAR(t.offsetY, 1, kEps);
  EXPECT_NEAR(t.rotationDegrees, 1.2, kEps);
  // A blink moves the lids alone, so the figure as a whole keeps the default transform.
  EXPECT_EQ(rig(Pose::blink, 0.5), TindrelLayerTransform{});
}

TEST(TindrelRigPoseFrame, ReduceMotionDrawsThePlainFigure) {
  for (auto pose : kTindrelRigPoses) {
    // Half way is where a blink is fully closed and sleep is under way, so a pose that ignored the
    // flag would show.
    EXPECT_EQ(rig(pose, 0.5, false), TindrelLayerTransform{});
    for (auto slot : kTindrelLayerSlots) {
      TindrelLayerTransform plain;
      // The one exception to the default transform, which is opaque and would draw closed lids on
      // the plain figure.
      if (slot == Slot::eyelids) plain.opacity = 0;
      EXPECT_EQ(at(pose, 0.5, slot, false), plain);
    }
  }
}

TEST(TindrelLayerRig, NamesAndAnchors) {
  EXPECT_EQ(rawValue(Slot::earLeft), "ear-left");
  EXPECT_EQ(tindrelLayerSlotFromRaw("ear-right"), Slot::earRight);
  // An unknown name gives an empty result, not a fallback pose.
  EXPECT_FALSE(tindrelRigPoseFromRaw("dance"));
  EXPECT_EQ(tindrelRigPoseFromRaw("gazeReading"), Pose::gazeReading);
  // The anchors are exact in binary: 0.68359375 is 700/1024 and, below, 0.3017578125 is 309/1024.
  EXPECT_DOUBLE_EQ(ChiefTindrelPresence::anchor(Slot::tail).x, 0.68359375);
  EXPECT_DOUBLE_EQ(ChiefTindrelPresence::anchor(Slot::eyelids).y, 0.3017578125);
  // The left ear has the larger x, so the slot names cannot be read as sides in order of x.
  EXPECT_GT(ChiefTindrelPresence::anchor(Slot::earLeft).x, ChiefTindrelPresence::anchor(Slot::earRight).x);
}

Timestamp epoch() { return timestampFromSeconds(1'800'000'000.0); }
Timestamp after(double seconds) {
  return epoch() + std::chrono::duration_cast<Timestamp::duration>(std::chrono::duration<double>(seconds));
}

// Ticks every half second as the chief page does and writes each change of what is shown.
std::string trace(std::uint64_t seed, double until) {
  TindrelPresenceDriver driver(seed, epoch());
  std::ostringstream out;
  int notifications = 0;
  driver.changed = [&] { ++notifications; };
  Pose pose = driver.activePose();
  bool settled = driver.sustainedSettled();
  // Time is computed from the whole step number, so no rounding error builds up over the run.
  for (int step = 0; step * 0.5 <= until; ++step) {
    const int before = notifications;
    driver.tick(after(step * 0.5));
    const bool changed = driver.activePose() != pose || driver.sustainedSettled() != settled;
    // A tick notifies exactly once when the pose, the settled flag or both have changed, and
    // otherwise not at all.
    EXPECT_EQ(notifications - before, changed ? 1 : 0) << "at " << step * 0.5;
    if (changed) {
      pose = driver.activePose();
      settled = driver.sustainedSettled();
      // The pose can repeat with only the flag new: "96 sleep" is followed by "97 sleep settled".
      out << step * 0.5 << " " << rawValue(pose) << (settled ? " settled" : "") << "\n";
    }
  }
  return out.str();
}

TEST(TindrelPresenceDriver, GoldenTraceOfTheChiefSeed) {
  // No motion before 8 s, at least 8 s between motions, asleep once 90 s have passed, then still.
  const std::string golden =
      "8 tailSway\n9.5 idle\n16 earFlick\n16.5 idle\n24 blink\n24.5 idle\n32 blink\n32.5 idle\n"
      "40 blink\n40.5 idle\n48 blink\n48.5 idle\n56 tailSway\n57.5 idle\n64 blink\n64.5 idle\n"
      "72 blink\n72.5 idle\n80 earFlick\n80.5 idle\n88 tailSway\n89.5 idle\n96 sleep\n97 sleep settled\n";
  // Poses end on the first tick after their time is up, so a blink that starts at 24 reads idle at
  // 24.5. Sleep is due from 90 but waits for the next decision, at 96. Running on to 150 shows
  // that nothing follows once it has settled.
  EXPECT_EQ(trace(ChiefTindrelPresence::driverSeed, 150), golden);
}

TEST(TindrelPresenceDriver, TransientPosesAreTimedFromTheirTick) {
  // Find the first blink of some seed and check its timing from the tick that applied it.
  for (std::uint64_t seed = 1; seed < 200; ++seed) {
    TindrelPresenceDriver driver(seed, epoch());
    for (int step = 0; step <= 400; ++step) {
      const double t = step * 0.5;
      driver.tick(after(t));
      if (driver.activePose() != Pose::blink) continue;
      EXPECT_TRUE(driver.needsFrameUpdates());
      // A blink lasts 0.15 s, so 0.075 s after its tick it is half done.
      EXPECT_NEAR(driver.poseProgress(after(t + 0.075)), 0.5, 1e-6);
      driver.tick(after(t + 0.5));
      EXPECT_EQ(driver.activePose(), Pose::idle);
      EXPECT_FALSE(driver.needsFrameUpdates());
      EXPECT_EQ(driver.poseProgress(after(t + 0.6)), 0);
      // One blink is enough; the failure below is reached only if none of the 199 seeds gives one.
      return;
    }
  }
  FAIL() << "no seed blinked";
}

TEST(TindrelPresenceDriver, SleepSettlesFromItsScheduledTimeAndStays) {
  TindrelPresenceDriver driver(ChiefTindrelPresence::driverSeed, epoch());
  double t = 0;
  // The limit keeps a driver that never sleeps from looping for ever; the assertion after the loop
  // then reports it.
  while (driver.activePose() != Pose::sleep && t < 200) {
    t += 0.5;
    driver.tick(after(t));
  }
  ASSERT_EQ(driver.activePose(), Pose::sleep);
  EXPECT_GE(t, 90);
  EXPECT_TRUE(driver.director().isAsleep());
  // Sustained poses are timed from the director's own event time, at most one tick back.
  EXPECT_LE(driver.poseStartedAt(), t);
  EXPECT_GT(driver.poseStartedAt(), t - 0.5);
  while (!driver.sustainedSettled()) {
    t += 0.5;
    driver.tick(after(t));
  }
  EXPECT_FALSE(driver.needsFrameUpdates());
  // Once settled, the progress stays at its end, so the sleeping figure needs no more frames.
  EXPECT_EQ(driver.poseProgress(after(t)), 1);
  int notifications = 0;
  // Attached only now, so that the changes of falling asleep are not counted.
  driver.changed = [&] { ++notifications; };
  for (int i = 0; i < 100; ++i) driver.tick(after(t + i));
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(driver.activePose(), Pose::sleep);
}

TEST(TindrelPresenceDriver, IdleTicksNotifyNobody) {
  TindrelPresenceDriver driver(7, epoch());
  int notifications = 0;
  driver.changed = [&] { ++notifications; };
  // The last of the ten ticks is at 4.5 s.
  for (int i = 0; i < 10; ++i) driver.tick(after(i * 0.5));  // before the first 8 s decision
  EXPECT_EQ(notifications, 0);
  EXPECT_EQ(driver.activePose(), Pose::idle);
}

}  // namespace
}  // namespace ls
