/*
 * Thin accessors over the user defaults: each reader supplies the fallback for its key, and only
 * the smart-sort switch has a setter here.
 */
#include "app/library/library_preferences.h"

#include "core/defaults/user_defaults.h"

namespace ls::LibraryPreferences {

bool smartSort(const UserDefaults& defaults) { return defaults.boolValue(smartSortKey, true); }

void setSmartSort(UserDefaults& defaults, bool enabled) { defaults.set(smartSortKey, Json(enabled)); }

bool founderFeaturesEnabled(const UserDefaults& defaults) { return defaults.boolValue(founderFeaturesKey, false); }

}  // namespace ls::LibraryPreferences
