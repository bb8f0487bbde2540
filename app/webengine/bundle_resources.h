#pragma once

// Where the running app's bundled resources are: the executable sits in
// <name>.app/Contents/MacOS, its resources in <name>.app/Contents/Resources.

#include <filesystem>

namespace ls {

// <bundle>/Contents/Resources, from the running executable's folder; needs the application object.
std::filesystem::path bundleResourcesDirectory();
// <bundle>, the folder that holds Contents.
std::filesystem::path bundleDirectory();

}  // namespace ls
