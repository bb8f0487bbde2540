#pragma once

// The library column's user defaults: the inbox order ("librarySidebarInboxSmartSort", true when
// absent) and the founder-features switch ("ls.beta.founderFeaturesEnabled", false when absent).

#include <memory>

namespace ls {

class UserDefaults;

namespace LibraryPreferences {

inline constexpr const char* smartSortKey = "librarySidebarInboxSmartSort";
inline constexpr const char* founderFeaturesKey = "ls.beta.founderFeaturesEnabled";

bool smartSort(const UserDefaults& defaults);
void setSmartSort(UserDefaults& defaults, bool enabled);
bool founderFeaturesEnabled(const UserDefaults& defaults);

}  // namespace LibraryPreferences
}  // namespace ls
