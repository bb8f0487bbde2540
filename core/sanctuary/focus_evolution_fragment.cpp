/*
 * Builds focus fragments, codes them as JSON and names the reasons a merge can fail. The
 * constructor brings purity and growth energy into range before storing them. Reading checks each
 * field's type, collects the values in a local fragment and moves it to the caller at the end.
 */
#include "core/sanctuary/focus_evolution_fragment.h"

#include <algorithm>

#include "core/json/json.h"
#include "core/records/json_fields.h"
#include "core/sanctuary/focus_sanctuary_evolution.h"

namespace ls {

// Out-of-range numbers are adjusted, not refused: a growth energy of -5 is stored as 0, and purity
// goes through the shared clampPurity so that its limits are kept in one place.
FocusEvolutionFragment::FocusEvolutionFragment(FocusUuid id, std::string habitatId, FocusEvolutionTier tier,
                                               double purity, std::int64_t growthEnergy,
                                               FocusEvolutionFragmentOrigin origin, Timestamp createdAt,
                                               bool isVariegated)
    : id(id),
      habitatId(std::move(habitatId)),
      tier(tier),
      purity(FocusSanctuaryEvolution::clampPurity(purity)),
      growthEnergy(std::max<std::int64_t>(growthEnergy, 0)),
      origin(origin),
      createdAt(createdAt),
      isVariegated(isVariegated) {}

void to_json(Json& json, const FocusEvolutionFragment& value) {
  json = Json::object();
  json["id"] = focusUuidToJson(value.id);
  json["habitatId"] = value.habitatId;
  json["tier"] = value.tier;
  json["purity"] = value.purity;
  json["growthEnergy"] = value.growthEnergy;
  json["origin"] = rawValue(value.origin);
  json["createdAt"] = timestampToJson(value.createdAt);
  json["isVariegated"] = value.isVariegated;
}

void from_json(const Json& json, FocusEvolutionFragment& value) {
  using namespace json_fields;
  requireObject(json, "fragment");
  FocusEvolutionFragment out;
  out.id = focusUuidFromJson(required(json, "id"), "id");
  out.habitatId = readString(json, "habitatId");
  // The tier is converted by its own JSON reader; required still rejects a missing or null key
  // first.
  out.tier = required(json, "tier").get<FocusEvolutionTier>();
  out.purity = readDouble(json, "purity");
  out.growthEnergy = readInt64(json, "growthEnergy");
  auto origin = focusEvolutionFragmentOriginFromRaw(readString(json, "origin"));
  // The origin is parsed by a plain function that returns an empty optional for unknown text, so
  // the error naming the key has to be raised here.
  if (!origin) fail("origin", "holds an unknown value");
  out.origin = *origin;
  out.createdAt = readTime(json, "createdAt");
  out.isVariegated = readBool(json, "isVariegated");
  value = std::move(out);
}

// Returns string literals, so nothing is allocated and the pointer outlives the error. The switch
// has no default, which lets compilers warn when a new kind lacks a text.
const char* FocusEvolutionMergeError::what() const noexcept {
  switch (kind_) {
    case Kind::fragmentNotFound: return "fragmentNotFound";
    case Kind::sameFragment: return "sameFragment";
    case Kind::recipeMismatch: return "recipeMismatch";
    case Kind::tierCannotEvolve: return "tierCannotEvolve";
  }
  return "";
}

}  // namespace ls
