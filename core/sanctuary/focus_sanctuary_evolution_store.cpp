/*
 * Turns completed and failed focus rounds into lasting growth, and merges the fragments they
 * leave. Both kinds of round ask grantGrowthEnergy() for points from one shared daily allowance,
 * and its answer decides whether counters, purity and fragments change. Merging spends two
 * fragments without adding energy, and can lift the tier beyond what energy alone has earned. The
 * constructor tries to load the stored state before any round is recorded, and each recorded round
 * or successful merge ends by handing the whole state to persist().
 */
#include "core/sanctuary/focus_sanctuary_evolution_store.h"

#include <algorithm>

#include "core/json/json.h"
#include "core/log/log.h"
#include "core/records/json_fields.h"
#include "core/sanctuary/focus_sanctuary_evolution.h"
#include "core/sanctuary/saturating.h"

namespace ls {

namespace evo = FocusSanctuaryEvolution;
namespace motivation = FocusSanctuaryMotivation;
namespace math = sanctuary_math;

namespace {

std::map<std::string, std::int64_t> clampedDays(std::map<std::string, std::int64_t> days) {
  for (auto& [day, value] : days) value = std::max<std::int64_t>(value, 0);
  return days;
}

// Counts are taken over without clamping, so a negative one survives decoding and
// grantGrowthEnergy() has to cope with it.
std::map<std::string, std::int64_t> readDayMap(const Json& object, std::string_view key) {
  const Json& value = json_fields::required(object, key);
  json_fields::requireObject(value, std::string(key));
  std::map<std::string, std::int64_t> out;
  for (const auto& [day, count] : value.items()) out.emplace(day, json_fields::toInt64(count, key));
  return out;
}

FocusCompletionInputs clampCompletionInputs(std::int64_t activeSeconds, std::int64_t distractionCount) {
  return {std::clamp<std::int64_t>(activeSeconds, 0, 14400), std::max<std::int64_t>(distractionCount, 0)};
}

bool tierBelow(FocusEvolutionTier a, FocusEvolutionTier b) { return rawValue(a) < rawValue(b); }

}  // namespace

// Inside the parentheses each name means the parameter, not the field. The tier is taken as given
// even when it lags behind the energy; the store's constructor raises it.
FocusSanctuaryEvolutionSnapshot::FocusSanctuaryEvolutionSnapshot(
    std::int64_t growthEnergy, double purity, FocusEvolutionTier tier, FocusReadingStreak streak,
    std::int64_t completedRounds, std::int64_t gentleSetbackCount, std::int64_t mergeCount,
    std::vector<FocusEvolutionFragment> fragments, std::map<std::string, std::int64_t> dailyGrowthEnergy,
    std::map<std::string, std::int64_t> dailyVariegatedFragments)
    : growthEnergy(std::max<std::int64_t>(growthEnergy, 0)),
      purity(evo::clampPurity(purity)),
      tier(tier),
      streak(std::move(streak)),
      completedRounds(std::max<std::int64_t>(completedRounds, 0)),
      gentleSetbackCount(std::max<std::int64_t>(gentleSetbackCount, 0)),
      mergeCount(std::max<std::int64_t>(mergeCount, 0)),
      fragments(std::move(fragments)),
      dailyGrowthEnergy(clampedDays(std::move(dailyGrowthEnergy))),
      dailyVariegatedFragments(clampedDays(std::move(dailyVariegatedFragments))) {}

void to_json(Json& json, const FocusSanctuaryEvolutionSnapshot& value) {
  json = Json::object();
  json["growthEnergy"] = value.growthEnergy;
  json["purity"] = value.purity;
  json["tier"] = value.tier;
  json["streak"] = value.streak;
  json["completedRounds"] = value.completedRounds;
  json["gentleSetbackCount"] = value.gentleSetbackCount;
  json["mergeCount"] = value.mergeCount;
  json["fragments"] = value.fragments;
  json["dailyGrowthEnergy"] = value.dailyGrowthEnergy;
  json["dailyVariegatedFragments"] = value.dailyVariegatedFragments;
}

void from_json(const Json& json, FocusSanctuaryEvolutionSnapshot& value) {
  using namespace json_fields;
  requireObject(json, "evolution");
  // Decoding fills a local snapshot first, so a field that throws halfway leaves the target as it
  // was.
  FocusSanctuaryEvolutionSnapshot out;
  out.growthEnergy = readInt64(json, "growthEnergy");
  out.purity = readDouble(json, "purity");
  out.tier = required(json, "tier").get<FocusEvolutionTier>();
  out.streak = required(json, "streak").get<FocusReadingStreak>();
  out.completedRounds = readInt64(json, "completedRounds");
  out.gentleSetbackCount = readInt64(json, "gentleSetbackCount");
  out.mergeCount = readInt64(json, "mergeCount");
  out.fragments = readList<FocusEvolutionFragment>(json, "fragments");
  out.dailyGrowthEnergy = readDayMap(json, "dailyGrowthEnergy");
  out.dailyVariegatedFragments = readDayMap(json, "dailyVariegatedFragments");
  value = std::move(out);
}

FocusSanctuaryEvolutionStore::FocusSanctuaryEvolutionStore(FocusSanctuaryEvolutionSnapshot snapshot,
                                                           std::optional<std::filesystem::path> persistenceURL,
                                                           AppLocalDataWriteBarrier& writeBarrier,
                                                           FocusSanctuaryCalendar calendar,
                                                           FocusSanctuaryFeatureFlags featureFlags,
                                                           FocusUuidSource uuid,
                                                           FocusCompletionInputSanitizer sanitizer)
    : calendar_(std::move(calendar)),
      featureFlags_(featureFlags),
      uuid_(uuid ? std::move(uuid) : FocusUuidSource(&FocusUuid::random)),
      sanitizer_(sanitizer ? std::move(sanitizer) : FocusCompletionInputSanitizer(&clampCompletionInputs)),
      file_(std::move(persistenceURL), writeBarrier),
      state_(std::move(snapshot)) {
  // The decoded snapshot is complete before it is assigned, so a decoding error cannot leave
  // state_ half replaced. The tier is raised only afterwards, because the loaded energy may have
  // earned more than the loaded tier shows.
  file_.load([&](const Json& json) { state_ = json.get<FocusSanctuaryEvolutionSnapshot>(); });
  raiseTierToEnergy();
}

// Only ever raises, because merge() can put the tier ahead of the energy. Two setback fragments of
// 8 points merge into a hatchling while the total of 16 still counts as egg; copying the earned
// tier unconditionally would undo that.
void FocusSanctuaryEvolutionStore::raiseTierToEnergy() {
  FocusEvolutionTier earned = evo::tier(state_.growthEnergy);
  if (tierBelow(state_.tier, earned)) state_.tier = earned;
}

// Grants what is left of the day's allowance, up to the request, and books it under both the day
// and the total. With 70 points used, a request for 32 is cut to 26 and the day stands at 96. A
// result of 0 means nothing was changed.
std::int64_t FocusSanctuaryEvolutionStore::grantGrowthEnergy(std::int64_t requested, const std::string& day) {
  auto existing = state_.dailyGrowthEnergy.find(day);
  std::int64_t used = existing == state_.dailyGrowthEnergy.end() ? 0 : existing->second;
  // A stored day may already exceed the limit. Without the fallback to 0 the remainder would be
  // negative, and the grant would take energy away.
  std::int64_t remaining = used <= evo::dailyGrowthEnergyLimit ? math::sub(evo::dailyGrowthEnergyLimit, used) : 0;
  std::int64_t granted = std::min(remaining, std::max<std::int64_t>(requested, 0));
  if (granted == 0) return 0;
  state_.dailyGrowthEnergy[day] = math::add(used, granted);
  state_.growthEnergy = math::add(state_.growthEnergy, granted);
  return granted;
}

FocusEvolutionProgress FocusSanctuaryEvolutionStore::recordCompletion(const std::string& habitatId,
                                                                      Timestamp completedAt,
                                                                      FocusEvolutionCompletionQuality quality,
                                                                      std::int64_t activeSeconds,
                                                                      std::int64_t distractionCount) {
  FocusCompletionInputs inputs = sanitizer_(activeSeconds, distractionCount);
  std::string day = motivation::dayKey(completedAt, calendar_);
  FocusEvolutionProgress progress;
  progress.purityBefore = state_.purity;
  progress.tierBefore = state_.tier;

  // Uses the count from before this round, so the first five counted rounds have a base of 64 and
  // later ones 32. Rounds that earn nothing are not counted and so do not use up an early place.
  std::int64_t base = evo::completionEnergy(state_.completedRounds);
  std::int64_t requested = featureFlags_.perArticleFocusEnabled
                               ? evo::perArticleWeightedEnergy(base, inputs.activeSeconds, inputs.distractionCount)
                               : base;
  std::int64_t granted = grantGrowthEnergy(requested, day);
  // The streak advances even when the allowance is spent or the round was too short to earn
  // anything. It has to come before the purity bonus, which looks at the streak including today.
  state_.streak = motivation::advanceStreak(state_.streak, day);
  if (granted > 0) {
    state_.completedRounds = math::add(state_.completedRounds, 1);
    double bonus = state_.streak.current >= 2 ? 0.01 : 0.0;
    state_.purity = evo::clampPurity(state_.purity + purityStep(quality) + bonus);
    raiseTierToEnergy();
    // New fragments start as egg whatever the companion's tier is. They carry the purity just
    // updated and the points actually granted, not those requested.
    progress.fragment = FocusEvolutionFragment(uuid_(), habitatId, FocusEvolutionTier::egg, state_.purity, granted,
                                               FocusEvolutionFragmentOrigin::completion, completedAt, false);
    state_.fragments.push_back(*progress.fragment);
  } else {
    raiseTierToEnergy();
  }
  progress.growthEnergyDelta = granted;
  progress.purityAfter = state_.purity;
  progress.tierAfter = state_.tier;
  progress.feedback = evo::feedbackForCompletion(granted, state_.tier);
  persist();
  return progress;
}

// A failed round leaves the streak and completedRounds alone. It asks for 8 points from the same
// allowance as completions: with 90 used it gets 6, and with 96 used it gets none and makes no
// fragment.
FocusEvolutionProgress FocusSanctuaryEvolutionStore::recordFailure(const std::string& habitatId, Timestamp failedAt) {
  std::string day = motivation::dayKey(failedAt, calendar_);
  FocusEvolutionProgress progress;
  progress.purityBefore = state_.purity;
  progress.tierBefore = state_.tier;

  std::int64_t granted = 0;
  auto madeToday = state_.dailyVariegatedFragments.find(day);
  // One setback fragment a day at most.
  if (madeToday == state_.dailyVariegatedFragments.end() || madeToday->second == 0)
    granted = grantGrowthEnergy(evo::gentleSetbackEnergy, day);
  if (granted > 0) {
    state_.gentleSetbackCount = math::add(state_.gentleSetbackCount, 1);
    auto& count = state_.dailyVariegatedFragments[day];
    count = math::add(count, 1);
    // Applied only together with a granted fragment, so further failures on the same day cost no
    // more purity. From 0.76 it falls to 0.66, and it never goes below 0.2.
    state_.purity = evo::clampPurity(state_.purity - 0.1);
    raiseTierToEnergy();
    progress.fragment = FocusEvolutionFragment(uuid_(), habitatId, FocusEvolutionTier::egg, state_.purity, granted,
                                               FocusEvolutionFragmentOrigin::gentleSetback, failedAt, true);
    state_.fragments.push_back(*progress.fragment);
  }
  progress.growthEnergyDelta = granted;
  progress.purityAfter = state_.purity;
  progress.tierAfter = state_.tier;
  progress.feedback = evo::feedbackForSetback(granted);
  persist();
  return progress;
}

FocusEvolutionMergeResult FocusSanctuaryEvolutionStore::merge(const FocusUuid& a, const FocusUuid& b, Timestamp at) {
  using Error = FocusEvolutionMergeError;
  // Without this check one fragment would pass as both halves of the recipe and count its energy
  // twice.
  if (a == b) throw Error(Error::Kind::sameFragment);
  auto find = [&](const FocusUuid& id) -> const FocusEvolutionFragment& {
    auto it = std::find_if(state_.fragments.begin(), state_.fragments.end(),
                           [&](const FocusEvolutionFragment& f) { return f.id == id; });
    if (it == state_.fragments.end()) throw Error(Error::Kind::fragmentNotFound);
    return *it;
  };
  const FocusEvolutionFragment first = find(a);
  const FocusEvolutionFragment second = find(b);
  // All checks that can reject the pair come before the first change to state_, so a refused merge
  // leaves fragments and counters intact.
  if (first.tier != second.tier || first.habitatId != second.habitatId) throw Error(Error::Kind::recipeMismatch);
  auto nextTier = next(first.tier);
  if (!nextTier) throw Error(Error::Kind::tierCannotEvolve);

  double average = (first.purity + second.purity) * 0.5;
  // One variegated parent is enough to make the result variegated, so the trait passes on through
  // later merges. Clean parents of 0.8 and 0.7 average 0.75 and give a steady 0.79; 0.7 and 0.6
  // average 0.65, which is below 0.7, and give a variegated 0.59.
  bool variegated = first.isVariegated || second.isVariegated || average < 0.7;
  FocusEvolutionMergeStability stability =
      variegated ? FocusEvolutionMergeStability::variegated : FocusEvolutionMergeStability::steady;
  double purity = evo::clampPurity(variegated ? average - 0.06 : average + 0.04);
  // The parents' energy is summed for the new fragment only. The companion's total stays as it is,
  // because those points were added when they were granted.
  FocusEvolutionFragment merged(uuid_(), first.habitatId, *nextTier, purity,
                                math::add(first.growthEnergy, second.growthEnergy), FocusEvolutionFragmentOrigin::merge,
                                at, variegated);

  std::erase_if(state_.fragments, [&](const FocusEvolutionFragment& f) { return f.id == a || f.id == b; });
  state_.fragments.push_back(merged);
  state_.mergeCount = math::add(state_.mergeCount, 1);
  // The companion's purity moves halfway towards the new fragment's: 0.76 and 0.79 give 0.775.
  state_.purity = evo::clampPurity((merged.purity + state_.purity) * 0.5);
  // Has to be read before the next line can raise the tier, or the result would report no change.
  FocusEvolutionTier tierBefore = state_.tier;
  if (tierBelow(state_.tier, merged.tier)) state_.tier = merged.tier;

  FocusEvolutionMergeResult result{merged, {a, b}, stability, tierBefore, state_.tier};
  persist();
  return result;
}

void FocusSanctuaryEvolutionStore::persist() {
  try {
    // Encoding happens inside the try as well, so its exceptions are also logged instead of
    // reaching the caller. Since the whole state is passed each time, the next successful save
    // includes a change that failed to save here.
    file_.persist(Json(state_));
  } catch (const std::exception& e) {
    logger("focus-sanctuary").error(std::string("evolution state not saved: ") + e.what());
  }
}

}  // namespace ls
