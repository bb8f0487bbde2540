#pragma once

// The marker that complete data removal puts in the channel's folder; the host quits on seeing it.
// Neither executable ever creates or deletes it.

#include <filesystem>
#include <string_view>

namespace ls::ChromeBridgeRemovalSentinel {

inline constexpr std::string_view fileName = ".tindrel-removal-in-progress";

std::filesystem::path url(const std::filesystem::path& folder);
// Whether any entry of that name exists in the folder: a file, a folder, even a dangling link.
bool isPresent(const std::filesystem::path& folder);

}  // namespace ls::ChromeBridgeRemovalSentinel
