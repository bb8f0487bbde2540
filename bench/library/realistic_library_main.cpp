// ls_realistic_library [--last-migration NAME] DATABASE COUNT [CORPUS]: fills the library file
// DATABASE (created and migrated as the app does, or only through the migration NAME, as an earlier
// version left it) with COUNT articles made from the corpus pages; see realistic_library.h.
#include <cstdio>
#include <exception>
#include <string>

#include "bench/library/realistic_library.h"

int main(int argc, char** argv) {
  ls::realistic_library::Options options;
  if (argc > 2 && std::string(argv[1]) == "--last-migration") {
    options.lastMigration = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s [--last-migration NAME] DATABASE COUNT [CORPUS]\n", argv[0]);
    return 2;
  }
  try {
    options.articles = std::stoul(argv[2]);
    if (argc == 4) options.corpusDir = argv[3];
    const auto report = ls::realistic_library::fillFile(argv[1], options);
    std::printf("%zu articles from %zu pages (%zu completed, %zu removed, %zu highlights), %.1f MB of text and HTML\n",
                report.articles, report.pages, report.completed, report.removed, report.highlights,
                static_cast<double>(report.contentBytes) / (1 << 20));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
