#pragma once

// Setting a damaged state file aside, so that the next write cannot overwrite what it held.

#include <filesystem>
#include <optional>

namespace ls::fs {

// Renames the file to "<name>.damaged" beside it, or "<name>.2.damaged" and so on when earlier
// damaged copies exist, never replacing one. Returns the new path; nothing when the file could
// not be renamed. Never throws.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file);

}  // namespace ls::fs
