#pragma once

// When the mascot Tindrel blinks, flicks an ear, sways its tail, looks at the page or falls
// asleep: a seeded, deterministic generator of pose events on a time axis in seconds. The same
// seed and the same calls always give the same events. A plain value; whoever holds it owns it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/json_coding.h"

namespace ls {

enum class TindrelPose { blink, earFlick, tailSway, sleep, gazeReading };

inline constexpr std::array<TindrelPose, 5> kTindrelPoses = {TindrelPose::blink, TindrelPose::earFlick,
                                                             TindrelPose::tailSway, TindrelPose::sleep,
                                                             TindrelPose::gazeReading};
// The poses drawn at random, least disturbing first; sleep only comes from the sleep rule.
inline constexpr std::array<TindrelPose, 4> kTindrelMicroPoses = {TindrelPose::blink, TindrelPose::earFlick,
                                                                  TindrelPose::tailSway, TindrelPose::gazeReading};

std::string_view rawValue(TindrelPose pose);
std::optional<TindrelPose> tindrelPoseFromRaw(std::string_view raw);
// 0 blink ... 3 gazeReading; sleep -1.
int disturbanceRank(TindrelPose pose);

enum class TindrelPresencePhase { idle, focusing };
std::string_view rawValue(TindrelPresencePhase phase);
std::optional<TindrelPresencePhase> tindrelPresencePhaseFromRaw(std::string_view raw);

// Both as their raw texts; an unknown text fails.
void to_json(Json& json, const TindrelPose& value);
void from_json(const Json& json, TindrelPose& value);
void to_json(Json& json, const TindrelPresencePhase& value);
void from_json(const Json& json, TindrelPresencePhase& value);

struct TindrelPoseEvent {
  TindrelPose pose = TindrelPose::blink;
  double at = 0;  // seconds on the director's axis
  friend bool operator==(const TindrelPoseEvent&, const TindrelPoseEvent&) = default;
};

struct TindrelMotionParameterTable {
  double minimumEventInterval = 8.0;
  double idleSleepTimeout = 90.0;
  std::map<TindrelPose, std::int64_t> idleWeights;
  std::map<TindrelPose, std::int64_t> focusingWeights;
  std::map<TindrelPose, double> cooldowns;

  // The built-in table.
  static const TindrelMotionParameterTable& v1();

  // 0 when the phase's map has no weight for the pose.
  std::int64_t weight(TindrelPose pose, TindrelPresencePhase phase) const;
  // The pose's cooldown, else minimumEventInterval.
  double cooldown(TindrelPose pose) const;
  // The message of every broken axiom, in a fixed order; empty when the table is sound.
  std::vector<std::string> validateAxioms() const;

  friend bool operator==(const TindrelMotionParameterTable&, const TindrelMotionParameterTable&) = default;
};

// A director refuses a table that breaks an axiom: that is a programming error.
class TindrelMotionAxiomViolation : public std::logic_error {
 public:
  explicit TindrelMotionAxiomViolation(std::vector<std::string> messages);
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
};

// The published SplitMix64 generator.
struct TindrelSplitMix64 {
  std::uint64_t state = 0;
  std::uint64_t next();
  friend bool operator==(const TindrelSplitMix64&, const TindrelSplitMix64&) = default;
};

class TindrelMotionDirector {
 public:
  // Throws TindrelMotionAxiomViolation for a table that breaks an axiom. Seed 0 stands for
  // 0xDEADBEEFCAFEBABE.
  TindrelMotionDirector(std::uint64_t seed, TindrelMotionParameterTable parameters, double startTime,
                        TindrelPresencePhase phase);

  TindrelPresencePhase phase() const { return phase_; }
  bool isAsleep() const { return isAsleep_; }
  double now() const { return now_; }
  const TindrelMotionParameterTable& parameterTable() const { return parameters_; }

  // Moves the clock forward to the time (never back) and changes the phase; focusing wakes a
  // sleeping mascot, idle restarts the sleep timeout of an awake one.
  void setPhase(TindrelPresencePhase phase, double time);
  // The events due up to the time, in time order; nothing for a time before now (or NaN). At
  // most 10,000 events per call.
  std::vector<TindrelPoseEvent> advance(double time);

 private:
  std::optional<TindrelPose> sampleMicroEvent(double at);

  TindrelPresencePhase phase_;
  bool isAsleep_ = false;
  double now_;
  TindrelMotionParameterTable parameters_;
  TindrelSplitMix64 rng_;
  std::optional<double> lastEventAt_;
  std::map<TindrelPose, double> lastPoseAt_;
  double idleAwakeAnchor_;
  double nextDecisionAt_;
};

}  // namespace ls
