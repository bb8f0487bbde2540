#pragma once

// The names of the sanctuary's state files, which the application keeps together in the "data"
// folder of the channel's data folder.

#include <string_view>

namespace ls::FocusSanctuaryFiles {

inline constexpr std::string_view sessions = "focus-sanctuary.json";
inline constexpr std::string_view evolution = "focus-sanctuary-evolution.json";
inline constexpr std::string_view companion = "focus-sanctuary-companion.json";
// Streak and codex; kept beside the other three.
inline constexpr std::string_view motivation = "focus-sanctuary-motivation.json";

}  // namespace ls::FocusSanctuaryFiles
