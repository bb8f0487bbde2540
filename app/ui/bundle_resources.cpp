/*
 * Derives both paths from mainBundleDirectory(), without checking here that they exist.
 */
#include "app/ui/bundle_resources.h"

#include "app/ui/main_bundle_info.h"

namespace ls {

std::filesystem::path bundleResourcesDirectory() { return mainBundleDirectory() / "Contents" / "Resources"; }

std::filesystem::path bundleDirectory() { return mainBundleDirectory(); }

}  // namespace ls
