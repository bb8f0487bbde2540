#include "tests/support/test_paths.h"

namespace ls::test {

std::filesystem::path fixturesDir() { return LS_FIXTURES_DIR; }
std::filesystem::path corpusDir() { return LS_CORPUS_DIR; }
std::filesystem::path bundleContentsDir() { return std::filesystem::u8path(LS_BUNDLE_CONTENTS_DIR); }

}  // namespace ls::test
