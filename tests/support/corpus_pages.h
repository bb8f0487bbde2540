#pragma once

// The shared corpus's real web pages, for the tests that run over them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tests/support/test_paths.h"

// A run that must have the corpus (CI) fails without it; elsewhere the test says why it skipped.
#define LS_REQUIRE_CORPUS_FILE(present, what)                                                           \
  do {                                                                                                  \
    if (!(present)) {                                                                                   \
      if (::ls::test::corpusRequired()) {                                                               \
        FAIL() << "missing " << (what) << ": LS_REQUIRE_CORPUS is set, so this run must have the "     \
               << "corpus (point LS_CORPUS_DIR at it)";                                                 \
      }                                                                                                 \
      GTEST_SKIP() << "skipped: missing " << (what) << " (set LS_CORPUS_DIR to the corpus folder; "    \
                   << "LS_REQUIRE_CORPUS=1 makes this a failure)";                                      \
    }                                                                                                   \
  } while (false)

namespace ls::test {

// The corpus's web-pages/*.html, sorted; empty without the corpus.
inline std::vector<std::filesystem::path> corpusPages() {
  std::vector<std::filesystem::path> pages;
  const auto folder = corpusDir() / "web-pages";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".html") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

}  // namespace ls::test
