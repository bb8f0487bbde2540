#pragma once

// The records of focus sessions and the zoo: the creature a session offers, the session with its
// status and violation, an adoption, and the whole persisted snapshot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/json_coding.h"
#include "core/sanctuary/focus_evolution_tier.h"
#include "core/sanctuary/focus_uuid.h"
#include "core/time/timestamp.h"

namespace ls {

struct FocusCreature {
  std::string id;       // stable, such as "thunder-mouse"
  std::string name;     // Chinese display name
  std::string species;  // Chinese species name
  std::string artPrompt;

  friend bool operator==(const FocusCreature&, const FocusCreature&) = default;
};

enum class FocusSessionStatus { active, completed, failed, claimed };
std::string_view rawValue(FocusSessionStatus status);
// The four stored texts only (the legacy "wilted" is handled where sessions are read).
std::optional<FocusSessionStatus> focusSessionStatusFromRaw(std::string_view raw);

// The requested length of a session; never stored.
struct FocusSessionDuration {
  enum class Unit { seconds, minutes };
  Unit unit = Unit::seconds;
  std::int64_t count = 0;

  static FocusSessionDuration inSeconds(std::int64_t count) { return {Unit::seconds, count}; }
  static FocusSessionDuration inMinutes(std::int64_t count) { return {Unit::minutes, count}; }
  // At least 1 second (or 1 minute); a count of minutes past the 64-bit range stops at its end.
  std::int64_t seconds() const;

  friend bool operator==(const FocusSessionDuration&, const FocusSessionDuration&) = default;
};

enum class FocusSessionViolationKind { appLostFocus, windowLeftFullscreen, windowClosed, appHidden };
std::string_view rawValue(FocusSessionViolationKind kind);
std::optional<FocusSessionViolationKind> focusSessionViolationKindFromRaw(std::string_view raw);
std::string_view label(FocusSessionViolationKind kind);

struct FocusSessionViolation {
  FocusSessionViolationKind kind = FocusSessionViolationKind::appLostFocus;
  Timestamp occurredAt{};
  // Built once when the violation is made and stored as is.
  std::string copy;

  FocusSessionViolation() = default;
  FocusSessionViolation(FocusSessionViolationKind kind, Timestamp occurredAt, std::string copy)
      : kind(kind), occurredAt(occurredAt), copy(std::move(copy)) {}
  // The violation whose copy is copyFor(kind, creatureName).
  static FocusSessionViolation make(FocusSessionViolationKind kind, Timestamp occurredAt,
                                    std::string_view creatureName);
  // The kind's text before the name, the name, the kind's text after it.
  static std::string copyFor(FocusSessionViolationKind kind, std::string_view creatureName);

  friend bool operator==(const FocusSessionViolation&, const FocusSessionViolation&) = default;
};

struct FocusSession {
  FocusUuid id;
  std::int64_t articleId = 0;
  FocusCreature creature;
  Timestamp startedAt{};
  // Always at least 1; smaller values given or read become 1.
  std::int64_t durationSeconds = 1;
  std::optional<Timestamp> completedAt;
  std::optional<Timestamp> failedAt;
  std::optional<Timestamp> claimedAt;
  FocusSessionStatus status = FocusSessionStatus::active;
  std::optional<FocusSessionViolation> violation;

  FocusSession() = default;
  FocusSession(FocusUuid id, std::int64_t articleId, FocusCreature creature, Timestamp startedAt,
               std::int64_t durationSeconds, std::optional<Timestamp> completedAt = std::nullopt,
               std::optional<Timestamp> failedAt = std::nullopt, std::optional<Timestamp> claimedAt = std::nullopt,
               FocusSessionStatus status = FocusSessionStatus::active,
               std::optional<FocusSessionViolation> violation = std::nullopt);

  // Whole seconds left at the time, never below 0.
  std::int64_t remainingSeconds(Timestamp at) const;
  // Whether an active session's time is up at the time; false for every other status.
  bool isReadyToComplete(Timestamp at) const;

  friend bool operator==(const FocusSession&, const FocusSession&) = default;
};

// Whole seconds from `from` to `to`, the fraction dropped toward zero.
std::int64_t wholeSecondsBetween(Timestamp from, Timestamp to);

struct FocusZooAdoption {
  FocusUuid id;
  FocusUuid sessionId;
  FocusCreature creature;
  Timestamp adoptedAt{};
  std::int64_t articleId = 0;
  std::optional<FocusEvolutionTier> tierAtAdoption;

  friend bool operator==(const FocusZooAdoption&, const FocusZooAdoption&) = default;
};

struct FocusSanctuarySnapshot {
  std::vector<FocusSession> sessions;  // in the order they were started
  std::vector<FocusZooAdoption> zoo;   // in the order of the claims

  friend bool operator==(const FocusSanctuarySnapshot&, const FocusSanctuarySnapshot&) = default;
};

// Keys are the field names; absent optionals are left out and a null reads as absent. Times
// are whole-second ISO 8601 texts (any other form fails the read). A session stored with the
// legacy status "wilted" reads as failed.
void to_json(Json& json, const FocusCreature& value);
void from_json(const Json& json, FocusCreature& value);
void to_json(Json& json, const FocusSessionViolation& value);
void from_json(const Json& json, FocusSessionViolation& value);
void to_json(Json& json, const FocusSession& value);
void from_json(const Json& json, FocusSession& value);
void to_json(Json& json, const FocusZooAdoption& value);
void from_json(const Json& json, FocusZooAdoption& value);
void to_json(Json& json, const FocusSanctuarySnapshot& value);
void from_json(const Json& json, FocusSanctuarySnapshot& value);

}  // namespace ls
