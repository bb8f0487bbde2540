#pragma once

#include <filesystem>

namespace ls::test {

// tests/fixtures in the source tree.
std::filesystem::path fixturesDir();
// The shared corpus of real pages and payloads; it may be absent, so callers skip when it is.
std::filesystem::path corpusDir();
// <display name>.app/Contents of this build.
std::filesystem::path bundleContentsDir();

}  // namespace ls::test
