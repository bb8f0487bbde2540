#pragma once

// Where the running app's bundled resources are: the executable sits in
// <name>.app/Contents/MacOS, its resources in <name>.app/Contents/Resources (the main bundle of
// main_bundle_info.h).

#include <filesystem>

namespace ls {

// <bundle>/Contents/Resources.
std::filesystem::path bundleResourcesDirectory();
// <bundle>, the folder that holds Contents.
std::filesystem::path bundleDirectory();

}  // namespace ls
