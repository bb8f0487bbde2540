#pragma once

// The chief mascot Tindrel drawn from five stacked layers: the rig's poses and layer slots, the
// transforms one pose frame gives the whole figure and each layer, the layers' pivots on the
// 1024-pixel canvas, and the presence driver that turns the motion director's events into the
// pose being shown. Pure; the driver belongs to one thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/sanctuary/tindrel_motion_director.h"
#include "core/time/timestamp.h"

namespace ls {

enum class TindrelRigPose { idle, blink, tailSway, earFlick, sleep, gazeReading };
inline constexpr std::array<TindrelRigPose, 6> kTindrelRigPoses = {TindrelRigPose::idle,     TindrelRigPose::blink,
                                                                   TindrelRigPose::tailSway, TindrelRigPose::earFlick,
                                                                   TindrelRigPose::sleep,    TindrelRigPose::gazeReading};
std::string_view rawValue(TindrelRigPose pose);
std::optional<TindrelRigPose> tindrelRigPoseFromRaw(std::string_view raw);
// Seconds a transient pose plays or a sustained one takes to settle; none for idle.
std::optional<double> duration(TindrelRigPose pose);
bool isTransient(TindrelRigPose pose);
bool isSustained(TindrelRigPose pose);
TindrelRigPose rigPose(TindrelPose pose);

// Back to front.
enum class TindrelLayerSlot { tail, body, earLeft, earRight, eyelids };
inline constexpr std::array<TindrelLayerSlot, 5> kTindrelLayerSlots = {
    TindrelLayerSlot::tail, TindrelLayerSlot::body, TindrelLayerSlot::earLeft, TindrelLayerSlot::earRight,
    TindrelLayerSlot::eyelids};
// "tail", "body", "ear-left", "ear-right", "eyelids".
std::string_view rawValue(TindrelLayerSlot slot);
std::optional<TindrelLayerSlot> tindrelLayerSlotFromRaw(std::string_view raw);

struct TindrelUnitPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const TindrelUnitPoint&, const TindrelUnitPoint&) = default;
};

struct TindrelLayerTransform {
  double offsetX = 0;
  double offsetY = 0;  // downwards
  double rotationDegrees = 0;  // clockwise on screen
  double scaleX = 1;
  double scaleY = 1;
  double opacity = 1;
  friend bool operator==(const TindrelLayerTransform&, const TindrelLayerTransform&) = default;
};

struct TindrelRigPoseFrame {
  TindrelRigPose pose = TindrelRigPose::idle;
  double progress = 0;
  bool motionEnabled = true;  // false under reduce motion: the plain figure

  TindrelLayerTransform rigTransform() const;
  TindrelLayerTransform transform(TindrelLayerSlot slot) const;
};

namespace ChiefTindrelPresence {
// Each layer's pivot on the canvas, in unit coordinates.
TindrelUnitPoint anchor(TindrelLayerSlot slot);
// The chief mascot sheet's fixed seed: "chief*73".
inline constexpr std::uint64_t driverSeed = 0x63686965662A3733ULL;
}  // namespace ChiefTindrelPresence

// Drives the pose from the director on the driver's own clock (seconds since the epoch). Changes
// of the pose or of the settled flag are reported through `changed`; setting the same value
// again reports nothing.
class TindrelPresenceDriver {
 public:
  TindrelPresenceDriver(std::uint64_t seed, Timestamp epoch);

  void tick(Timestamp at);
  double poseProgress(Timestamp at) const;
  bool needsFrameUpdates() const { return activePose_ != TindrelRigPose::idle && !sustainedSettled_; }

  TindrelRigPose activePose() const { return activePose_; }
  bool sustainedSettled() const { return sustainedSettled_; }
  double poseStartedAt() const { return poseStartedAt_; }
  Timestamp epoch() const { return epoch_; }
  const TindrelMotionDirector& director() const { return director_; }

  std::function<void()> changed;

 private:
  double secondsSinceEpoch(Timestamp at) const;
  void setPose(TindrelRigPose pose);
  void setSettled(bool settled);

  TindrelRigPose activePose_ = TindrelRigPose::idle;
  TindrelMotionDirector director_;
  Timestamp epoch_;
  double poseStartedAt_ = 0;
  bool sustainedSettled_ = false;
  bool dirty_ = false;
};

}  // namespace ls
