#pragma once

// The running app's Info.plist, as the bundle-shaped build folder lays it out:
// <bundle>/Contents/Info.plist beside Contents/MacOS/<executable>.

#include <filesystem>
#include <optional>

#include "channel/property_list.h"

namespace ls {

// The dictionary of the plist at that path; none when it is missing, unreadable or no dictionary.
std::optional<PlistDictionary> readInfoDictionary(const std::filesystem::path& infoPlist);
// The Info.plist of the bundle that holds the running executable (symbolic links resolved).
std::optional<PlistDictionary> mainBundleInfoDictionary();

}  // namespace ls
