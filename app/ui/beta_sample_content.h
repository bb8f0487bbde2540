#pragma once

// The two built-in sample articles a new library gets: their slugs, titles and HTML. A sample is
// marked only by its source URL, "ls-sample://<slug>"; the onboarding creates them and the import
// records name them by title.

#include <array>
#include <string_view>

#include "core/importing/import_source_hosts.h"

namespace ls {

struct BetaSampleContentEntry {
  std::string_view slug;
  std::string_view title;
  std::string_view html;
};

namespace BetaSampleContent {
const std::array<BetaSampleContentEntry, 2>& catalog();
inline constexpr std::string_view seededMarkerKey = "ls.beta.sample.seeded";
inline constexpr std::string_view urlScheme = builtInSampleUrlScheme;
}  // namespace BetaSampleContent

}  // namespace ls
