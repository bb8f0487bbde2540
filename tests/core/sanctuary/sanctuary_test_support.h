#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/sanctuary/focus_uuid.h"
#include "core/time/timestamp.h"

namespace ls::test {

// A time given as its stored ISO text ("2025-03-01T08:30:00Z").
Timestamp at(const std::string& iso);
// Identifiers 00000000-0000-0000-0000-000000000001, ...2, ... in the order asked for.
FocusUuidSource countingUuids();
FocusUuid uuidNumber(std::uint64_t n);
// The file's bytes, or "<missing>".
std::string fileText(const std::filesystem::path& path);
// Names of the entries of a folder, sorted.
std::string folderListing(const std::filesystem::path& folder);

}  // namespace ls::test
