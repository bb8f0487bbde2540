/*
 * Computes how a layered figure is posed at a given moment and which pose it is in. The driver's
 * tick() takes events from the motion director, maps them with rigPose() and ends or settles the
 * pose by elapsed time. poseProgress() then gives a value from 0 to 1 that a TindrelRigPoseFrame
 * turns into transforms, one for the whole figure and one for each layer. The driver moves on only
 * when tick() is called, and its times are seconds since its epoch.
 */
#include "app/sanctuary/tindrel_layer_rig.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace ls {

std::string_view rawValue(TindrelRigPose pose) {
  switch (pose) {
    case TindrelRigPose::idle: return "idle";
    case TindrelRigPose::blink: return "blink";
    case TindrelRigPose::tailSway: return "tailSway";
    case TindrelRigPose::earFlick: return "earFlick";
    case TindrelRigPose::sleep: return "sleep";
    case TindrelRigPose::gazeReading: return "gazeReading";
  }
  return "idle";
}

// Matches exactly, searching kTindrelRigPoses, so a pose missing from that array is not found even
// if rawValue() names it.
std::optional<TindrelRigPose> tindrelRigPoseFromRaw(std::string_view raw) {
  for (auto pose : kTindrelRigPoses) {
    if (rawValue(pose) == raw) return pose;
  }
  return std::nullopt;
}

std::optional<double> duration(TindrelRigPose pose) {
  switch (pose) {
    case TindrelRigPose::idle: return std::nullopt;
    case TindrelRigPose::blink: return 0.15;
    case TindrelRigPose::tailSway: return 1.2;
    case TindrelRigPose::earFlick: return 0.25;
    case TindrelRigPose::sleep:
    case TindrelRigPose::gazeReading: return 0.8;
  }
  return std::nullopt;
}

// Idle is neither transient nor sustained, so tick() neither times it out nor settles it.
bool isTransient(TindrelRigPose pose) {
  return pose == TindrelRigPose::blink || pose == TindrelRigPose::tailSway || pose == TindrelRigPose::earFlick;
}
bool isSustained(TindrelRigPose pose) { return pose == TindrelRigPose::sleep || pose == TindrelRigPose::gazeReading; }

TindrelRigPose rigPose(TindrelPose pose) {
  switch (pose) {
    case TindrelPose::blink: return TindrelRigPose::blink;
    case TindrelPose::earFlick: return TindrelRigPose::earFlick;
    case TindrelPose::tailSway: return TindrelRigPose::tailSway;
    case TindrelPose::sleep: return TindrelRigPose::sleep;
    case TindrelPose::gazeReading: return TindrelRigPose::gazeReading;
  }
  return TindrelRigPose::idle;
}

std::string_view rawValue(TindrelLayerSlot slot) {
  switch (slot) {
    case TindrelLayerSlot::tail: return "tail";
    case TindrelLayerSlot::body: return "body";
    case TindrelLayerSlot::earLeft: return "ear-left";
    case TindrelLayerSlot::earRight: return "ear-right";
    case TindrelLayerSlot::eyelids: return "eyelids";
  }
  return "body";
}

std::optional<TindrelLayerSlot> tindrelLayerSlotFromRaw(std::string_view raw) {
  for (auto slot : kTindrelLayerSlots) {
    if (rawValue(slot) == raw) return slot;
  }
  return std::nullopt;
}

namespace {
// Eases from 0 to 1 with a flat start and end; 0.5 gives 0.125 * 4 = 0.5. The negated test also
// sends NaN to 0.
double smootherstep(double p) {
  if (!(p > 0)) return 0;
  if (p > 1) p = 1;
  return p * p * p * (p * (6 * p - 15) + 10);
}
// Starts and ends at rest: k = 1 is a single rise and fall, k = 2 a swing to one side and then the
// other.
double wave(double k, double p) {
  if (!(p > 0)) return 0;
  return std::sin(k * std::numbers::pi * std::min(p, 1.0));
}
}  // namespace

// Only the two sustained poses move the figure as a whole. At full progress sleep lowers it by 2
// and squeezes its height to 0.992.
TindrelLayerTransform TindrelRigPoseFrame::rigTransform() const {
  TindrelLayerTransform t;
  if (!motionEnabled) return t;
  const double s = smootherstep(progress);
  if (pose == TindrelRigPose::sleep) {
    t.offsetY = 2 * s;
    t.scaleY = 1 - 0.008 * s;
  } else if (pose == TindrelRigPose::gazeReading) {
    t.offsetX = 1.5 * s;
    t.offsetY = s;
    t.rotationDegrees = 1.2 * s;
  }
  return t;
}

TindrelLayerTransform TindrelRigPoseFrame::transform(TindrelLayerSlot slot) const {
  TindrelLayerTransform t;
  if (slot == TindrelLayerSlot::eyelids) t.opacity = 0;  // eyes open: the closed lids hidden
  // Must follow the eyelid line above: returning earlier would leave the closed lids opaque with
  // motion off.
  if (!motionEnabled) return t;
  const double s = smootherstep(progress);
  switch (pose) {
    case TindrelRigPose::idle:
    // Reading moves the whole figure in rigTransform(), so its layers stay put.
    case TindrelRigPose::gazeReading:
      break;
    case TindrelRigPose::blink:
      // The lids are fully shut at half progress and open again at the end.
      if (slot == TindrelLayerSlot::eyelids) t.opacity = wave(1, progress);
      break;
    case TindrelRigPose::tailSway:
      // Peaks at 6 degrees a quarter of the way through and at -6 at three quarters.
      if (slot == TindrelLayerSlot::tail) t.rotationDegrees = 6 * wave(2, progress);
      break;
    case TindrelRigPose::earFlick:
      if (slot == TindrelLayerSlot::earLeft) t.rotationDegrees = -5 * wave(1, progress);
      if (slot == TindrelLayerSlot::earRight) t.rotationDegrees = 5 * wave(1, progress);
      break;
    case TindrelRigPose::sleep:
      if (slot == TindrelLayerSlot::tail) t.rotationDegrees = -4 * s;
      if (slot == TindrelLayerSlot::earLeft) t.rotationDegrees = -3 * s;
      if (slot == TindrelLayerSlot::earRight) t.rotationDegrees = 3 * s;
      // Sleep uses the easing, not the wave, so the lids stay shut once progress reaches 1.
      if (slot == TindrelLayerSlot::eyelids) t.opacity = s;
      break;
  }
  return t;
}

namespace ChiefTindrelPresence {
TindrelUnitPoint anchor(TindrelLayerSlot slot) {
  switch (slot) {
    case TindrelLayerSlot::tail: return {700.0 / 1024, 735.0 / 1024};
    case TindrelLayerSlot::body: return {550.0 / 1024, 570.0 / 1024};
    // The left ear's pivot has the larger x, 590 against 420, so left and right are not the
    // viewer's.
    case TindrelLayerSlot::earLeft: return {590.0 / 1024, 250.0 / 1024};
    case TindrelLayerSlot::earRight: return {420.0 / 1024, 275.0 / 1024};
    case TindrelLayerSlot::eyelids: return {439.0 / 1024, 309.0 / 1024};
  }
  return {0.5, 0.5};
}
}  // namespace ChiefTindrelPresence

TindrelPresenceDriver::TindrelPresenceDriver(std::uint64_t seed, Timestamp epoch)
    : director_(seed, TindrelMotionParameterTable::v1(), 0.0, TindrelPresencePhase::idle), epoch_(epoch) {}

double TindrelPresenceDriver::secondsSinceEpoch(Timestamp at) const {
  return std::chrono::duration<double>(at - epoch_).count();
}

void TindrelPresenceDriver::setPose(TindrelRigPose pose) {
  if (pose == activePose_) return;
  activePose_ = pose;
  dirty_ = true;
}

void TindrelPresenceDriver::setSettled(bool settled) {
  if (settled == sustainedSettled_) return;
  sustainedSettled_ = settled;
  dirty_ = true;
}

void TindrelPresenceDriver::tick(Timestamp at) {
  const double since = secondsSinceEpoch(at);
  // Cleared once per tick, so however many changes follow, they end in a single call of `changed`.
  dirty_ = false;
  // Events are applied in the order given, so with several in one tick the last one decides the
  // pose and its start.
  for (const auto& event : director_.advance(since)) {
    const auto pose = rigPose(event.pose);
    setPose(pose);
    // A transient pose is timed from the tick that shows it, so it is seen whole however late the
    // tick; a sustained one from when it was scheduled.
    poseStartedAt_ = isTransient(pose) ? since : event.at;
    // A new event starts unsettled, even when it repeats the current pose.
    setSettled(false);
  }
  // A blink first shown at 10.4 s ends at the first tick from 10.55 s on. The isTransient() test
  // comes first because duration() is empty for idle.
  if (isTransient(activePose_) && since - poseStartedAt_ >= *duration(activePose_)) {
    setPose(TindrelRigPose::idle);
    setSettled(false);
  }
  // The 0.8 matches duration() for both sustained poses and must change with it. A sleep scheduled
  // at 10.0 s and first ticked at 11.0 s settles in that same tick.
  if (isSustained(activePose_) && !sustainedSettled_ && since - poseStartedAt_ >= 0.8) setSettled(true);
  // Sleep lasts until the director wakes, settled or not; gazeReading has no such exit and stays
  // until another event replaces it.
  if (activePose_ == TindrelRigPose::sleep && !director_.isAsleep()) {
    setPose(TindrelRigPose::idle);
    setSettled(false);
  }
  // Comes last so that the callback sees the final pose and flag.
  if (dirty_ && changed) changed();
}

double TindrelPresenceDriver::poseProgress(Timestamp at) const {
  const auto length = duration(activePose_);
  if (!length) return 0;
  const double p = (secondsSinceEpoch(at) - poseStartedAt_) / *length;
  // Holds a sustained pose at 1 after it settles. A tail sway begun at 3.0 s stands at 0.3 / 1.2 =
  // 0.25 at 3.3 s.
  return std::clamp(p, 0.0, 1.0);
}

}  // namespace ls
