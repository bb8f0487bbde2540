/*
 * Turns focus sessions, their violations, adoptions and the whole snapshot into JSON and back, and
 * answers the timing questions of a running session. Reading is strict: an unknown kind or status
 * throws, and each reader assigns its target only after all fields have been read, so a failed
 * read leaves the target as it was. Writers and readers share the raw-value tables at the top,
 * which makes those texts part of the stored format. Both timing methods rest on
 * wholeSecondsBetween, which keeps the countdown and the completion check in step.
 */
#include "core/sanctuary/focus_session.h"

#include <algorithm>

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/sanctuary/saturating.h"

namespace ls {
namespace {

// Sessions store these texts, so changing one makes from_json reject the sessions already written
// with it.
constexpr RawValues<FocusSessionStatus, 4> kStatus{{{
    {FocusSessionStatus::active, "active"},
    {FocusSessionStatus::completed, "completed"},
    {FocusSessionStatus::failed, "failed"},
    {FocusSessionStatus::claimed, "claimed"},
}}};

constexpr RawValues<FocusSessionViolationKind, 4> kViolation{{{
    {FocusSessionViolationKind::appLostFocus, "appLostFocus"},
    {FocusSessionViolationKind::windowLeftFullscreen, "windowLeftFullscreen"},
    {FocusSessionViolationKind::windowClosed, "windowClosed"},
    {FocusSessionViolationKind::appHidden, "appHidden"},
}}};

// Holds views into string literals, which live for the whole run, so label can hand one out
// without copying.
struct ViolationTexts {
  std::string_view label;
  std::string_view before;
  std::string_view after;
};

ViolationTexts textsOf(FocusSessionViolationKind kind) {
  switch (kind) {
    case FocusSessionViolationKind::appLostFocus: return {"App 失焦 / 切屏", "你刚刚离开了阅读器，", "这轮先溜去喝茶了。"};
    case FocusSessionViolationKind::windowLeftFullscreen:
      return {"窗口退出全屏", "全屏结界松动，", "被窗外的风吸引跑开了。"};
    case FocusSessionViolationKind::windowClosed: return {"窗口关闭", "阅读窗口合上了，", "把这轮挑战记成未完成。"};
    case FocusSessionViolationKind::appHidden: return {"App 被隐藏", "栖铃被藏起来了，", "也跟着躲进书页后面。"};
  }
  // Reached only by a value outside the enum; its label is then empty and its copy is the
  // creature's name alone.
  return {};
}

}  // namespace

std::string_view rawValue(FocusSessionStatus status) { return kStatus.toRaw(status); }
std::optional<FocusSessionStatus> focusSessionStatusFromRaw(std::string_view raw) { return kStatus.fromRaw(raw); }

// The lower limit applies to the count before the unit does, so 0 minutes gives 60 seconds, not 1,
// and 25 minutes gives 1500.
std::int64_t FocusSessionDuration::seconds() const {
  std::int64_t n = std::max<std::int64_t>(count, 1);
  return unit == Unit::seconds ? n : sanctuary_math::mul(n, 60);
}

std::string_view rawValue(FocusSessionViolationKind kind) { return kViolation.toRaw(kind); }
std::optional<FocusSessionViolationKind> focusSessionViolationKindFromRaw(std::string_view raw) {
  return kViolation.fromRaw(raw);
}
std::string_view label(FocusSessionViolationKind kind) { return textsOf(kind).label; }

std::string FocusSessionViolation::copyFor(FocusSessionViolationKind kind, std::string_view creatureName) {
  auto texts = textsOf(kind);
  std::string copy(texts.before);
  copy += creatureName;
  copy += texts.after;
  return copy;
}

FocusSessionViolation FocusSessionViolation::make(FocusSessionViolationKind kind, Timestamp occurredAt,
                                                  std::string_view creatureName) {
  return {kind, occurredAt, copyFor(kind, creatureName)};
}

// Adjusts only the duration. Status, times and violation are stored as given, so the caller must
// keep them consistent with each other.
FocusSession::FocusSession(FocusUuid id, std::int64_t articleId, FocusCreature creature, Timestamp startedAt,
                           std::int64_t durationSeconds, std::optional<Timestamp> completedAt,
                           std::optional<Timestamp> failedAt, std::optional<Timestamp> claimedAt,
                           FocusSessionStatus status, std::optional<FocusSessionViolation> violation)
    : id(id),
      articleId(articleId),
      creature(std::move(creature)),
      startedAt(startedAt),
      durationSeconds(std::max<std::int64_t>(durationSeconds, 1)),
      completedAt(completedAt),
      failedAt(failedAt),
      claimedAt(claimedAt),
      status(status),
      violation(std::move(violation)) {}

// Truncation works the same in both directions: 1.9 seconds gives 1 and -1.9 gives -1, so a time
// less than a second before `from` counts as 0.
std::int64_t wholeSecondsBetween(Timestamp from, Timestamp to) {
  // In 128 bits: two far-apart times overflow a 64-bit count of nanoseconds.
  __int128 ticks = static_cast<__int128>(to.time_since_epoch().count()) - from.time_since_epoch().count();
  // The number of ticks in one second, taken from Timestamp's own duration so that the division
  // follows its resolution.
  constexpr __int128 perSecond = std::chrono::duration_cast<Timestamp::duration>(std::chrono::seconds(1)).count();
  return sanctuary_math::clampWide(ticks / perSecond);
}

// With a duration of 1500 and 1499.9 seconds gone, 1499 whole seconds count and 1 is left, so 0
// appears exactly when the full time has passed. A time before the start gives more than the
// duration: 10 seconds early reads as 1510.
std::int64_t FocusSession::remainingSeconds(Timestamp at) const {
  return std::max<std::int64_t>(0, sanctuary_math::sub(durationSeconds, wholeSecondsBetween(startedAt, at)));
}

// Compares the same whole seconds as remainingSeconds, so an active session is ready at the moment
// its countdown reads 0.
bool FocusSession::isReadyToComplete(Timestamp at) const {
  return status == FocusSessionStatus::active && wholeSecondsBetween(startedAt, at) >= durationSeconds;
}

// --- JSON ---

using namespace json_fields;

void to_json(Json& json, const FocusCreature& value) {
  json = Json::object();
  json["id"] = value.id;
  json["name"] = value.name;
  json["species"] = value.species;
  json["artPrompt"] = value.artPrompt;
}

void from_json(const Json& json, FocusCreature& value) {
  requireObject(json, "creature");
  // Filled by position: the reads must follow the order in which FocusCreature declares its
  // fields, since four strings in the wrong order would still compile.
  value = {readString(json, "id"), readString(json, "name"), readString(json, "species"),
           readString(json, "artPrompt")};
}

void to_json(Json& json, const FocusSessionViolation& value) {
  json = Json::object();
  json["kind"] = rawValue(value.kind);
  json["occurredAt"] = timestampToJson(value.occurredAt);
  json["copy"] = value.copy;
}

void from_json(const Json& json, FocusSessionViolation& value) {
  requireObject(json, "violation");
  auto kind = focusSessionViolationKindFromRaw(readString(json, "kind"));
  if (!kind) fail("kind", "holds an unknown value");
  // Dereferencing kind relies on fail throwing above. The copy is taken as stored rather than
  // rebuilt, so later changes to the texts leave old violations alone.
  value = {*kind, readTime(json, "occurredAt"), readString(json, "copy")};
}

void to_json(Json& json, const FocusSession& value) {
  json = Json::object();
  json["id"] = focusUuidToJson(value.id);
  json["articleId"] = value.articleId;
  json["creature"] = value.creature;
  json["startedAt"] = timestampToJson(value.startedAt);
  json["durationSeconds"] = value.durationSeconds;
  writeOptionalTime(json, "completedAt", value.completedAt);
  writeOptionalTime(json, "failedAt", value.failedAt);
  writeOptionalTime(json, "claimedAt", value.claimedAt);
  json["status"] = rawValue(value.status);
  if (value.violation) json["violation"] = *value.violation;
}

// Builds the session in a local, so an exception from any field leaves `value` untouched.
void from_json(const Json& json, FocusSession& value) {
  requireObject(json, "session");
  FocusSession out;
  out.id = focusUuidFromJson(required(json, "id"), "id");
  out.articleId = readInt64(json, "articleId");
  out.creature = required(json, "creature").get<FocusCreature>();
  out.startedAt = readTime(json, "startedAt");
  // Assigning the field bypasses the constructor, so its lower limit of 1 has to be applied again
  // here.
  out.durationSeconds = std::max<std::int64_t>(readInt64(json, "durationSeconds"), 1);
  out.completedAt = readOptionalTime(json, "completedAt");
  out.claimedAt = readOptionalTime(json, "claimedAt");
  // Read before the status because a wilted session may take its failure time from the violation.
  if (const Json* violation = present(json, "violation")) out.violation = violation->get<FocusSessionViolation>();
  std::string status = readString(json, "status");
  out.failedAt = readOptionalTime(json, "failedAt");
  if (status == "wilted") {
    // An earlier build's name for a failed session, which kept its time under "wiltedAt".
    auto wiltedAt = readOptionalTime(json, "wiltedAt");
    out.status = FocusSessionStatus::failed;
    // A failed session read from the old form always gets a failure time, from the best source
    // present: failedAt, wiltedAt, the violation's time, then the start. With neither stored time
    // and a violation at 10:05, failedAt becomes 10:05. The next write uses the current names, so
    // the old form disappears then.
    if (!out.failedAt) out.failedAt = wiltedAt;
    if (!out.failedAt && out.violation) out.failedAt = out.violation->occurredAt;
    if (!out.failedAt) out.failedAt = out.startedAt;
  } else {
    auto parsed = focusSessionStatusFromRaw(status);
    if (!parsed) throw JsonError("Unknown FocusSessionStatus: " + status);
    out.status = *parsed;
  }
  value = std::move(out);
}

void to_json(Json& json, const FocusZooAdoption& value) {
  json = Json::object();
  json["id"] = focusUuidToJson(value.id);
  json["sessionId"] = focusUuidToJson(value.sessionId);
  json["creature"] = value.creature;
  json["adoptedAt"] = timestampToJson(value.adoptedAt);
  json["articleId"] = value.articleId;
  // Left out when no tier was recorded, which the reader turns back into an empty optional.
  if (value.tierAtAdoption) json["tierAtAdoption"] = *value.tierAtAdoption;
}

void from_json(const Json& json, FocusZooAdoption& value) {
  requireObject(json, "adoption");
  FocusZooAdoption out;
  out.id = focusUuidFromJson(required(json, "id"), "id");
  out.sessionId = focusUuidFromJson(required(json, "sessionId"), "sessionId");
  out.creature = required(json, "creature").get<FocusCreature>();
  out.adoptedAt = readTime(json, "adoptedAt");
  out.articleId = readInt64(json, "articleId");
  if (const Json* tier = present(json, "tierAtAdoption")) out.tierAtAdoption = tier->get<FocusEvolutionTier>();
  value = std::move(out);
}

void to_json(Json& json, const FocusSanctuarySnapshot& value) {
  json = Json::object();
  json["sessions"] = value.sessions;
  json["zoo"] = value.zoo;
}

void from_json(const Json& json, FocusSanctuarySnapshot& value) {
  requireObject(json, "sanctuary");
  // Both lists are read before the assignment. An adoption's sessionId is not matched against the
  // sessions here.
  value = {readList<FocusSession>(json, "sessions"), readList<FocusZooAdoption>(json, "zoo")};
}

}  // namespace ls
