/*
 * Decides when a mascot makes a small movement or falls asleep, from a seed, a checked parameter
 * table and the times the caller passes in. advance steps from one decision time to the next,
 * asking sampleMicroEvent for a weighted random pose, until the next event would lie past the
 * given time or sleep begins. Sleep yields no further events until setPhase switches to focusing.
 * No clock is read, so the same seed, table and sequence of calls give the same events.
 */
#include "core/sanctuary/tindrel_motion_director.h"

#include <algorithm>
#include <cmath>

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {
namespace {

constexpr RawValues<TindrelPose, 5> kPose{{{
    {TindrelPose::blink, "blink"},
    {TindrelPose::earFlick, "earFlick"},
    {TindrelPose::tailSway, "tailSway"},
    {TindrelPose::sleep, "sleep"},
    {TindrelPose::gazeReading, "gazeReading"},
}}};

constexpr RawValues<TindrelPresencePhase, 2> kPhase{{{
    {TindrelPresencePhase::idle, "idle"},
    {TindrelPresencePhase::focusing, "focusing"},
}}};

// Bounds the search for one event when the candidate times tried find no pose ready.
constexpr std::size_t kMaxAttemptsPerEvent = 64;
// Bounds the list a single advance returns after a long jump in time; with events at least 8
// apart, this many span about 80,000 time units.
constexpr std::size_t kMaxEventsPerCall = 10'000;

std::string joined(const std::vector<std::string>& messages) {
  std::string text = "motion parameter table breaks its axioms:";
  for (const auto& message : messages) text += " " + message + ";";
  return text;
}

}  // namespace

std::string_view rawValue(TindrelPose pose) { return kPose.toRaw(pose); }
std::optional<TindrelPose> tindrelPoseFromRaw(std::string_view raw) { return kPose.fromRaw(raw); }

// validateAxioms needs these ranks to rise strictly along kTindrelMicroPoses, so a new micro pose
// needs a rank that fits its place there.
int disturbanceRank(TindrelPose pose) {
  switch (pose) {
    case TindrelPose::blink: return 0;
    case TindrelPose::earFlick: return 1;
    case TindrelPose::tailSway: return 2;
    case TindrelPose::sleep: return -1;
    case TindrelPose::gazeReading: return 3;
  }
  return -1;
}

std::string_view rawValue(TindrelPresencePhase phase) { return kPhase.toRaw(phase); }
std::optional<TindrelPresencePhase> tindrelPresencePhaseFromRaw(std::string_view raw) { return kPhase.fromRaw(raw); }

void to_json(Json& json, const TindrelPose& value) { json = rawValue(value); }
void from_json(const Json& json, TindrelPose& value) {
  auto pose = tindrelPoseFromRaw(json_fields::toString(json, "pose"));
  if (!pose) json_fields::fail("pose", "holds an unknown value");
  value = *pose;
}
void to_json(Json& json, const TindrelPresencePhase& value) { json = rawValue(value); }
void from_json(const Json& json, TindrelPresencePhase& value) {
  auto phase = tindrelPresencePhaseFromRaw(json_fields::toString(json, "phase"));
  if (!phase) json_fields::fail("phase", "holds an unknown value");
  value = *phase;
}

// Built once on first use and alive for the rest of the run, so the reference can be kept. Each
// weight row sums to 100: with all four poses ready, gazeReading has an 8 in 100 chance when idle
// and 28 in 100 when focusing.
const TindrelMotionParameterTable& TindrelMotionParameterTable::v1() {
  using P = TindrelPose;
  static const TindrelMotionParameterTable table{
      8.0,
      90.0,
      {{P::blink, 48}, {P::earFlick, 28}, {P::tailSway, 16}, {P::gazeReading, 8}},
      {{P::blink, 36}, {P::earFlick, 22}, {P::tailSway, 14}, {P::gazeReading, 28}},
      {{P::blink, 8.0}, {P::earFlick, 12.0}, {P::tailSway, 16.0}, {P::gazeReading, 24.0}, {P::sleep, 8.0}},
  };
  return table;
}

// A pose missing from the table weighs 0, which sampleMicroEvent treats as never to be chosen.
std::int64_t TindrelMotionParameterTable::weight(TindrelPose pose, TindrelPresencePhase phase) const {
  const auto& weights = phase == TindrelPresencePhase::focusing ? focusingWeights : idleWeights;
  auto it = weights.find(pose);
  return it == weights.end() ? 0 : it->second;
}

// A pose without its own cooldown falls back to the spacing that holds between any two events.
double TindrelMotionParameterTable::cooldown(TindrelPose pose) const {
  auto it = cooldowns.find(pose);
  return it == cooldowns.end() ? minimumEventInterval : it->second;
}

// Collects all broken rules instead of stopping at the first, so the constructor's exception can
// name them together. Neighbouring poses are compared in pairs, which is enough to order the whole
// list.
std::vector<std::string> TindrelMotionParameterTable::validateAxioms() const {
  using P = TindrelPose;
  using Phase = TindrelPresencePhase;
  std::vector<std::string> messages;
  if (minimumEventInterval < 8) messages.emplace_back("minimumEventInterval must be ≥ 8");
  for (std::size_t i = 0; i + 1 < kTindrelMicroPoses.size(); ++i) {
    P a = kTindrelMicroPoses[i], b = kTindrelMicroPoses[i + 1];
    std::string names[2] = {std::string(rawValue(a)), std::string(rawValue(b))};
    if (disturbanceRank(a) >= disturbanceRank(b))
      messages.push_back("disturbance rank broken: " + names[0] + " ≱ " + names[1]);
    if (cooldown(b) < cooldown(a)) messages.push_back("cooldown order broken: " + names[0] + " > " + names[1]);
  }
  if (!idleWeights.empty()) {
    for (std::size_t i = 0; i + 1 < kTindrelMicroPoses.size(); ++i) {
      P a = kTindrelMicroPoses[i], b = kTindrelMicroPoses[i + 1];
      if (weight(a, Phase::idle) < weight(b, Phase::idle))
        messages.push_back("idle weight order broken: " + std::string(rawValue(a)) + " < " + std::string(rawValue(b)));
    }
  }
  if (!focusingWeights.empty() && weight(P::blink, Phase::focusing) < weight(P::earFlick, Phase::focusing))
    messages.emplace_back("focusing blink must weigh ≥ earFlick");
  // Not skipped for empty weights: with both tables empty this compares 0 with 0 and reports a
  // message.
  if (!(weight(P::gazeReading, Phase::idle) < weight(P::gazeReading, Phase::focusing)))
    messages.emplace_back("focusing must raise gazeReading weight");
  if (!(idleSleepTimeout > minimumEventInterval))
    messages.emplace_back("idleSleepTimeout must exceed minimumEventInterval");
  return messages;
}

// The base class is initialised first, so joined reads the messages before they are moved into the
// member.
TindrelMotionAxiomViolation::TindrelMotionAxiomViolation(std::vector<std::string> messages)
    : std::logic_error(joined(messages)), messages_(std::move(messages)) {}

// One splitmix64 step: the state advances by a fixed odd constant, wrapping at 64 bits, and a
// mixed copy of it is returned. The sequence depends on the seed alone.
std::uint64_t TindrelSplitMix64::next() {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A seed of 0 is replaced by a fixed nonzero one. nextDecisionAt_ reads the parameters_ member,
// not the moved-from argument, so parameters_ must be declared before it. A table that breaks an
// axiom throws, so no director runs on one.
TindrelMotionDirector::TindrelMotionDirector(std::uint64_t seed, TindrelMotionParameterTable parameters,
                                             double startTime, TindrelPresencePhase phase)
    : phase_(phase),
      now_(startTime),
      parameters_(std::move(parameters)),
      rng_{seed == 0 ? 0xDEADBEEFCAFEBABEULL : seed},
      idleAwakeAnchor_(startTime),
      nextDecisionAt_(startTime + parameters_.minimumEventInterval) {
  if (auto broken = parameters_.validateAxioms(); !broken.empty()) throw TindrelMotionAxiomViolation(std::move(broken));
}

void TindrelMotionDirector::setPhase(TindrelPresencePhase phase, double time) {
  // An earlier time never turns the clock back, though the phase change below still applies.
  if (time > now_) now_ = time;
  if (phase == phase_) return;
  phase_ = phase;
  if (phase == TindrelPresencePhase::idle) {
    // Returning to idle restarts the wait for sleep; repeating the current phase returned above
    // and leaves it running.
    if (!isAsleep_) idleAwakeAnchor_ = now_;
  } else if (isAsleep_) {
    isAsleep_ = false;
    idleAwakeAnchor_ = now_;
    // After waking, the first movement waits at least one full interval.
    nextDecisionAt_ = std::max(nextDecisionAt_, now_ + parameters_.minimumEventInterval);
  }
}

std::vector<TindrelPoseEvent> TindrelMotionDirector::advance(double time) {
  // Written as a negation so that NaN is turned away along with times in the past.
  if (!(time >= now_)) return {};
  const double interval = parameters_.minimumEventInterval;
  std::vector<TindrelPoseEvent> events;
  while (!isAsleep_ && events.size() < kMaxEventsPerCall) {
    // Counting from the last event keeps any two events, sleep included, at least one interval
    // apart.
    double earliest = lastEventAt_ ? *lastEventAt_ + interval : now_;
    std::optional<double> sleepAt;
    if (phase_ == TindrelPresencePhase::idle)
      sleepAt = std::max(earliest, idleAwakeAnchor_ + parameters_.idleSleepTimeout);

    // With v1, idle from time 0, movements come at 8, 16 and so on to 88. The timeout falls at 90,
    // but the spacing moves sleep to 96, so sleep is the event at 96. Movements do not restart the
    // timeout.
    std::optional<TindrelPoseEvent> event;
    for (std::size_t attempt = 0; attempt < kMaxAttemptsPerEvent && !event; ++attempt) {
      double candidate = std::max(earliest, nextDecisionAt_);
      // At the sleep time itself the mascot falls asleep instead of moving.
      if (sleepAt && time >= *sleepAt && candidate >= *sleepAt) {
        event = TindrelPoseEvent{TindrelPose::sleep, *sleepAt};
      } else if (candidate > time) {
        break;
      } else if (auto pose = sampleMicroEvent(candidate)) {
        event = TindrelPoseEvent{*pose, candidate};
      } else if (!(nextDecisionAt_ > candidate)) {
        nextDecisionAt_ = candidate + interval;
      }
    }
    if (!event) break;

    events.push_back(*event);
    now_ = event->at;
    lastEventAt_ = event->at;
    lastPoseAt_[event->pose] = event->at;
    nextDecisionAt_ = event->at + interval;
    if (event->pose == TindrelPose::sleep) isAsleep_ = true;
  }
  // The clock reaches the requested time even when nothing happened on the way.
  now_ = time;
  return events;
}

// Picks among the poses that have weight in this phase and are past their cooldown. When none is
// ready it returns nothing and moves nextDecisionAt_ later, which is how advance's next attempt
// gets a new candidate time.
std::optional<TindrelPose> TindrelMotionDirector::sampleMicroEvent(double at) {
  struct Eligible {
    TindrelPose pose;
    std::uint64_t weight;
  };
  std::vector<Eligible> eligible;
  std::uint64_t total = 0;
  for (TindrelPose pose : kTindrelMicroPoses) {
    std::int64_t weight = parameters_.weight(pose, phase_);
    if (weight <= 0) continue;
    auto last = lastPoseAt_.find(pose);
    if (last != lastPoseAt_.end() && !(at >= last->second + parameters_.cooldown(pose))) continue;
    eligible.push_back({pose, static_cast<std::uint64_t>(weight)});
    total += static_cast<std::uint64_t>(weight);
  }

  if (eligible.empty()) {
    double earliestReady = INFINITY;
    for (TindrelPose pose : kTindrelMicroPoses) {
      auto last = lastPoseAt_.find(pose);
      double ready = last == lastPoseAt_.end() ? at : last->second + parameters_.cooldown(pose);
      earliestReady = std::min(earliestReady, ready);
    }
    // Waits for the first cooldown to end, but no less than one interval.
    nextDecisionAt_ = std::max(at + parameters_.minimumEventInterval, earliestReady);
    return std::nullopt;
  }

  // Total is above 0 here because only positive weights were added. A draw happens only when a
  // pose can be chosen, so blocked attempts leave the random sequence where it was.
  std::uint64_t k = rng_.next() % total;
  for (const auto& candidate : eligible) {
    // Walks the weights as adjoining ranges: with blink at 48 ahead of earFlick at 28, a k of 50
    // passes blink, leaves 2 and picks earFlick.
    if (k < candidate.weight) return candidate.pose;
    k -= candidate.weight;
  }
  return eligible.back().pose;
}

}  // namespace ls
