#pragma once

// The running app's Info.plist, as the bundle-shaped build folder lays it out:
// <bundle>/Contents/Info.plist beside Contents/MacOS/<executable>.

#include <filesystem>
#include <optional>

#include "core/channel/property_list.h"

namespace ls {

// The dictionary of the plist at that path; none when it is missing, unreadable or no dictionary.
std::optional<PlistDictionary> readInfoDictionary(const std::filesystem::path& infoPlist);
// The bundle (<name>.app) the program runs from: the one that holds the running executable
// (<bundle>/Contents/MacOS/<executable>, symbolic links resolved), unless a program that lives
// outside a bundle (a test) names the build's bundle with useMainBundle before anything reads it.
std::filesystem::path mainBundleDirectory();
void useMainBundle(std::filesystem::path bundle);
// The Info.plist of the main bundle.
std::optional<PlistDictionary> mainBundleInfoDictionary();

}  // namespace ls
