#pragma once

#include <filesystem>
#include <string>

namespace ls::test {

// tests/fixtures in the source tree.
std::filesystem::path fixturesDir();
// The shared corpus of real pages and payloads (LS_CORPUS_DIR, or ../shared/corpus beside the
// checkout); it may be absent, so callers skip when it is,
// unless corpusRequired() says this run must have it (CI sets LS_REQUIRE_CORPUS=1).
std::filesystem::path corpusDir();
bool corpusRequired();
// <display name>.app/Contents of this build.
std::filesystem::path bundleContentsDir();
// The whole file's bytes; empty when it cannot be read (the test's own checks then fail).
std::string fileBytes(const std::filesystem::path& path);

}  // namespace ls::test
