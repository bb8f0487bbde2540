/*
 * Keeps the chosen companion in memory and mirrors it to a state file: the constructor lets the
 * file override the given snapshot, and later changes are made in memory first and then written
 * whole. Ownership is not stored here; callers pass the owned ids with each call.
 */
#include "core/sanctuary/focus_sanctuary_companion_store.h"

#include "core/json/json.h"
#include "core/log/log.h"
#include "core/records/json_fields.h"

namespace ls {

void to_json(Json& json, const FocusSanctuaryCompanionSnapshot& value) {
  json = Json::object();
  if (value.selectedCreatureId) json["selectedCreatureId"] = *value.selectedCreatureId;
}

void from_json(const Json& json, FocusSanctuaryCompanionSnapshot& value) {
  json_fields::requireObject(json, "companion");
  // Decoding into a local means that a failure halfway leaves the caller's snapshot untouched.
  FocusSanctuaryCompanionSnapshot out;
  if (const Json* id = json_fields::present(json, "selectedCreatureId")) {
    std::string text = json_fields::toString(*id, "selectedCreatureId");
    if (!text.empty()) out.selectedCreatureId = std::move(text);
  }
  value = std::move(out);
}

FocusSanctuaryCompanionStore::FocusSanctuaryCompanionStore(FocusSanctuaryCompanionSnapshot snapshot,
                                                           std::optional<std::filesystem::path> persistenceURL,
                                                           AppLocalDataWriteBarrier& writeBarrier)
    : file_(std::move(persistenceURL), writeBarrier), state_(std::move(snapshot)) {
  // Loading happens in the body because the callback assigns state_, which must already be
  // constructed.
  file_.load([&](const Json& json) { state_ = json.get<FocusSanctuaryCompanionSnapshot>(); });
}

void FocusSanctuaryCompanionStore::select(const std::optional<std::string>& creatureId,
                                          const std::set<std::string>& ownedCreatureIds) {
  if (creatureId && !ownedCreatureIds.contains(*creatureId)) throw FocusSanctuaryCompanionError();
  state_.selectedCreatureId = creatureId;
  persist();
}

void FocusSanctuaryCompanionStore::reconcileOwnedCreatures(const std::set<std::string>& ownedCreatureIds) {
  // Returning early when nothing changes avoids a needless write.
  if (!state_.selectedCreatureId || ownedCreatureIds.contains(*state_.selectedCreatureId)) return;
  state_.selectedCreatureId.reset();
  try {
    persist();
  } catch (const std::exception& e) {
    // The choice stays cleared in memory while the file may still name the old creature; after a
    // restart the next reconcile drops it again.
    logger("focus-sanctuary").error(std::string("companion choice not saved: ") + e.what());
  }
}

void FocusSanctuaryCompanionStore::persist() { file_.persist(Json(state_)); }

}  // namespace ls
