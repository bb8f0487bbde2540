/*
 * Converts the sanctuary's switches to a JSON object and back, filling gaps from the built-in
 * defaults one key at a time.
 */
#include "core/sanctuary/focus_sanctuary_feature_flags.h"

#include "core/json/json.h"
#include "core/records/json_fields.h"

namespace ls {

namespace {

bool readFlag(const Json& object, std::string_view key, bool fallback) {
  const Json* value = json_fields::present(object, key);
  return value ? json_fields::toBool(*value, key) : fallback;
}

}  // namespace

void to_json(Json& json, const FocusSanctuaryFeatureFlags& value) {
  json = Json::object();
  json["sanctuaryEconomyEnabled"] = value.sanctuaryEconomyEnabled;
  json["echoEnabled"] = value.echoEnabled;
  json["perArticleFocusEnabled"] = value.perArticleFocusEnabled;
}

void from_json(const Json& json, FocusSanctuaryFeatureFlags& value) {
  json_fields::requireObject(json, "feature flags");
  const auto& d = FocusSanctuaryFeatureFlags::default_;
  // All keys are read before the assignment, so a value of the wrong type leaves the target
  // unchanged. An object holding only echoEnabled as true gives economy off, echo on and
  // per-article focus on.
  value = FocusSanctuaryFeatureFlags(readFlag(json, "sanctuaryEconomyEnabled", d.sanctuaryEconomyEnabled),
                                     readFlag(json, "echoEnabled", d.echoEnabled),
                                     readFlag(json, "perArticleFocusEnabled", d.perArticleFocusEnabled));
}

}  // namespace ls
