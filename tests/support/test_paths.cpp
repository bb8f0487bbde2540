/*
 * Finds the tests' folders from build-time macros, lets the environment replace the corpus folder,
 * and reads files whole; the environment is read again on each call.
 */
#include "tests/support/test_paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

namespace ls::test {

std::filesystem::path fixturesDir() { return LS_FIXTURES_DIR; }

std::filesystem::path corpusDir() {
  const char* override = std::getenv("LS_CORPUS_DIR");
  if (override != nullptr && *override != '\0') return std::filesystem::u8path(override);
  return LS_CORPUS_DIR;
}

bool corpusRequired() {
  const char* value = std::getenv("LS_REQUIRE_CORPUS");
  // Unset, empty and "0" mean no; anything else, even "false", makes the corpus required.
  return value != nullptr && std::string_view(value) != "" && std::string_view(value) != "0";
}

std::filesystem::path bundleContentsDir() { return std::filesystem::u8path(LS_BUNDLE_CONTENTS_DIR); }

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ls::test
